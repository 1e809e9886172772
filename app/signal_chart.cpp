/*
 * Builds a chart of port bit levels and marked lines from a listing, and answers questions about
 * it. The builder stores per channel only the lines where the level changes, each with running
 * counts of how often every level was entered, and per kind of mark the line indexes. A long text
 * is read in parts, each with a builder of its own, and AppendPart shifts their indexes and counts
 * behind the lines already there. The queries search these lists by halving or doubling, so lines
 * must be added in listing order.
 */
#include "app/signal_chart.h"

#include "annotate/drive_annotation.h"
#include "app/line_walker.h"
#include "app/port_bit_names.h"
#include "app/text_parts.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace capdecode {
namespace {

// The order fixes the channel numbers: 0 to 7 are A1, 8 to 15 B2, 16 to 23 C3. Channel 10 is thus
// bit 2 of B2.
constexpr std::array kChartPorts{PortId::A1, PortId::B2, PortId::C3};

static_assert(static_cast<int>(BitLevel::Low) == 0 && static_cast<int>(BitLevel::High) == 1);

// One mask bit per level: Low gives 1, High gives 2, so a range with both has 3.
unsigned Bit(BitLevel level) {
    return 1u << static_cast<unsigned>(level);
}

// The first index from `from` on whose line is >= key, where all before
// `from` are below key: a doubling search, cheap when the answer is near.
template <typename T, typename LineOf>
size_t GallopTo(const std::vector<T>& items, size_t from, int key, LineOf lineOf) {
    size_t lo = from;
    size_t hi = from;
    size_t step = 1;
    // The probes lie 0, 1, 2, 4, 8 ... items after from. If the answer is 5 items on, the probe at
    // 4 is still below key and the one at 8 is not, which leaves [5, 8) for the halving search.
    while (hi < items.size() && lineOf(items[hi]) < key) {
        lo = hi + 1;
        hi = from + step;
        step *= 2;
    }
    // The last doubling may have jumped past the end. When no item reaches key, the result is
    // items.size().
    hi = std::min(hi, items.size());
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (lineOf(items[mid]) < key) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

int ChangeLine(const LevelChange& change) {
    return change.lineIdx;
}

int MarkLine(int lineIdx) {
    return lineIdx;
}

// Line indexes are int, as the view's are; a VCD of a longer listing would
// wrap round.
void CheckRoomForLines(int lineCount, int more) {
    // Subtracts rather than adds, because lineCount + more could itself overflow int.
    if (more > std::numeric_limits<int>::max() - lineCount) {
        throw std::runtime_error("Signalverlauf: die Liste hat mehr als 2147483647 Zeilen");
    }
}

// The lines of a piece of a view's text, as bytes.
void AddShownLines(SignalChartBuilder& builder, std::string_view piece, const ShownLineCodec::BytesOf& bytesOf) {
    std::string buffer;
    for (LineWalker lines(piece); lines.Next();) builder.AddLine(bytesOf(lines.Line(), buffer));
}

}  // namespace

bool PortLineLevels(std::string_view line, PortId port, std::array<BitLevel, 8>& levels) {
    const auto bits = PortBitText(line, PortTag(port));
    if (!bits) return false;
    for (size_t bit = 0; bit < 8; ++bit) {
        const size_t charIdx = 7 - bit;  // bit 7 is the first character
        // A short bit text leaves the low bits Unknown: six characters fill bits 7 to 2, and bits
        // 1 and 0 have none.
        levels[bit] = charIdx < bits->size() ? BitLevelOf((*bits)[charIdx]) : BitLevel::Unknown;
    }
    return true;
}

PortId ChannelPort(int channel) {
    return kChartPorts[static_cast<size_t>(channel / 8)];
}

int ChannelBit(int channel) {
    return channel % 8;
}

BitLevel SignalTrace::LevelAt(int lineIdx) const {
    const auto after = std::upper_bound(changes.begin(), changes.end(), lineIdx,
                                        [](int idx, const LevelChange& change) { return idx < change.lineIdx; });
    return after == changes.begin() ? BitLevel::Unknown : std::prev(after)->level;
}

unsigned SignalTrace::LevelsIn(int firstIdx, int endIdx) const {
    auto byLine = [](const LevelChange& change, int idx) { return change.lineIdx < idx; };
    // Changes on lines firstIdx+1 .. endIdx-1 add their levels to the one held at firstIdx.
    const auto begin = std::lower_bound(changes.begin(), changes.end(), firstIdx + 1, byLine);
    const auto end = std::lower_bound(begin, changes.end(), endIdx, byLine);
    unsigned mask = Bit(LevelAt(firstIdx));
    if (begin == end) return mask;
    // Running counts before and through the range show which levels were entered in it, without a
    // visit to each change. From {2, 1, 0} to {2, 2, 0} High was entered once; with Low held at
    // firstIdx the mask is 1 | 2 = 3.
    const std::array<int, 3> before =
        begin == changes.begin() ? std::array<int, 3>{} : std::prev(begin)->reached;
    const std::array<int, 3>& through = std::prev(end)->reached;
    for (unsigned level = 0; level < 3; ++level) {
        if (through[level] > before[level]) mask |= 1u << level;
    }
    return mask;
}

// Gives the masks of LevelsIn for many ranges in one sweep. The ranges must be ordered by first
// line, as begin only moves forward; they may overlap, because the end is searched afresh from
// begin.
void SignalTrace::LevelsInRanges(const std::vector<LineRange>& ranges, std::vector<unsigned>& masks) const {
    masks.assign(ranges.size(), 0);
    size_t begin = 0;  // the first change after the range's first line
    for (size_t i = 0; i < ranges.size(); ++i) {
        const auto [firstIdx, endIdx] = ranges[i];
        // An empty range keeps mask 0, whereas LevelsIn gives the level held at its first line.
        if (firstIdx >= endIdx) continue;
        begin = GallopTo(changes, begin, firstIdx + 1, ChangeLine);
        const size_t end = GallopTo(changes, begin, endIdx, ChangeLine);
        unsigned mask = Bit(begin == 0 ? BitLevel::Unknown : changes[begin - 1].level);
        if (end > begin) {
            const std::array<int, 3> before = begin == 0 ? std::array<int, 3>{} : changes[begin - 1].reached;
            const std::array<int, 3>& through = changes[end - 1].reached;
            for (unsigned level = 0; level < 3; ++level) {
                if (through[level] > before[level]) mask |= 1u << level;
            }
        }
        masks[i] = mask;
    }
}

namespace {

// Whether change idx of changes is an edge of that kind.
bool IsEdge(const std::vector<LevelChange>& changes, size_t idx, Edge edge) {
    // Unknown is no edge and is looked through: Low, Unknown, High is a rise at High, while Low,
    // Unknown, Low has no edge. The first known level is none either, having nothing to differ
    // from.
    const BitLevel level = changes[idx].level;
    if (level == BitLevel::Unknown) return false;
    size_t before = idx;
    while (before > 0 && changes[before - 1].level == BitLevel::Unknown) --before;
    if (before == 0 || changes[before - 1].level == level) return false;
    // For Rise the new level must be High, for the other direction it must not be.
    return edge == Edge::Any || (edge == Edge::Rise) == (level == BitLevel::High);
}

}  // namespace

// Searches strictly after lineIdx, so a call with the line last returned moves on; -1 when no edge
// follows.
int NextEdge(const SignalTrace& trace, int lineIdx, Edge edge) {
    const auto& changes = trace.changes;
    auto it = std::upper_bound(changes.begin(), changes.end(), lineIdx,
                               [](int idx, const LevelChange& change) { return idx < change.lineIdx; });
    for (auto idx = static_cast<size_t>(it - changes.begin()); idx < changes.size(); ++idx) {
        if (IsEdge(changes, idx, edge)) return changes[idx].lineIdx;
    }
    return -1;
}

int PreviousEdge(const SignalTrace& trace, int lineIdx, Edge edge) {
    const auto& changes = trace.changes;
    auto it = std::lower_bound(changes.begin(), changes.end(), lineIdx,
                               [](const LevelChange& change, int idx) { return change.lineIdx < idx; });
    // The test comes before the decrement, so the body sees the changes strictly before lineIdx
    // down to index 0.
    for (auto idx = static_cast<size_t>(it - changes.begin()); idx-- > 0;) {
        if (IsEdge(changes, idx, edge)) return changes[idx].lineIdx;
    }
    return -1;
}

// Does the work of FirstMarkIn for many ranges, which must be ordered by first line. The position
// stays on a mark that was found, so overlapping ranges can both report it; -1 stands for none.
void SignalChart::FirstMarksInRanges(MarkKind kind, const std::vector<LineRange>& ranges, std::vector<int>& firsts) const {
    const std::vector<int>& lines = Marks(kind);
    firsts.assign(ranges.size(), -1);
    size_t at = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const auto [firstIdx, endIdx] = ranges[i];
        if (firstIdx >= endIdx) continue;
        at = GallopTo(lines, at, firstIdx, MarkLine);
        if (at < lines.size() && lines[at] < endIdx) firsts[i] = lines[at];
    }
}

