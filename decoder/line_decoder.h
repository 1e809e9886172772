#pragma once
// One capture line in, one listing line out: validation, time records, the
// event filter and the dispatch to the formatters of the event types.

#include "decoder/decoder_startup.h"
#include "decoder/decoder_values.h"
#include "decoder/panic_events.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace capdecode {

inline constexpr uint8_t kTimeRecordType = 254;

// What a decode run carries from line to line: its own, so that runs never
// see each other's and a listing depends on its capture file alone.
struct DecodeRunState {
    std::string lastCopyText;  // the last shaft-copying class text
    PanicTexts panicTexts{ErrorTextStore()};
};

// The capture line decoder, DecodeCaptureLine in the form a decode run
// calls: the listing line for a capture line given without its line end is
// appended to out (nothing when nothing is to be listed), made where it is
// written, with the run's own state. Never fails: a line without a comma
// comes back as "--" + line, a bad hex digit as "??" + line.
// What a capture line turned out to be: a malformed line, listed with
// "--" or "??", or an event with its four bytes (type 254 a time record).
struct CaptureEvent {
    bool malformed = true;
    uint8_t type = 0;
    uint8_t b1 = 0;
    uint8_t b2 = 0;
    uint8_t b3 = 0;
};

// With event, says what the line was.
void AppendDecodedLine(std::string_view line, std::string& out, DecodeRunState& run, CaptureEvent* event = nullptr);

// For a line of eleven bytes or more: "--" or "??" when it is listed as a
// malformed line (that prefix, then the line), else empty. Lets a line too
// long to hold be listed from its first part.
std::string_view MalformedLinePrefix(std::string_view line);

// "--hh:mm:ss" from a count of 2-second steps (b1 low byte), blank-filled.
void FormatTimeRecord(std::string& out, uint8_t b1, uint8_t b2);

// True for a listing line that is a time line: "--" and ":" as fifth character.
// Inline: the decode run asks it for every line.
inline bool IsTimeLine(std::string_view text) {
    return text.size() >= 5 && text[0] == '-' && text[1] == '-' && text[4] == ':';
}

}  // namespace capdecode
