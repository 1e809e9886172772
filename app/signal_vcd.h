#pragma once
// The signal chart as a value change dump (IEEE 1364), written line by line
// as a listing's lines come, so that a VCD of any length needs no more
// memory than one line: two time units per line (line idx at time 2 * idx,
// so that marks on neighbouring lines stay separate pulses), the 24 bits as
// wires named by PortBitWireName, unknown as "x", time lines and panic lines
// as the pulse wires "Zeit" and "PANIC", a final timestamp after the last
// change.

#include "app/signal_chart.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace capdecode {

// The 24 bits' levels as two masks, bit n for channel n: known ones, and of
// those the high ones.
struct ChannelLevels {
    uint32_t known = 0;
    uint32_t high = 0;

    bool operator==(const ChannelLevels&) const = default;
};

class SignalVcdWriter {
public:
    using Sink = std::function<void(std::string_view)>;
    explicit SignalVcdWriter(Sink sink);

    // The levels after line lineIdx and its pulses; lines ascending, a line
    // with nothing new may be left out. A bit's first known level is its
    // first change; one that goes back to unknown is one.
    void Line(int lineIdx, ChannelLevels levels, bool timeMark, bool panicMark);
    // Closes the dump after lineCount lines; gives the sink what is left.
    void Finish(int lineCount);

private:
    void Put(char value, int wire);
    void AtTime(int64_t time);
    void Room(size_t bytes);
    void Flush();
    void DumpInitialValues();
    void FallPulses();
    void Append(std::string_view text);

    Sink sink_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    ChannelLevels levels_;
    bool dumped_ = false;  // the initial values are out
    ChannelLevels line0Levels_;
    bool line0Time_ = false;
    bool line0Panic_ = false;
    int64_t time_ = 0;
    int pulsesAt_ = -1;  // the line whose pulses still fall
    bool timePulse_ = false;
    bool panicPulse_ = false;
};

// Follows a listing's lines as a chart does (SignalChartBuilder) and writes
// them to a VCD: the lines of the header (headerLines, as HeaderLineCount
// gives it) carry nothing.
class SignalVcdLines {
public:
    SignalVcdLines(size_t headerLines, SignalVcdWriter::Sink sink);
    // The next line, as the chart reads it.
    void AddLine(std::string_view line);
    // The next line, known without reading it as a port line of port with
    // the eight bits of value, a time line or a panic line.
    void AddPortLine(PortId port, uint8_t value);
    void AddTimeLine();
    void AddPanicLine();
    // The next line, which carries nothing.
    void AddOtherLine();
    void Finish();

private:
    bool InHeader() { return static_cast<size_t>(++lineIdx_) < headerLines_; }

    size_t headerLines_;
    SignalVcdWriter writer_;
    int lineIdx_ = -1;
    ChannelLevels levels_;
};

// The chart as a VCD, in pieces for a file: sink receives them in order.
void WriteSignalVcd(const SignalChart& chart, const std::function<void(std::string_view)>& sink);
std::string SignalVcd(const SignalChart& chart);

}  // namespace capdecode
