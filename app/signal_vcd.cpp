#include "app/signal_vcd.h"

#include "annotate/drive_annotation.h"
#include "app/port_bit_names.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace capdecode {
namespace {

// The two pulse wires follow the 24 channels, so channel numbers serve as wire numbers without
// translation.
constexpr int kTimeWire = kChannelCount;
constexpr int kPanicWire = kChannelCount + 1;
// The fill level at which the buffer is passed on. The allocation adds kLineBytes on top, as Put
// and AtTime write without a bounds check and rely on an earlier Room.
constexpr size_t kPieceBytes = 1 << 16;
// Room for what one line adds: each wire's change and a timestamp.
constexpr size_t kLineBytes = (kChannelCount + 4) * 3 + 2 * 24;

// Letters as identifiers: none can be read as a value.
char Code(int wire) {
    // Wires 0 to 25 give 'A' to 'Z', channel 0 being 'A', the time wire 'Y' and the panic wire
    // 'Z'. The range is used up: one more wire would leave the letters.
    return static_cast<char>('A' + wire);
}

// The known mask is tested first, so an unknown channel reads "x" whatever its high bit holds.
char LevelChar(ChannelLevels levels, int channel) {
    const uint32_t bit = 1u << channel;
    return (levels.known & bit) == 0 ? 'x' : (levels.high & bit) != 0 ? '1' : '0';
}

// The eight channels of a port as a mask: 0xFF for A1, 0xFF00 for B2, 0xFF0000 for C3.
uint32_t PortChannels(PortId port) {
    return 0xFFu << ChannelIndex(port, 0);
}

}  // namespace

// The declarations go through Append like the rest, so the sink is not called yet while they fit
// the buffer.
SignalVcdWriter::SignalVcdWriter(Sink sink) : sink_(std::move(sink)), buffer_(new char[kPieceBytes + kLineBytes]) {
    std::string head =
        "$comment capdecode signal chart: listing line n (from 0) at time 2n $end\n"
        "$timescale 1 us $end\n"
        "$scope module capdecode $end\n";
    for (int channel = 0; channel < kChannelCount; ++channel) {
        head += "$var wire 1 ";
        head += Code(channel);
        head += ' ';
        head += PortBitWireName(ChannelPort(channel), ChannelBit(channel));
        head += " $end\n";
    }
    head += std::string("$var wire 1 ") + Code(kTimeWire) + " Zeit $end\n";
    head += std::string("$var wire 1 ") + Code(kPanicWire) + " PANIC $end\n";
    head += "$upscope $end\n$enddefinitions $end\n";
    Append(head);
}

