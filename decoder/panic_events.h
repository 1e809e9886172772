#pragma once
// Panic events: module label, PANIC bracket and the message of the error-text
// file (held in IniStore once the decoder has started).

#include <array>
#include <cstdint>
#include <string>

namespace capdecode {

// Parameter bytes P1..P8 of a message's placeholders.
struct PanicRecord {
    std::array<uint8_t, 8> P{};
};

PanicRecord MakePanicRecord(uint8_t b1, uint8_t b2, uint8_t b3);

// Appends the class text of a panic event; never empty.
void FormatPanic(std::string& out, uint8_t b1, uint8_t b2, uint8_t b3);

// Message for the event from section "b1:b2" or else "b1", expanded; the
// empty text when there is none.
std::string LookupPanicText(uint8_t b1, uint8_t b2, uint8_t b3);

// Replaces the first "%t", "%m", "%n", "%o" and "%1".."%8" (with an optional
// "d" for decimal) in this order, each on the text as changed before.
std::string ExpandPanicText(std::string message, const std::string& section, const PanicRecord& record);

}  // namespace capdecode
