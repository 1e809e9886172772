#pragma once
// A condition on the port bits, as the chart's field "Bedingung" and
// capdecode-cli --where take it: terms separated by blanks, all of which
// must hold, such as "B2.3=1 C3.0=0 A1.5=^ A1.5=v". A term names a bit as
// the chart does (port A1, B2 or C3, bit 0-7) and asks for 1, 0, a rise on
// that line (^ or ↑) or a fall (v or ↓). The text is UTF-8.

#include "app/decode_run.h"
#include "app/line_walker.h"
#include "app/signal_chart.h"
#include "app/view_lines.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capdecode {

struct ConditionTerm {
    enum class Want : uint8_t { Low, High, Rise, Fall };
    int channel = 0;
    Want want = Want::High;

    bool operator==(const ConditionTerm&) const = default;
};

struct Condition {
    std::vector<ConditionTerm> terms;

    bool operator==(const Condition&) const = default;
    // Whether a term asks for an edge: such a condition holds only on lines
    // where a bit changes.
    bool HasEdgeTerm() const;
};

// What is wrong with a condition text: a German message, and the 1-based
// character (not byte) where it was found.
struct ConditionError {
    std::string message;
    size_t position = 1;

    // "Bedingung, Zeichen 4: ..." as both front ends show it.
    std::string Text() const;
};

// The condition of text, or what is wrong with it.
std::optional<Condition> ParseCondition(std::string_view text, ConditionError& error);

// Follows a listing's lines and tells, line by line, whether the condition
// holds after the line's port changes. A bit's level is unknown before its
// port's first line, and a term on an unknown bit does not hold; a bit's
// first known level is no edge. The chart and --where walk lines so.
class ConditionWalk {
public:
    explicit ConditionWalk(const Condition& condition);
    // The level line's port change gave the channel; only before Holds for that line.
    void SetLevel(int channel, BitLevel level);
    // Whether the condition holds on the line whose changes were set; then
    // the walk is on the next line.
    bool Holds();

private:
    struct Bit {
        BitLevel level = BitLevel::Unknown;
        BitLevel known = BitLevel::Unknown;  // the last known level before this line
        bool rose = false;
        bool fell = false;
    };
    Condition condition_;
    std::vector<int> channels_;  // the bits the terms name, once each
    std::vector<Bit> bits_;       // by channel
    std::vector<int> touched_;   // channels whose edges are set on this line
};

// The runs of lines [first, end) where the condition holds, from the chart's traces.
std::vector<LineRange> ConditionRuns(const SignalChart& chart, const Condition& condition);

// Follows a run's lines as the view has them and tells each line where a
// run of the condition starts: its number and its text.
class ConditionLines : public ListingLineSink {
public:
    using RunStart = std::function<void(LineNumber line, std::string_view text)>;
    ConditionLines(const Condition& condition, RunStart runStart);

    void Line(std::string_view text, const LineFacts& facts) override;
    void BeginLongLine(const LineFacts& facts) override;
    void LongLinePart(std::string_view part) override;
    void EndLongLine() override;
    void Finish() override;

private:
    void ViewLine(std::string_view line);

    ConditionWalk walk_;
    RunStart runStart_;
    ViewLineFollower view_;
    size_t headerLines_ = 0;
    size_t lineIdx_ = 0;
    bool held_ = false;  // on the line before
};

// The grammar, for the help texts.
extern const char* const kConditionGrammar;

}  // namespace capdecode
