// Decoder-file templates and error-text messages from an arbitrary file:
// the input is both the decoder file and the error-text store, and every
// RD, KB, TA and panic event of a few groups is decoded against it.
#include "decoder/decoder_file.h"
#include "decoder/line_decoder.h"
#include "decoder/panic_events.h"
#include "env/environment.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::string DecoderFileName() {
    static std::string name = [] {
        char pattern[] = "/tmp/capdecode-fuzz-XXXXXX";
        return std::string(mkdtemp(pattern)) + "/decoder.ini";
    }();
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace capdecode;
    if (size < 3) return 0;
    const uint8_t group = data[0];
    const uint8_t value = data[1];
    const uint8_t b3 = data[2];
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

    FILE* file = std::fopen(DecoderFileName().c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    DecoderIni = DecoderFile(DecoderFileName());
    DecoderIniValid = true;
    IniStore = std::make_unique<MemIniStore>(MemIniStore::FromText(text));

    for (int classNumber = 1; classNumber <= 3; ++classNumber) DecoderEventText(classNumber, group, value);
    FormatPanic(group % 8, value, b3);
    FormatPanic(group, value, b3);
    FillDecimalField(text, value);
    FillHexField(text, value);
    FillBitField(text, value);
    ExpandPanicText(text, text.substr(0, 16), MakePanicRecord(group, value, b3));
    return 0;
}
