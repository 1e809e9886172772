#pragma once
// "Übersicht": what a listing holds at a glance. Its lines counted by kind,
// its PANIC, malformed and RD/KB/TA lines in groups with their first and last
// line, its time span and what each port bit did; read through the line
// classifier and the chart, the same in the window and in capdecode-cli.
// Texts are the listing's Windows-1252 bytes, cut as the view cuts long lines.

#include "app/line_walker.h"
#include "app/signal_chart.h"
#include "app/view_text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capdecode {

// The kinds a body line is counted as.
enum class SummaryKind : uint8_t { Time, Comment, Malformed, Panic, Port, Copy, Approach, Rd, Kb, Ta, Event, Text };
inline constexpr size_t kSummaryKinds = 12;
inline constexpr SummaryKind kAllSummaryKinds[] = {
    SummaryKind::Time, SummaryKind::Comment, SummaryKind::Malformed, SummaryKind::Panic,
    SummaryKind::Port, SummaryKind::Copy,    SummaryKind::Approach,  SummaryKind::Rd,
    SummaryKind::Kb,   SummaryKind::Ta,      SummaryKind::Event,     SummaryKind::Text,
};
// Its name in JSON ("time", "panic", ...) and for people ("Zeitzeilen", ...).
std::string_view SummaryKindKey(SummaryKind kind);
std::string_view SummaryKindTitle(SummaryKind kind);

// The kind a body line is counted as (lines of any port count as Port).
SummaryKind SummaryKindOf(const LineClass& lineClass);

// Lines alike, with the text of the first of them.
struct LineGroup {
    std::string text;
    uint64_t count = 0;
    LineNumber first{1};
    LineNumber last{1};

    bool operator==(const LineGroup&) const = default;
};

// PANIC lines of one module label and code ("IP", 17:5), or "REC" lines
// (modules from 7 on, no code) of one message text.
struct PanicGroup {
    std::string module;
    std::string code;  // "17:5", or as the brackets hold it where that is no code; empty for REC
    LineGroup lines;

    bool operator==(const PanicGroup&) const = default;
};

// Malformed lines of one prefix ("??" or "--"); their text stays empty.
struct MalformedGroup {
    std::string prefix;
    LineGroup lines;

    bool operator==(const MalformedGroup&) const = default;
};

// RD, KB or TA lines of one text (what follows the label).
struct EventGroup {
    EventLabel label = EventLabel::None;
    LineGroup lines;

    bool operator==(const EventGroup&) const = default;
};

// What one port bit did: its edges (a change between 0 and 1; the first
// known level is none), where the first was, and on how many lines it is 1.
struct BitSummary {
    int channel = 0;
    uint64_t rises = 0;
    uint64_t falls = 0;
    std::optional<LineNumber> firstEdge;
    uint64_t ones = 0;

    bool operator==(const BitSummary&) const = default;
};

// The first and last time line as they read ("0:10: 4") and the seconds
// from the one to the other by the clock (negative where it went back).
struct TimeSpan {
    std::string first;
    std::string last;
    int64_t seconds = 0;

    bool operator==(const TimeSpan&) const = default;
};

struct ListingSummary {
    uint64_t lines = 0;
    uint64_t headerLines = 0;
    std::optional<TimeSpan> time;
    std::array<uint64_t, kSummaryKinds> kinds{};
    // The first and last line of each kind that has lines.
    std::array<std::optional<LineNumber>, kSummaryKinds> kindFirst{};
    std::array<std::optional<LineNumber>, kSummaryKinds> kindLast{};
    // Each in the order of its first line.
    std::vector<PanicGroup> panics;
    std::vector<MalformedGroup> malformed;
    std::vector<EventGroup> events;
    std::array<BitSummary, kChannelCount> bits{};
    // Where the PANIC and malformed lines are (0-based, ascending).
    std::vector<int> panicLines;
    std::vector<int> malformedLines;
    // The chart of the lines, where it was asked for.
    SignalChart chart;

    uint64_t Count(SummaryKind kind) const { return kinds[static_cast<size_t>(kind)]; }
    bool operator==(const ListingSummary&) const = default;
};

// The summary of a text, as ChartOfShownText reads it (the same lines, the
// same parts side by side), with its header of headerLines lines; with
// withChart its chart too.
ListingSummary SummaryOfShownText(std::string_view text, size_t headerLines, const ShownLineCodec::BytesOf& bytesOf,
                                  unsigned parts = 0, bool withChart = true);

// The summary of a listing file's bytes: its last line end opens no line,
// and its header is found as the view finds it.
ListingSummary SummaryOfListingBytes(std::string_view bytes, unsigned parts = 0, bool withChart = false);

// The summary of a listing file, read as it stands. Throws FileError.
ListingSummary SummaryOfListingFile(const std::string& fileName);

// Which lines a group of a summary holds, to find them again in a text:
// a line is in the group when its kind and text are the group's.
struct SummaryGroupKey {
    enum class Of : uint8_t { Kind, Panic, Malformed, Event };
    Of of = Of::Kind;
    SummaryKind kind = SummaryKind::Text;  // for Kind
    EventLabel label = EventLabel::None;   // for Event
    std::string module;                    // for Panic
    std::string code;                      // for Panic
    std::string text;                      // for Panic (REC), Malformed (the prefix) and Event
};
SummaryGroupKey KeyOf(const PanicGroup& group);
SummaryGroupKey KeyOf(const MalformedGroup& group);
SummaryGroupKey KeyOf(const EventGroup& group);
SummaryGroupKey KindKey(SummaryKind kind);
// Whether the body line (its bytes) is one of the group's.
bool LineInGroup(std::string_view line, const SummaryGroupKey& key);

// The message of a PANIC line (what follows its brackets, or the label of a
// REC line) and of an RD, KB or TA line (what follows its label), without
// the blanks around it; empty for other lines.
std::string_view PanicMessageOf(std::string_view line);
std::string_view EventMessageOf(std::string_view line);

// The seconds of a time line's clock ("0:10: 4"), or nullopt for a text
// that reads as none.
std::optional<int64_t> ClockSeconds(std::string_view time);

}  // namespace capdecode
