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
    IndexEventSections();
}

void DecoderFile::IndexEventSections() {
    auto notMissing = [](const std::string* value) { return value && *value != kMissingValue ? value : nullptr; };
    for (int classNumber = 1; classNumber <= 3; ++classNumber) {
        for (unsigned group = 0; group < 256; ++group) {
            auto& slot = eventTexts_[static_cast<size_t>(classNumber - 1) * 256 + group];
            slot.reset();
            const std::string section = SectionName(classNumber, static_cast<uint8_t>(group));
            if (!store_.HasSection(section)) continue;
            auto texts = std::make_unique<EventTexts>();
            for (unsigned value = 0; value < 256; ++value) {
                texts->values[value] = notMissing(store_.Find(section, DecimalText(value)));
            }
            texts->templ = notMissing(store_.Find(section, "<>"));
            slot = std::move(texts);
        }
    }
}

const DecoderFile::EventTexts* DecoderFile::Texts(int classNumber, uint8_t group) const {
    if (classNumber < 1 || classNumber > 3) return nullptr;
    return eventTexts_[static_cast<size_t>(classNumber - 1) * 256 + group].get();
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

void AppendDecoderEventText(std::string& out, int classNumber, uint8_t group, uint8_t value) {
    const DecoderFile::EventTexts* texts = DecoderIniValid ? DecoderIni.Texts(classNumber, group) : nullptr;
    if (texts && texts->values[value]) {
        out += *texts->values[value];
        return;
    }
    if (!texts || !texts->templ) {
        AppendDecimal(out, static_cast<unsigned>(classNumber));
        out += ':';
        AppendDecimal(out, group);
        out += ',';
        AppendDecimal(out, value);
        return;
    }
    const std::string& templ = *texts->templ;
    if (FieldPosition(templ, 'd') != 0) {
        out += FillDecimalField(templ, value);
    } else if (FieldPosition(templ, 'h') != 0) {
        out += FillHexField(templ, value);
    } else if (FieldPosition(templ, 'b') != 0) {
        out += FillBitField(templ, value);
    } else {
        out += templ;
        out += "??";
    }
}

std::string DecoderEventText(int classNumber, uint8_t group, uint8_t value) {
    std::string text;
    AppendDecoderEventText(text, classNumber, group, value);
    return text;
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
