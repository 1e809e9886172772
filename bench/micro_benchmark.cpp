// Micro-benchmarks: DecodeCaptureLine per event type, and one decoder-file
// lookup against a small and a large decoder file.

#include "decoder/decoder_file.h"
#include "decoder/line_decoder.h"
#include "decoder/port_events.h"
#include "env/environment.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace capdecode;

namespace {

// A decoder file of `sections` sections of class 2, written to a temporary file.
void UseDecoderFile(int sections) {
    std::string text = "[test]\nkennung=version-3\n";
    for (int group = 0; group < sections; ++group) {
        text += "[2:" + std::to_string(group) + "]\n";
        for (int value = 0; value < 8; ++value) text += std::to_string(value) + "=Text " + std::to_string(value) + "\n";
        text += "<>=Vorlage [dd]\n";
    }
    char name[] = "/tmp/capdecode-bench-XXXXXX";
    const int fd = mkstemp(name);
    FILE* file = fdopen(fd, "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    DecoderIni = DecoderFile(name);
    DecoderIniValid = true;
    std::remove(name);  // the parsed copy stays
}

void BM_DecodeCaptureLine(benchmark::State& state, const char* line) {
    UseDecoderFile(100);
    EventFilter = kDefaultEventTypes;
    std::string out;  // reused, as the decode run does
    DecodeRunState run;
    for (auto _ : state) {
        run.lastCopyText.clear();
        out.clear();
        AppendDecodedLine(line, out, run);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK_CAPTURE(BM_DecodeCaptureLine, time_record, "FE,10,0E,00");
BENCHMARK_CAPTURE(BM_DecodeCaptureLine, rd_text, "01,03,05,10");
BENCHMARK_CAPTURE(BM_DecodeCaptureLine, kb_template, "02,05,40,10");
BENCHMARK_CAPTURE(BM_DecodeCaptureLine, ta_plain, "03,05,40,10");
BENCHMARK_CAPTURE(BM_DecodeCaptureLine, t1, "04,01,02,03");
BENCHMARK_CAPTURE(BM_DecodeCaptureLine, port, "06,B2,12,05");
BENCHMARK_CAPTURE(BM_DecodeCaptureLine, shaft_copy, "07,05,2D,10");
BENCHMARK_CAPTURE(BM_DecodeCaptureLine, approach, "08,00,C3,02");
BENCHMARK_CAPTURE(BM_DecodeCaptureLine, panic_raw, "09,03,11,05");
BENCHMARK_CAPTURE(BM_DecodeCaptureLine, filtered, "00,01,02,03");
BENCHMARK_CAPTURE(BM_DecodeCaptureLine, malformed, "01,02,03,4G");

void BM_DecoderLookup(benchmark::State& state) {
    const int sections = static_cast<int>(state.range(0));
    UseDecoderFile(sections);
    uint8_t group = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LookupDecoderText(2, group, "5", "?"));
        group = static_cast<uint8_t>((group + 7) % 10);  // present in both files
    }
}
BENCHMARK(BM_DecoderLookup)->Arg(10)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