int SignalChart::FirstMarkIn(MarkKind kind, int firstIdx, int endIdx) const {
    const std::vector<int>& lines = Marks(kind);
    const auto found = std::lower_bound(lines.begin(), lines.end(), firstIdx);
    return found != lines.end() && *found < endIdx ? *found : -1;
}

void SignalChartBuilder::SetLevel(int channel, BitLevel level, int lineIdx) {
    std::vector<LevelChange>& changes = chart_.traces[static_cast<size_t>(channel)].changes;
    // Repeated levels are dropped. A leading Unknown is dropped too, as LevelAt assumes it anyway,
    // but a later part keeps it: the lines before may have ended on another level, and AppendPart
    // needs to see the change.
    if (changes.empty() ? level == BitLevel::Unknown && !laterPart_ : changes.back().level == level) return;
    changes.push_back({lineIdx, level, changes.empty() ? std::array<int, 3>{} : changes.back().reached});
    // Counted in place: counted in a copy first, the copy's wide load had to
    // wait for the narrow store of the count.
    ++changes.back().reached[static_cast<size_t>(level)];
}

void SignalChartBuilder::AddLine(std::string_view line) {
    CheckRoomForLines(chart_.lineCount, 1);
    const int lineIdx = chart_.lineCount++;
    // Header lines take an index but are not classified, so chart indexes equal view indexes.
    if (static_cast<size_t>(lineIdx) < headerLines_) return;
    AddBodyLine(line, lineIdx, ClassifyBodyLineKind(line));
}

