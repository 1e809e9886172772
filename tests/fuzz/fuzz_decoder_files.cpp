// Decoder-file templates and error-text messages from an arbitrary file:
// the input is both the decoder file and the error-text store, and every
// RD, KB, TA and panic event of a few groups is decoded against it. The
// template fills are checked against a plain replace-in-a-copy model.
#include "decoder/decoder_file.h"
#include "decoder/line_decoder.h"
#include "decoder/panic_events.h"
#include "env/environment.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

std::string DecoderFileName() {
    static std::string name = [] {
        char pattern[] = "/tmp/capdecode-fuzz-XXXXXX";
        return std::string(mkdtemp(pattern)) + "/decoder.ini";
    }();
    return name;
}

// The fills as the text describes them: find "[" + letter, count the places,
// and overwrite them in a copy of the template.
std::string ModelFill(std::string templ, char letter, uint8_t value) {
    const size_t bracket = templ.find(std::string{'[', letter});
    if (bracket == std::string::npos) return templ;
    const size_t at = bracket + 1;
    auto letterAt = [&](size_t i) { return i < templ.size() && templ[i] == letter; };
    std::string digits;
    // Three decimal places whatever stands between; three hex places only as "[hhh".
    const bool third = letterAt(at + 2) && (letter == 'd' || letterAt(at + 1));
    size_t places = third ? 3 : letterAt(at + 1) ? 2 : 1;
    char buffer[8];
    if (letter == 'd') {
        std::snprintf(buffer, sizeof buffer, places == 3 ? "%03u" : places == 2 ? "%02u" : "%u", value);
        digits = buffer;
    } else if (letter == 'h') {
        std::snprintf(buffer, sizeof buffer, places == 3 ? "0%02X" : "%02X", value);
        digits = buffer;
    } else {
        places = 9;
        for (int bit = 7; bit >= 0; --bit) digits += (value >> bit & 1) ? '1' : '0';
        digits += ']';
        if (templ.size() < at + places) templ.resize(at + places, ' ');
    }
    templ.replace(at, places, digits, 0, places);
    return templ;
}

void CheckFill(const std::string& templ, char letter, uint8_t value) {
    const capdecode::TemplateField field = capdecode::FindTemplateField(templ, letter);
    std::string filled;
    if (field.letter == 0) {
        filled = templ;
    } else {
        capdecode::AppendFilledTemplate(filled, templ, field, value);
    }
    if (filled != ModelFill(templ, letter, value)) std::abort();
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

    std::string out;
    for (int classNumber = 1; classNumber <= 3; ++classNumber) DecoderEventText(out, classNumber, group, value);
    PanicTexts panicTexts(IniStore.get());
    panicTexts.Format(out, group % 8, value, b3);
    panicTexts.Format(out, group, value, b3);
    CheckFill(text, 'd', value);
    CheckFill(text, 'h', value);
    CheckFill(text, 'b', value);
    // A prepared message expands as filling its placeholders in order does.
    const std::string section = text.substr(0, 16);
    const PanicRecord record = MakePanicRecord(group, value, b3);
    const MemIniStore::Section* entries = IniStore->FindSection(section);
    const std::string* typeText = entries ? entries->Find("%t") : nullptr;
    if (typeText != nullptr && *typeText == "?") typeText = nullptr;
    std::string prepared;
    PanicMessage(text, typeText).AppendExpanded(prepared, record);
    if (prepared != ExpandPanicText(text, section, record)) std::abort();
    return 0;
}
