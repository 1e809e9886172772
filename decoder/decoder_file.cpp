#include "decoder/decoder_file.h"

#include "decoder/decoder_values.h"
#include "decoder/number_text.h"
#include "decoder/port_events.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>

namespace capdecode {


namespace {

// Two bytes 0xE4 ("ää" in the file's code page) mark a value as missing.
constexpr std::string_view kMissingValue = "\xE4\xE4";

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
    if (fileName_.empty()) return {};
    if (::stat(fileName_.c_str(), &st) != 0) {
        // A missing file is the quiet case; any other failure is kept so that
        // it is reported once and not again at every run.
        return {false, 0, 0, 0, 0, errno == ENOENT || errno == ENOTDIR ? 0 : errno};
    }
    auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    // The change time catches a change of the file's permissions.
    return {true, static_cast<long long>(st.st_size), ns(st.st_mtim), ns(st.st_ctim),
            static_cast<unsigned long long>(st.st_ino), 0};
}

void DecoderFile::Refresh() {
    Signature now = CurrentSignature();
    if (now == loaded_) return;
    // A file that cannot be read counts as missing: its events show plain numbers.
    store_ = MemIniStore::FromFileOrEmpty(fileName_);
    loaded_ = now;
    IndexEventSections();
}

void DecoderFile::IndexEventSections() {
    auto notMissing = [](const std::string* value) { return value && *value != kMissingValue ? value : nullptr; };
    eventTexts_.assign(eventTexts_.size(), EventTexts());
    valueTexts_.clear();
    texts_.clear();
    auto keep = [this](const std::string& text) {
        const auto at = static_cast<uint32_t>(texts_.size());
        texts_ += text;
        return at;
    };
    for (int classNumber = 1; classNumber <= 3; ++classNumber) {
        for (unsigned group = 0; group < 256; ++group) {
            const MemIniStore::Section* section = store_.FindSection(SectionName(classNumber, static_cast<uint8_t>(group)));
            if (section == nullptr) continue;
            EventTexts& texts = eventTexts_[static_cast<size_t>(classNumber - 1) * 256 + group];
            texts.present = true;
            // The section's own keys are read, not 256 looked up: a value's
            // key is its decimal form, so "07" or "256" is no value's.
            std::array<const std::string*, 256> byValue{};
            for (const auto& [key, text] : section->values) {
                const unsigned value = DecimalByteKey(key);
                if (value < 256) byValue[value] = notMissing(&text);
            }
            texts.firstValue = static_cast<uint32_t>(valueTexts_.size());
            for (unsigned value = 0; value < 256; ++value) {
                if (const std::string* text = byValue[value]) {
                    texts.valueBits[value / 64] |= uint64_t{1} << (value % 64);
                    valueTexts_.emplace_back(keep(*text), static_cast<uint32_t>(text->size()));
                }
            }
            if (const std::string* templ = notMissing(section->Find("<>"))) {
                texts.hasTemplate = true;
                texts.templAt = keep(*templ);
                texts.templSize = static_cast<uint32_t>(templ->size());
                texts.field = FindTemplateField(*templ);
            }
        }
    }
}

const DecoderFile::EventTexts* DecoderFile::Texts(int classNumber, uint8_t group) const {
    if (classNumber < 1 || classNumber > 3) return nullptr;
    const EventTexts& texts = eventTexts_[static_cast<size_t>(classNumber - 1) * 256 + group];
    return texts.present ? &texts : nullptr;
}

std::string_view DecoderFile::ValueText(const EventTexts& texts, uint8_t value) const {
    // The texts of a section's values stand in the order of the values.
    size_t rank = 0;
    for (unsigned word = 0; word < value / 64; ++word) rank += static_cast<size_t>(std::popcount(texts.valueBits[word]));
    const uint64_t below = (uint64_t{1} << (value % 64)) - 1;
    rank += static_cast<size_t>(std::popcount(texts.valueBits[value / 64] & below));
    const auto [at, size] = valueTexts_[texts.firstValue + rank];
    return std::string_view(texts_.data() + at, size);
}

std::string DecoderFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
    return store_.ReadString(section, key, defaultValue);
}

void RefreshDecoderFile() {
    DecoderIni.Refresh();
}

void DecoderEventText(std::string& out, int classNumber, uint8_t group, uint8_t value) {
    const DecoderFile::EventTexts* texts = DecoderIniValid ? DecoderIni.Texts(classNumber, group) : nullptr;
    if (texts && texts->HasValue(value)) {
        out += DecoderIni.ValueText(*texts, value);
        return;
    }
    if (!texts || !texts->hasTemplate) {
        AppendPlainNumbers(out, static_cast<unsigned>(classNumber), group, value);
        return;
    }
    const std::string_view templ = DecoderIni.TemplateText(*texts);
    if (texts->field.letter == 0) {
        out += templ;
        out += "??";
        return;
    }
    AppendFilledTemplate(out, templ, texts->field, value);
}

TemplateField FindTemplateField(std::string_view templ, char letter) {
    const char marker[] = {'[', letter};
    const size_t bracket = templ.find(std::string_view(marker, 2));
    if (bracket == std::string_view::npos) return {};
    TemplateField field{letter, bracket + 1, 9};  // bits: eight places and the "]"
    if (letter == 'b') return field;
    // A third "d" makes three places whatever stands between; a hex field
    // has three only as "[hhh" ("[h]h" is one digit and a suffix).
    auto letterAt = [&](size_t i) { return i < templ.size() && templ[i] == letter; };
    const bool third = letterAt(field.at + 2) && (letter == 'd' || letterAt(field.at + 1));
    field.places = third ? 3 : letterAt(field.at + 1) ? 2 : 1;
    return field;
}

TemplateField FindTemplateField(std::string_view templ) {
    for (char letter : {'d', 'h', 'b'}) {
        if (TemplateField field = FindTemplateField(templ, letter); field.letter != 0) return field;
    }
    return {};
}

void AppendFilledTemplate(std::string& out, std::string_view templ, const TemplateField& field, uint8_t value) {
    if (field.letter == 'b') {
        out.append(templ.substr(0, field.at - 1));
        BitText(out, value);  // "[", the eight bits and "]"
    } else {
        out.append(templ.substr(0, field.at));
        // The number with leading zeros to the field's places (a three-place
        // hex field takes one too); surplus digits are cut from the end.
        char digits[3];
        size_t from = 0;
        if (field.letter == 'd') {
            digits[0] = static_cast<char>('0' + value / 100);
            digits[1] = static_cast<char>('0' + value / 10 % 10);
            digits[2] = static_cast<char>('0' + value % 10);
            from = 3 - std::max<size_t>(field.places, DecimalPlaces(value));
        } else {
            digits[0] = '0';
            PutHex2(digits + 1, value);
            from = field.places == 3 ? 0 : 1;
        }
        out.append(digits + from, field.places);
    }
    // A bit field too near the end lengthens the text: the bits are never cut.
    if (field.at + field.places < templ.size()) out.append(templ.substr(field.at + field.places));
}

}  // namespace capdecode