// For a caller that has classified the line already; the counting must stay the same as in the
// other AddLine.
void SignalChartBuilder::AddLine(std::string_view line, const LineClass& lineClass) {
    CheckRoomForLines(chart_.lineCount, 1);
    const int lineIdx = chart_.lineCount++;
    if (static_cast<size_t>(lineIdx) < headerLines_) return;
    AddBodyLine(line, lineIdx, lineClass);
}

void SignalChartBuilder::AddBodyLine(std::string_view line, int lineIdx, const LineClass& lineClass) {
    auto mark = [&](MarkKind kind) { chart_.marks[static_cast<size_t>(kind)].push_back(lineIdx); };
    switch (lineClass.kind) {
    case LineKind::Port: {
        std::array<BitLevel, 8> levels;
        // Without readable bits the line changes nothing, and each channel holds its level.
        if (!PortLineLevels(line, lineClass.port, levels)) break;
        for (int bit = 0; bit < 8; ++bit) SetLevel(ChannelIndex(lineClass.port, bit), levels[static_cast<size_t>(bit)], lineIdx);
        break;
    }
    case LineKind::Time: mark(MarkKind::Time); break;
    case LineKind::Panic: mark(MarkKind::Panic); break;
    case LineKind::Malformed: mark(MarkKind::Malformed); break;
    case LineKind::Event:
        if (lineClass.label == EventLabel::Rd) mark(MarkKind::Rd);
        if (lineClass.label == EventLabel::Kb) mark(MarkKind::Kb);
        if (lineClass.label == EventLabel::Ta) mark(MarkKind::Ta);
        break;
    default: break;
    }
}

