#pragma once
// The signal chart of a listing: the 24 bits of the ports A1, B2 and C3 as
// traces over the listing's lines, and marks for time lines, panic lines,
// RD/KB/TA lines and malformed lines. Every position is a 0-based line index
// of the listing, so the chart and the listing point at each other directly.

#include "app/line_classifier.h"
#include "app/view_text.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace capdecode {

enum class BitLevel : uint8_t { Low, High, Unknown };

// The level a bit text's character stands for: "0", "1", anything else unknown.
inline BitLevel BitLevelOf(char c) {
    // One test that holds for nearly every bit, not one per value: the bits
    // of a port line are as good as random to the branch predictor.
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    return digit <= 1 ? static_cast<BitLevel>(digit) : BitLevel::Unknown;
}

// The levels a port line of port sets, bit 0 first, read as the drive
// annotation reads it: a short bit text leaves the missing bits unknown.
// False for a port line without a bit text, which leaves the bits as they were.
bool PortLineLevels(std::string_view line, PortId port, std::array<BitLevel, 8>& levels);

// Lines [first, end) of the listing, e.g. those one pixel column of the chart covers.
using LineRange = std::pair<int, int>;

enum class MarkKind : uint8_t { Time, Panic, Rd, Kb, Ta, Malformed };
constexpr size_t kMarkKinds = 6;

// Channels are numbered A1 bits 0-7, B2 bits 0-7, C3 bits 0-7.
constexpr int kChannelCount = 24;
inline int ChannelIndex(PortId port, int bit) {
    const int portIdx = port == PortId::A1 ? 0 : port == PortId::B2 ? 1 : 2;
    return portIdx * 8 + bit;
}
PortId ChannelPort(int channel);
int ChannelBit(int channel);

struct LevelChange {
    int lineIdx = 0;
    BitLevel level = BitLevel::Unknown;
    // How many changes of the trace up to and including this one went to each
    // level; a range of lines is judged with two searches however many
    // changes it holds.
    std::array<int, 3> reached{};

    bool operator==(const LevelChange&) const = default;
};

struct SignalTrace {
    // Each change differs from the one before; the level is Unknown before the first.
    std::vector<LevelChange> changes;

    bool operator==(const SignalTrace&) const = default;

    BitLevel LevelAt(int lineIdx) const;
    // The levels the bit holds anywhere in lines [firstIdx, endIdx), as a mask of
    // 1 << BitLevel; endIdx > firstIdx.
    unsigned LevelsIn(int firstIdx, int endIdx) const;
    // LevelsIn for each range, 0 for an empty one; the ranges' ends ascend, so
    // each search starts where the one before ended (a redraw's columns).
    void LevelsInRanges(const std::vector<LineRange>& ranges, std::vector<unsigned>& masks) const;
};

// An edge of a bit: a change between 0 and 1, across unknown levels between
// them; a bit's first known level is none.
enum class Edge : uint8_t { Any, Rise, Fall };
// The line of the first edge of trace after lineIdx, or -1.
int NextEdge(const SignalTrace& trace, int lineIdx, Edge edge = Edge::Any);
// The line of the last edge before lineIdx, or -1.
int PreviousEdge(const SignalTrace& trace, int lineIdx, Edge edge = Edge::Any);

struct SignalChart {
    int lineCount = 0;
    std::array<SignalTrace, kChannelCount> traces;
    std::array<std::vector<int>, kMarkKinds> marks;  // line indexes of each kind, ascending

    bool operator==(const SignalChart&) const = default;

    const std::vector<int>& Marks(MarkKind kind) const { return marks[static_cast<size_t>(kind)]; }
    // The first line of kind in [firstIdx, endIdx), or -1.
    int FirstMarkIn(MarkKind kind, int firstIdx, int endIdx) const;
    // FirstMarkIn for each of ascending ranges, as LevelsInRanges.
    void FirstMarksInRanges(MarkKind kind, const std::vector<LineRange>& ranges, std::vector<int>& firsts) const;
};

// Builds a chart line by line, in the listing's order.
class SignalChartBuilder {
public:
    // headerLines: as HeaderLineCount gives it; those lines carry nothing.
    explicit SignalChartBuilder(size_t headerLines) : headerLines_(headerLines) {}
    // A builder of lines that follow others, numbered from 0: a trace's
    // first level is kept as a change even when unknown, since only the
    // lines before can tell whether it is one. AppendPart joins it on.
    static SignalChartBuilder ForLaterPart() { return SignalChartBuilder(LaterPart{}); }

    void AddLine(std::string_view line);
    // The same for a line whose kind the caller has asked already
    // (ClassifyBodyLineKind); lineClass is not read for a header line.
    void AddLine(std::string_view line, const LineClass& lineClass);
    // A chart of the lines that follow the ones added, built ForLaterPart.
    void AppendPart(const SignalChart& part);
    size_t HeaderLines() const { return headerLines_; }
    SignalChart Finish();

private:
    struct LaterPart {};
    explicit SignalChartBuilder(LaterPart) : headerLines_(0), laterPart_(true) {}
    void AddBodyLine(std::string_view line, int lineIdx, const LineClass& lineClass);
    void SetLevel(int channel, BitLevel level, int lineIdx);

    size_t headerLines_;
    bool laterPart_ = false;
    SignalChart chart_;
};

// The chart of a view's text (shown UTF-8, lines ended by LF), bytesOf
// giving each line's bytes. Built in parts side by side, the first on the
// calling thread and each other on one of its own:
// parts 0 takes one a core, up to 8, for a text of 1 MB or more. bytesOf is
// called from those threads at once, while the text stays as it is.
SignalChart ChartOfShownText(std::string_view text, size_t headerLines, const ShownLineCodec::BytesOf& bytesOf,
                             unsigned parts = 0);

// The time of a time line as it reads, e.g. "0:10: 4"; empty for other lines.
std::string_view TimeMarkText(std::string_view line);

}  // namespace capdecode
