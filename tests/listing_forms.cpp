/*
 * Runs the program's single-line pieces over whole lists for the tests. The drive walk carries
 * port bits from line to line and hands them on through two globals, so lines must pass in order
 * and one call affects the next.
 */
#include "tests/listing_forms.h"

#include "annotate/drive_annotation.h"
#include "annotate/listing_layout.h"
#include "annotate/text_tools.h"
#include "app/line_classifier.h"

namespace capdecode::test {

void AnnotateDrive(std::vector<std::string>& lines, const std::string& driveLegend) {
    DriveWalk walk(driveLegend, LastB2Bits, LastA1Bits);
    // The stamp lines go in before the loop, so the index given to AnnotateLine counts them and
    // they pass through the walk as well.
    lines.insert(lines.begin(), walk.StampLines().begin(), walk.StampLines().end());
    for (size_t idx = 0; idx < lines.size(); ++idx) walk.AnnotateLine(lines[idx], idx);
    LastB2Bits = walk.B2Bits();
    LastA1Bits = walk.A1Bits();
}

size_t AnnotateDoors(std::vector<std::string>& lines) {
    size_t changed = 0;
    for (std::string& line : lines) changed += AppendDoorStates(line) ? 1 : 0;
    return changed;
}

SignalChart BuildSignalChart(const std::vector<std::string>& lines) {
    SignalChartBuilder builder(HeaderLineCount([&](size_t idx) { return lines[idx]; }, lines.size()));
    for (const std::string& line : lines) builder.AddLine(line);
    return builder.Finish();
}

std::string DecodeCaptureLine(std::string_view line, DecodeRunState& run) {
    std::string out;
    AppendDecodedLine(line, out, run);
    return out;
}

std::string DecodeCaptureLine(std::string_view line) {
    DecodeRunState run;
    return DecodeCaptureLine(line, run);
}

}  // namespace capdecode::test
