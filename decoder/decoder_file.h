#pragma once
// RD, KB and TA events: their texts and templates from the decoder file.

#include "env/ini_store.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace capdecode {

// The field of a "<>" template, found once per load: its letter ('d', 'h' or
// 'b'; 0 for none), the index of its first place after the "[" and how many
// places the filled text covers.
struct TemplateField {
    char letter = 0;
    size_t at = 0;
    size_t places = 0;
};

// The first field of templ with that letter.
TemplateField FindTemplateField(std::string_view templ, char letter);
// The field a decode fills: the first decimal field, else hex, else bits.
TemplateField FindTemplateField(std::string_view templ);
// templ with field filled by value; field must be one found in templ.
void AppendFilledTemplate(std::string& out, std::string_view templ, const TemplateField& field, uint8_t value);

// The decoder file. Edits to it must reach the next decode run, but parsing it
// at every lookup would make a lookup cost grow with the file, so it keeps a
// parsed copy that Refresh() reloads when the file changed (size, times,
// inode) or could no longer be read.
class DecoderFile {
public:
    // The entries of one section "class:group" that an event can use. Flat,
    // with the texts in one block beside: captures hit sections at random,
    // and a lookup that touches one record and one text stays in the cache.
    struct EventTexts {
        bool HasValue(uint8_t value) const { return valueBits[value / 64] >> (value % 64) & 1; }

        std::array<uint64_t, 4> valueBits{};  // values with a text of their own (not missing)
        uint32_t firstValue = 0;              // the first of their texts in valueTexts_
        uint32_t templAt = 0;                 // key "<>" in texts_, when hasTemplate
        uint32_t templSize = 0;
        bool present = false;                 // the file has the section
        bool hasTemplate = false;
        TemplateField field;                  // of the template
    };

    DecoderFile() = default;
    explicit DecoderFile(std::string fileName);

    // Reloads the parsed copy if the file changed on disk since the last load.
    // Never fails: a file that cannot be read gives no texts, and a warning
    // (AddWarning) once per change of its state.
    void Refresh();
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // The section of an event, or null when the file has no such section.
    const EventTexts* Texts(int classNumber, uint8_t group) const;
    // The text of a value of texts, which HasValue.
    std::string_view ValueText(const EventTexts& texts, uint8_t value) const;
    std::string_view TemplateText(const EventTexts& texts) const {
        return std::string_view(texts_.data() + texts.templAt, texts.templSize);
    }

private:
    struct Signature {
        bool exists = false;
        long long size = 0;
        long long modifiedNs = 0;
        long long changedNs = 0;
        unsigned long long inode = 0;
        int error = 0;  // errno of a failed look at a file that is not simply missing
        bool operator==(const Signature&) const = default;
    };
    Signature CurrentSignature() const;
    void IndexEventSections();

    std::string fileName_;
    Signature loaded_;
    MemIniStore store_;
    // Sections of classes 1 to 3 by group, looked up once per load so that
    // an event costs no string building or hashing.
    std::vector<EventTexts> eventTexts_ = std::vector<EventTexts>(3 * 256);
    std::vector<std::pair<uint32_t, uint32_t>> valueTexts_;  // where in texts_, how long
    std::string texts_;
};


// Picks up edits of the decoder file; WriteListing calls it before a run,
// capdecode-cli before each capture.
void RefreshDecoderFile();

// Text for an RD (1), KB (2) or TA (3) event: the value's own key, else the
// group's "<>" template filled with the value, else "class:group,value".
// Appended to out.
void DecoderEventText(std::string& out, int classNumber, uint8_t group, uint8_t value);

}  // namespace capdecode
