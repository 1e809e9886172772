// The annotation tools on arbitrary listing lines, then the signal chart of
// what they made of them.
#include "annotate/drive_annotation.h"
#include "annotate/text_tools.h"
#include "app/line_walker.h"
#include "app/signal_chart.h"
#include "app/signal_vcd.h"
#include "env/environment.h"
#include "tests/listing_forms.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace capdecode;
    using namespace capdecode::test;
    if (size < 1) return 0;
    SettingsFileFound = (data[0] & 1) != 0;
    const int blanks = static_cast<int>(data[0] >> 1) - 32;
    // Split as the view splits, so that its text holds no CR either.
    std::vector<std::string> lines;
    for (LineWalker walk(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)); walk.Next();) {
        lines.emplace_back(walk.Line());
    }
    const std::string search = lines.front().substr(0, 8);

    AnnotateDrive(lines, "leer");
    AnnotateDoors(lines);
    for (std::string& shifted : lines) ShiftLine(shifted, search, blanks);

    // A redraw's column-wise answers must match the one-range answers.
    const SignalChart chart = BuildSignalChart(lines);
    const int step = 1 + data[0] % 5;
    std::vector<LineRange> ranges;
    for (int first = 0; first <= chart.lineCount; first += step) ranges.emplace_back(first, first + step + data[0] % 3);
    std::vector<unsigned> masks;
    std::vector<int> marks;
    for (const SignalTrace& trace : chart.traces) {
        trace.LevelsInRanges(ranges, masks);
        for (size_t i = 0; i < ranges.size(); ++i) {
            if (masks[i] != trace.LevelsIn(ranges[i].first, ranges[i].second)) __builtin_trap();
        }
    }
    // Built in parts side by side, it must be the same chart.
    std::string text;
    for (const std::string& each : lines) text += each + '\n';
    text.pop_back();
    const auto asIs = [](std::string_view shown, std::string&) { return shown; };
    const size_t headerLines = HeaderLineCount([&](size_t idx) { return lines[idx]; }, lines.size());
    const unsigned parts = 1 + (size > 1 ? data[1] % 4 : 0);
    if (!(ChartOfShownText(text, headerLines, asIs, parts) == chart)) __builtin_trap();

    chart.FirstMarksInRanges(MarkKind::Time, ranges, marks);
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (marks[i] != chart.FirstMarkIn(MarkKind::Time, ranges[i].first, ranges[i].second)) __builtin_trap();
    }
    SignalVcd(chart);
    return 0;
}
