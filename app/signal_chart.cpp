#include "app/signal_chart.h"

#include "annotate/drive_annotation.h"
#include "app/port_bit_names.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <stdexcept>

namespace capdecode {
namespace {

constexpr std::array kChartPorts{PortId::A1, PortId::B2, PortId::C3};

BitLevel LevelOf(char c) {
    if (c == '0') return BitLevel::Low;
    if (c == '1') return BitLevel::High;
    return BitLevel::Unknown;
}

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
    while (hi < items.size() && lineOf(items[hi]) < key) {
        lo = hi + 1;
        hi = from + step;
        step *= 2;
    }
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

}  // namespace

int ChannelIndex(PortId port, int bit) {
    const int portIdx = port == PortId::A1 ? 0 : port == PortId::B2 ? 1 : 2;
    return portIdx * 8 + bit;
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
    const std::array<int, 3> before =
        begin == changes.begin() ? std::array<int, 3>{} : std::prev(begin)->reached;
    const std::array<int, 3>& through = std::prev(end)->reached;
    for (unsigned level = 0; level < 3; ++level) {
        if (through[level] > before[level]) mask |= 1u << level;
    }
    return mask;
}

void SignalTrace::LevelsInRanges(const std::vector<LineRange>& ranges, std::vector<unsigned>& masks) const {
    masks.assign(ranges.size(), 0);
    size_t begin = 0;  // the first change after the range's first line
    for (size_t i = 0; i < ranges.size(); ++i) {
        const auto [firstIdx, endIdx] = ranges[i];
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
    const BitLevel held = changes.empty() ? BitLevel::Unknown : changes.back().level;
    if (level == held) return;
    LevelChange change{lineIdx, level, changes.empty() ? std::array<int, 3>{} : changes.back().reached};
    ++change.reached[static_cast<size_t>(level)];
    changes.push_back(change);
}

void SignalChartBuilder::AddLine(std::string_view line) {
    // Line indexes are int, as the view's are; a VCD of a longer listing
    // would wrap round.
    if (chart_.lineCount == std::numeric_limits<int>::max()) {
        throw std::runtime_error("Signaldiagramm: die Liste hat mehr als 2147483647 Zeilen");
    }
    const int lineIdx = chart_.lineCount++;
    if (static_cast<size_t>(lineIdx) < headerLines_) return;
    const LineClass lineClass = ClassifyBodyLine(line);
    auto mark = [&](MarkKind kind) { chart_.marks[static_cast<size_t>(kind)].push_back(lineIdx); };
    switch (lineClass.kind) {
    case LineKind::Port: {
        // Read as the drive annotation reads it: a port line without a bit
        // text leaves the bits as they were; a short one leaves the missing
        // bits unknown.
        const auto bits = PortBitText(line, PortTag(lineClass.port));
        if (!bits) break;
        for (int bit = 0; bit < 8; ++bit) {
            const size_t charIdx = static_cast<size_t>(7 - bit);
            const BitLevel level = charIdx < bits->size() ? LevelOf((*bits)[charIdx]) : BitLevel::Unknown;
            SetLevel(ChannelIndex(lineClass.port, bit), level, lineIdx);
        }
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

SignalChart SignalChartBuilder::Finish() {
    return std::move(chart_);
}

SignalChart BuildSignalChart(const std::vector<std::string>& lines) {
    SignalChartBuilder builder(HeaderLineCount([&](size_t idx) { return lines[idx]; }, lines.size()));
    for (const std::string& line : lines) builder.AddLine(line);
    return builder.Finish();
}

std::string_view TimeMarkText(std::string_view line) {
    const std::string_view trimmed = TrimmedFront(line);
    if (!HasTimeLineShape(trimmed)) return {};
    return TrimmedFront(trimmed.substr(2, 8));
}

void WriteSignalVcd(const SignalChart& chart, const std::function<void(std::string_view)>& sink) {
    constexpr int kTimeWire = kChannelCount;
    constexpr int kPanicWire = kChannelCount + 1;
    constexpr int kWires = kChannelCount + 2;
    // Letters as identifiers: none can be read as a value.
    auto code = [](int wire) { return static_cast<char>('A' + wire); };
    auto levelChar = [](BitLevel level) { return level == BitLevel::Low ? '0' : level == BitLevel::High ? '1' : 'x'; };

    std::string out =
        "$comment capdecode signal chart: listing line n (from 0) at time 2n $end\n"
        "$timescale 1 us $end\n"
        "$scope module capdecode $end\n";
    for (int channel = 0; channel < kChannelCount; ++channel) {
        out += "$var wire 1 ";
        out += code(channel);
        out += ' ';
        out += PortBitWireName(ChannelPort(channel), ChannelBit(channel));
        out += " $end\n";
    }
    out += std::string("$var wire 1 ") + code(kTimeWire) + " Zeit $end\n";
    out += std::string("$var wire 1 ") + code(kPanicWire) + " PANIC $end\n";
    out += "$upscope $end\n$enddefinitions $end\n";

    // Each wire's changes in time order, one after the other: a bit's level
    // changes, a pulse's rise at 2n and fall at 2n + 1.
    struct Wire {
        const std::vector<LevelChange>* changes = nullptr;
        const std::vector<int>* pulses = nullptr;
        size_t next = 0;  // for pulses: two steps per mark
        bool Done() const { return next >= (changes ? changes->size() : 2 * pulses->size()); }
        int64_t Time() const {
            return changes ? 2 * int64_t{(*changes)[next].lineIdx} : 2 * int64_t{(*pulses)[next / 2]} + int64_t(next % 2);
        }
    };
    std::array<Wire, kWires> wires;
    for (int channel = 0; channel < kChannelCount; ++channel) {
        wires[static_cast<size_t>(channel)].changes = &chart.traces[static_cast<size_t>(channel)].changes;
    }
    wires[kTimeWire].pulses = &chart.Marks(MarkKind::Time);
    wires[kPanicWire].pulses = &chart.Marks(MarkKind::Panic);
    auto value = [&](const Wire& wire) {
        return wire.changes ? levelChar((*wire.changes)[wire.next].level) : wire.next % 2 == 0 ? '1' : '0';
    };

    // The values at time 0 go into the dump of initial values.
    out += "#0\n$dumpvars\n";
    for (int w = 0; w < kWires; ++w) {
        Wire& wire = wires[static_cast<size_t>(w)];
        char initial = wire.changes ? 'x' : '0';
        while (!wire.Done() && wire.Time() == 0) {
            initial = value(wire);
            ++wire.next;
        }
        out += initial;
        out += code(w);
        out += '\n';
    }
    out += "$end\n";

    // Merged by time, wires in their order within a time.
    using Next = std::pair<int64_t, int>;
    std::priority_queue<Next, std::vector<Next>, std::greater<>> queue;
    for (int w = 0; w < kWires; ++w) {
        if (!wires[static_cast<size_t>(w)].Done()) queue.emplace(wires[static_cast<size_t>(w)].Time(), w);
    }
    int64_t time = 0;
    while (!queue.empty()) {
        const auto [at, w] = queue.top();
        queue.pop();
        Wire& wire = wires[static_cast<size_t>(w)];
        if (at != time) {
            time = at;
            out += '#';
            out += std::to_string(time);
            out += '\n';
        }
        out += value(wire);
        out += code(w);
        out += '\n';
        ++wire.next;
        if (!wire.Done()) queue.emplace(wire.Time(), w);
        if (out.size() >= 1 << 16) {
            sink(out);
            out.clear();
        }
    }
    // Readers drop changes after the last timestamp; this one closes the last line.
    const int64_t end = 2 * int64_t{chart.lineCount};
    if (end > time) {
        out += '#';
        out += std::to_string(end);
        out += '\n';
    }
    sink(out);
}

std::string SignalVcd(const SignalChart& chart) {
    std::string vcd;
    WriteSignalVcd(chart, [&](std::string_view bytes) { vcd += bytes; });
    return vcd;
}

}  // namespace capdecode
