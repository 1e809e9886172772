#include "decoder_file.h"

#include "number_text.h"
#include "port_events.h"

#include <sys/stat.h>

namespace capdecode {

DecoderFile DecoderIni;
bool DecoderIniValid = false;

namespace {

// Two bytes 0xE4 ("ää" in the file's code page) mark a value as missing.
constexpr std::string_view kMissingValue = "\xE4\xE4";

// The character at 1-based position pos1, or '\0' past the end.
char CharAt(const std::string& text, size_t pos1) {
    return pos1 >= 1 && pos1 <= text.size() ? text[pos1 - 1] : '\0';
}

// 1-based position of the first "[" + letter, or 0.
size_t FieldPosition(const std::string& templ, char letter) {
    const char marker[] = {'[', letter, '\0'};
    size_t idx = templ.find(marker);
    return idx == std::string::npos ? 0 : idx + 1;
}

std::string SectionName(int classNumber, uint8_t group) {
    std::string section;
    AppendDecimal(section, static_cast<unsigned>(classNumber));
    section += ':';
    AppendDecimal(section, group);
    return section;
}

}  // namespace

DecoderFile::DecoderFile(std::string fileName) : fileName_(std::move(fileName)) {
    Refresh();
}

DecoderFile::Signature DecoderFile::CurrentSignature() const {
    struct stat st {};
    if (fileName_.empty() || ::stat(fileName_.c_str(), &st) != 0) return {};
    return {true, static_cast<long long>(st.st_size),
            static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            static_cast<unsigned long long>(st.st_ino)};
}

void DecoderFile::Refresh() {
    Signature now = CurrentSignature();
    if (now == loaded_) return;
    store_ = MemIniStore::FromFile(fileName_);
    loaded_ = now;
}

std::string DecoderFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
    return store_.ReadString(section, key, defaultValue);
}

void RefreshDecoderFile() {
    DecoderIni.Refresh();
}

std::string LookupDecoderText(int classNumber, uint8_t group, std::string_view key,
                              std::string_view defaultValue) {
    if (!DecoderIniValid) return std::string(defaultValue);
    return DecoderIni.ReadString(SectionName(classNumber, group), key, defaultValue);
}

std::string DecoderEventText(int classNumber, uint8_t group, uint8_t value) {
    std::string text = LookupDecoderText(classNumber, group, DecimalText(value), kMissingValue);
    if (text != kMissingValue) return text;

    std::string templ = LookupDecoderText(classNumber, group, "<>", kMissingValue);
    if (templ == kMissingValue) {
        std::string plain = SectionName(classNumber, group);
        plain += ',';
        AppendDecimal(plain, value);
        return plain;
    }
    if (FieldPosition(templ, 'd') != 0) return FillDecimalField(std::move(templ), value);
    if (FieldPosition(templ, 'h') != 0) return FillHexField(std::move(templ), value);
    if (FieldPosition(templ, 'b') != 0) return FillBitField(std::move(templ), value);
    return templ + "??";
}

std::string FillDecimalField(std::string templ, uint8_t value) {
    const size_t p = FieldPosition(templ, 'd');
    if (p == 0) return templ;
    size_t n = 1;
    if (CharAt(templ, p + 2) == 'd') n = 2;
    if (CharAt(templ, p + 3) == 'd') n = 3;

    std::string digits = DecimalText(value);
    if (n == 3 && value < 100) digits.insert(0, "0");
    if (n >= 2 && value < 10) digits.insert(0, "0");
    templ.replace(p, n, digits, 0, n);  // index p is position p + 1
    return templ;
}

std::string FillHexField(std::string templ, uint8_t value) {
    const size_t p = FieldPosition(templ, 'h');
    if (p == 0) return templ;
    // A three-place field takes a leading zero, as a three-place decimal one does.
    size_t n = 1;
    if (CharAt(templ, p + 2) == 'h') n = 2;
    if (CharAt(templ, p + 3) == 'h') n = 3;

    std::string digits = n == 3 ? "0" : "";
    AppendHex2(digits, value);
    templ.replace(p, n, digits, 0, n);
    return templ;
}

std::string FillBitField(std::string templ, uint8_t value) {
    const size_t p = FieldPosition(templ, 'b');
    if (p == 0) return templ;
    // A field too near the end lengthens the text: the bits are never cut.
    if (templ.size() < p + 9) templ.resize(p + 9, ' ');
    std::string bits = BitText(value);  // "[" + 8 bits + "]"
    templ.replace(p, 9, bits, 1, 9);
    return templ;
}

}  // namespace capdecode