void SignalChartBuilder::AppendPart(const SignalChart& part) {
    CheckRoomForLines(chart_.lineCount, part.lineCount);
    const int offset = chart_.lineCount;
    for (size_t ch = 0; ch < part.traces.size(); ++ch) {
        const std::vector<LevelChange>& more = part.traces[ch].changes;
        if (more.empty()) continue;
        // The part's first level may be no change after the lines here;
        // each change after it is one.
        std::vector<LevelChange>& changes = chart_.traces[ch].changes;
        const BitLevel held = changes.empty() ? BitLevel::Unknown : changes.back().level;
        const size_t first = held == more.front().level ? 1 : 0;
        const std::array<int, 3> base = changes.empty() ? std::array<int, 3>{} : changes.back().reached;
        // The counts of a dropped first change must come off all later ones. With base {3, 2, 0}
        // ending on High and a part of High {0, 1, 0}, Low {1, 1, 0}, the High is dropped and the
        // Low becomes {4, 2, 0}.
        const std::array<int, 3> skipped = first == 1 ? more.front().reached : std::array<int, 3>{};
        changes.reserve(changes.size() + more.size() - first);
        for (size_t idx = first; idx < more.size(); ++idx) {
            LevelChange change = more[idx];
            change.lineIdx += offset;
            for (size_t level = 0; level < change.reached.size(); ++level) {
                change.reached[level] += base[level] - skipped[level];
            }
            changes.push_back(change);
        }
    }
    for (size_t kind = 0; kind < part.marks.size(); ++kind) {
        // The offset puts these indexes after all present ones, which keeps the list ascending for
        // the searches.
        for (const int lineIdx : part.marks[kind]) chart_.marks[kind].push_back(offset + lineIdx);
    }
    chart_.lineCount += part.lineCount;
}

SignalChart SignalChartBuilder::Finish() {
    // The chart is moved out, so a builder is finished once and not used again.
    return std::move(chart_);
}

SignalChart ChartOfShownText(std::string_view text, size_t headerLines, const ShownLineCodec::BytesOf& bytesOf,
                             unsigned parts) {
    if (text.empty()) return {};
    SignalChartBuilder builder(headerLines);
    ReadInParts<SignalChart>(
        SplitAtLineEnds(text, headerLines, TextPartCount(text, parts)),
        [&](std::string_view piece) { AddShownLines(builder, piece, bytesOf); },
        [&bytesOf](std::string_view piece) {
            // Each later part fills its own builder; only the joining step touches the shared one.
            SignalChartBuilder later = SignalChartBuilder::ForLaterPart();
            AddShownLines(later, piece, bytesOf);
            return later.Finish();
        },
        [&](SignalChart&& part) { builder.AppendPart(part); });
    return builder.Finish();
}

std::string_view TimeMarkText(std::string_view line) {
    const std::string_view trimmed = TrimmedFront(line);
    // The shape is checked first, as substr(2, 8) throws on a text of fewer than two characters.
    // The result is a view, so the line's bytes must outlive it.
    if (!HasTimeLineShape(trimmed)) return {};
    return TrimmedFront(trimmed.substr(2, 8));
}

}  // namespace capdecode
