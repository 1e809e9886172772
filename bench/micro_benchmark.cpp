// Micro-benchmarks: the line decoder (AppendDecodedLine) per event type, and
// one event text from a small and a large decoder file.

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

// A decoder file of `sections` sections, class 2 first, then 3, 1 and a
// class no event has, 256 groups each, written to a temporary file.
void UseDecoderFile(int sections) {
    std::string text = "[test]\nkennung=version-3\n";
    constexpr int kClasses[] = {2, 3, 1, 4};
    for (int i = 0; i < sections; ++i) {
        text += "[" + std::to_string(kClasses[i / 256 % 4]) + ":" + std::to_string(i % 256) + "]\n";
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

void BM_AppendDecodedLine(benchmark::State& state, const char* line) {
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
BENCHMARK_CAPTURE(BM_AppendDecodedLine, time_record, "FE,10,0E,00");
BENCHMARK_CAPTURE(BM_AppendDecodedLine, rd_text, "01,03,05,10");
BENCHMARK_CAPTURE(BM_AppendDecodedLine, kb_template, "02,05,40,10");
BENCHMARK_CAPTURE(BM_AppendDecodedLine, ta_plain, "03,05,40,10");
BENCHMARK_CAPTURE(BM_AppendDecodedLine, t1, "04,01,02,03");
BENCHMARK_CAPTURE(BM_AppendDecodedLine, port, "06,B2,12,05");
BENCHMARK_CAPTURE(BM_AppendDecodedLine, shaft_copy, "07,05,2D,10");
BENCHMARK_CAPTURE(BM_AppendDecodedLine, approach, "08,00,C3,02");
BENCHMARK_CAPTURE(BM_AppendDecodedLine, panic_raw, "09,03,11,05");
BENCHMARK_CAPTURE(BM_AppendDecodedLine, filtered, "00,01,02,03");
BENCHMARK_CAPTURE(BM_AppendDecodedLine, malformed, "01,02,03,4G");

void BM_DecoderLookup(benchmark::State& state) {
    const int sections = static_cast<int>(state.range(0));
    UseDecoderFile(sections);
    std::string out;
    uint8_t group = 0;
    for (auto _ : state) {
        out.clear();
        DecoderEventText(out, 2, group, 5);
        benchmark::DoNotOptimize(out.data());
        group = static_cast<uint8_t>((group + 7) % 10);  // present in both files
    }
}
BENCHMARK(BM_DecoderLookup)->Arg(10)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