// For text of any length, unlike Put. What is buffered goes out first, so a text too long for the
// buffer can be given to the sink directly and the order still holds.
void SignalVcdWriter::Append(std::string_view text) {
    if (used_ + text.size() > kPieceBytes) Flush();
    if (text.size() > kPieceBytes) {
        sink_(text);
        return;
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
}

// The sink gets a view into the buffer, which is overwritten afterwards, so it has to use or copy
// the bytes during the call.
void SignalVcdWriter::Flush() {
    if (used_ == 0) return;
    sink_(std::string_view(buffer_.get(), used_));
    used_ = 0;
}

// Called once before a group of Put and AtTime calls. Flushing here, and not in Put, keeps the
// check out of the loop over the bits.
void SignalVcdWriter::Room(size_t bytes) {
    if (used_ + bytes > kPieceBytes) Flush();
}

void SignalVcdWriter::Put(char value, int wire) {
    char* at = buffer_.get() + used_;
    at[0] = value;
    at[1] = Code(wire);
    at[2] = '\n';
    used_ += 3;
}

// Writes a timestamp unless that time is already current, so callers may ask before each change.
// time_ starts at 0, matching the "#0" that the dump writes itself. Times must not decrease.
void SignalVcdWriter::AtTime(int64_t time) {
    if (time == time_) return;
    time_ = time;
    // Two digits at a time from the end: a VCD holds a timestamp for most lines.
    static constexpr char kPairs[] =
        "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
        "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
    char digits[24];
    char* first = digits + sizeof digits;
    auto value = static_cast<uint64_t>(time);
    // Digits are filled from the right: 1205 puts "05" at the end, leaves 12, and the step after
    // the loop puts "12" before it. The 24 bytes suffice, as a 64-bit number has at most 20
    // digits.
    while (value >= 100) {
        first -= 2;
        std::memcpy(first, kPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    // One or two leading digits remain. A single one is written alone, since the pair table would
    // give it a leading zero: 205 ends as "2" and "05", not "0205".
    if (value >= 10) {
        first -= 2;
        std::memcpy(first, kPairs + 2 * value, 2);
    } else {
        *--first = static_cast<char>('0' + value);
    }
    char* at = buffer_.get() + used_;
    *at++ = '#';
    const size_t count = static_cast<size_t>(digits + sizeof digits - first);
    std::memcpy(at, first, count);
    at[count] = '\n';
    used_ += count + 2;
}

void SignalVcdWriter::DumpInitialValues() {
    // What line 0 sets is the value at time 0: it goes into the dump of initial values.
    Append("#0\n$dumpvars\n");
    Room(kLineBytes);
    for (int channel = 0; channel < kChannelCount; ++channel) Put(LevelChar(line0Levels_, channel), channel);
    Put(line0Time_ ? '1' : '0', kTimeWire);
    Put(line0Panic_ ? '1' : '0', kPanicWire);
    Append("$end\n");
    levels_ = line0Levels_;
    if (line0Time_ || line0Panic_) {
        pulsesAt_ = 0;
        timePulse_ = line0Time_;
        panicPulse_ = line0Panic_;
    }
    dumped_ = true;
}

inline void SignalVcdWriter::FallPulses() {
    // A pulse falls one unit after it rose, before the next line's changes.
    if (pulsesAt_ < 0) return;
    AtTime(2 * int64_t{pulsesAt_} + 1);
    if (timePulse_) Put('0', kTimeWire);
    if (panicPulse_) Put('0', kPanicWire);
    pulsesAt_ = -1;
}

void SignalVcdWriter::Line(int lineIdx, ChannelLevels levels, bool timeMark, bool panicMark) {
    if (!dumped_) {
        if (lineIdx == 0) {
            line0Levels_ = levels;
            line0Time_ = timeMark;
            line0Panic_ = panicMark;
            return;
        }
        DumpInitialValues();
    }
    // Covers the worst case of this call: two falls, 24 bits and two rises at three bytes each,
    // with two timestamps.
    Room(kLineBytes);
    FallPulses();
    // Widened before doubling, since twice a large line index would overflow an int.
    const int64_t at = 2 * int64_t{lineIdx};
    // A channel is written when its known or its high bit differs. Clearing the lowest set bit per
    // round visits just the changed channels: 0b1010 gives channel 1, then 3. Callers keep high
    // within known, otherwise an unknown bit could be written as "x" twice.
    for (uint32_t changed = (levels.known ^ levels_.known) | (levels.high ^ levels_.high); changed != 0;
         changed &= changed - 1) {
        // Inside the loop so that a line without changes leaves no empty timestamp; from the
        // second round on the call does nothing.
        AtTime(at);
        const int channel = std::countr_zero(changed);
        Put(LevelChar(levels, channel), channel);
    }
    levels_ = levels;
    if (timeMark || panicMark) {
        AtTime(at);
        if (timeMark) Put('1', kTimeWire);
        if (panicMark) Put('1', kPanicWire);
        pulsesAt_ = lineIdx;
        timePulse_ = timeMark;
        panicPulse_ = panicMark;
    }
}

// Also valid when no line was reported: the dump is then made here. Pending pulses fall first, as
// their time lies before the closing one; 10 lines close at time 20.
void SignalVcdWriter::Finish(int lineCount) {
    if (!dumped_) DumpInitialValues();
    Room(kLineBytes);
    FallPulses();
    // Readers drop changes after the last timestamp; this one closes the last line.
    const int64_t end = 2 * int64_t{lineCount};
    if (end > time_) AtTime(end);
    Flush();
}

SignalVcdLines::SignalVcdLines(size_t headerLines, SignalVcdWriter::Sink sink)
    : headerLines_(headerLines), writer_(std::move(sink)) {}

void SignalVcdLines::AddLine(std::string_view line) {
    if (InHeader()) return;
    const LineClass lineClass = ClassifyBodyLineKind(line);
    switch (lineClass.kind) {
    case LineKind::Port: {
        // Read as the drive annotation reads it, as the chart does: a port
        // line without a bit text leaves the bits as they were, a short one
        // the missing bits unknown.
        const auto bits = PortBitText(line, PortTag(lineClass.port));
        if (!bits) break;
        const uint32_t port = PortChannels(lineClass.port);
        // Both masks are cleared for this port before the bits are set, which makes missing or
        // unreadable bits unknown and leaves the other two ports alone.
        levels_.known &= ~port;
        levels_.high &= ~port;
        for (int bit = 0; bit < 8; ++bit) {
            // The text has bit 7 first. "101" sets bit 7 to 1, bit 6 to 0 and bit 5 to 1, while
            // bits 4 to 0 have no character and stay unknown.
            const size_t charIdx = static_cast<size_t>(7 - bit);
            const BitLevel level = charIdx < bits->size() ? BitLevelOf((*bits)[charIdx]) : BitLevel::Unknown;
            const uint32_t channel = 1u << ChannelIndex(lineClass.port, bit);
            if (level != BitLevel::Unknown) levels_.known |= channel;
            if (level == BitLevel::High) levels_.high |= channel;
        }
        writer_.Line(lineIdx_, levels_, false, false);
        break;
    }
    case LineKind::Time: writer_.Line(lineIdx_, levels_, true, false); break;
    case LineKind::Panic: writer_.Line(lineIdx_, levels_, false, true); break;
    default: break;
    }
}

// Makes the port's eight bits known at once. For B2 and 0xA5 the shift is 8, so bits 8 to 15 of
// high become 0xA5 and the rest is kept.
void SignalVcdLines::AddPortLine(PortId port, uint8_t value) {
    if (InHeader()) return;
    const int shift = ChannelIndex(port, 0);
    levels_.known |= 0xFFu << shift;
    levels_.high = (levels_.high & ~(0xFFu << shift)) | (uint32_t{value} << shift);
    writer_.Line(lineIdx_, levels_, false, false);
}

void SignalVcdLines::AddTimeLine() {
    if (!InHeader()) writer_.Line(lineIdx_, levels_, true, false);
}

void SignalVcdLines::AddPanicLine() {
    if (!InHeader()) writer_.Line(lineIdx_, levels_, false, true);
}

// Just counts, in the header too. Leaving the call out would shift the times of the lines that
// follow.
void SignalVcdLines::AddOtherLine() {
    ++lineIdx_;
}

// The index of the last line plus one is the number of lines, 0 if none was added.
void SignalVcdLines::Finish() {
    writer_.Finish(lineIdx_ + 1);
}

// A merge of up to 26 ascending lists: each round finds the smallest line not yet consumed,
// applies what the lists hold for it and passes the resulting state to the writer. Lines on which
// nothing happens are skipped.
void WriteSignalVcd(const SignalChart& chart, const std::function<void(std::string_view)>& sink) {
    SignalVcdWriter writer(sink);
    // The chart's changes and marks replayed line by line, in the order of their lines.
    std::array<size_t, kChannelCount> next{};
    size_t nextTime = 0;
    size_t nextPanic = 0;
    const std::vector<int>& times = chart.Marks(MarkKind::Time);
    const std::vector<int>& panics = chart.Marks(MarkKind::Panic);
    ChannelLevels levels;
    for (;;) {
        // INT_MAX stands for "nothing left"; it survives the search when the lists are used up,
        // which ends the loop.
        int line = INT_MAX;
        for (int channel = 0; channel < kChannelCount; ++channel) {
            const auto& changes = chart.traces[static_cast<size_t>(channel)].changes;
            if (next[static_cast<size_t>(channel)] < changes.size()) {
                line = std::min(line, changes[next[static_cast<size_t>(channel)]].lineIdx);
            }
        }
        if (nextTime < times.size()) line = std::min(line, times[nextTime]);
        if (nextPanic < panics.size()) line = std::min(line, panics[nextPanic]);
        if (line == INT_MAX) break;
        for (int channel = 0; channel < kChannelCount; ++channel) {
            const auto& changes = chart.traces[static_cast<size_t>(channel)].changes;
            // A reference, so that taking the change below advances this channel's position in
            // next.
            size_t& at = next[static_cast<size_t>(channel)];
            if (at >= changes.size() || changes[at].lineIdx != line) continue;
            const BitLevel level = changes[at++].level;
            const uint32_t bit = 1u << channel;
            // An unknown level clears the bit in both masks, which keeps high within known as the
            // writer's comparison expects.
            levels.known = level == BitLevel::Unknown ? levels.known & ~bit : levels.known | bit;
            levels.high = level == BitLevel::High ? levels.high | bit : levels.high & ~bit;
        }
        const bool timeMark = nextTime < times.size() && times[nextTime] == line;
        const bool panicMark = nextPanic < panics.size() && panics[nextPanic] == line;
        // The flags add 0 or 1, moving past a mark only when it was on this line.
        nextTime += timeMark;
        nextPanic += panicMark;
        writer.Line(line, levels, timeMark, panicMark);
    }
    // The chart's own count, not the last line with a change, so quiet lines at the end still
    // extend the dump.
    writer.Finish(chart.lineCount);
}

std::string SignalVcd(const SignalChart& chart) {
    std::string vcd;
    WriteSignalVcd(chart, [&](std::string_view bytes) { vcd += bytes; });
    return vcd;
}

}  // namespace capdecode
