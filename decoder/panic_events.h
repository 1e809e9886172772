#pragma once
// Panic events: module label, PANIC bracket and the message of the error-text
// file (held in IniStore once the decoder has started).

#include "env/ini_store.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace capdecode {

// The module a panic event's b1 names as its line shows it, without blanks:
// "MN", "IP", ..., and "REC" for the modules from 7 on, whose lines carry no code.
std::string_view PanicModuleName(uint8_t b1);
// Whether module b1's lines carry a code ("[b2:b3]").
bool PanicHasCode(uint8_t b1);

// Parameter bytes P1..P8 of a message's placeholders.
struct PanicRecord {
    std::array<uint8_t, 8> P{};
};

PanicRecord MakePanicRecord(uint8_t b1, uint8_t b2, uint8_t b3);

// Replaces the first "%t", "%m", "%n", "%o" and "%1".."%8" (with an optional
// "d" for decimal) in this order, each on the text as changed before. The
// rule as it stands; runs use PanicMessage, which tests compare with it.
std::string ExpandPanicText(std::string message, const std::string& section, const PanicRecord& record);

// A message with its "%t" filled in, ready to be expanded for many events:
// the places of its other placeholders are found once. Expands exactly as
// ExpandPanicText does.
class PanicMessage {
public:
    // typeText is the section's "%t" text, null when it has none.
    PanicMessage(std::string_view message, const std::string* typeText);
    // Appends the message expanded for record.
    void AppendExpanded(std::string& out, const PanicRecord& record) const;
    bool Empty() const { return text_.empty(); }

private:
    struct Field {
        size_t at;     // index in text_
        size_t size;   // of the placeholder
        uint8_t byte;  // the record's byte it shows
        bool hex;      // "%1".."%8" without a "d"
    };
    std::string text_;
    std::vector<Field> fields_;  // by place
    // "%%" in the text: a filled number may form a new placeholder with the
    // "%" before it, so the fields are filled one after the other.
    bool inOrder_ = false;
};

// The panic messages of the error-text store, found and prepared at their first
// use: a run's panic line then costs neither a section search nor a scan of
// its message. Valid as long as the store; one per run, as it fills itself.
class PanicTexts {
public:
    explicit PanicTexts(const MemIniStore* store) : store_(store) {}

    // Appends the class text of a panic event; never empty.
    void Format(std::string& out, uint8_t b1, uint8_t b2, uint8_t b3);

private:
    // An event section with its messages by key, each prepared once.
    struct Section {
        // kNone or an index into messages; small, as sections are hit at
        // random and their tables should stay in the cache.
        std::array<int16_t, 256> messageOf;
        std::vector<PanicMessage> messages;
    };
    static constexpr int32_t kUnknown = -1;
    static constexpr int32_t kNone = -2;

    const PanicMessage* MessageFor(uint8_t b1, uint8_t b2, uint8_t b3);
    int32_t FindSection(const std::string& name);
    // typeText: the section's "%t", null when it has none.
    int16_t Prepare(Section& section, const std::string* message, const std::string* typeText);

    const MemIniStore* store_;
    // For each b1 the sections of "b1:b2" at b2 and of "b1" at 256, made at
    // the first panic of that module: a run pays only for the modules it meets.
    std::array<std::unique_ptr<std::array<int32_t, 257>>, 256> sectionOf_;
    std::vector<Section> sections_;
};

}  // namespace capdecode
