/*
 * Converts between listing lines and plot columns by a first line and a scale in lines per pixel,
 * and picks the hover lines and time ticks to show. The methods that move or scale the view end in
 * Clamp, which keeps both values within the chart. While fitted_ is set, a new line count or width
 * fits the whole chart again; zooming and dragging clear it.
 */
#include "app/chart_viewport.h"

#include <algorithm>
#include <cmath>

namespace capdecode {

void ChartViewport::SetLineCount(int lines) {
    lineCount_ = std::max(0, lines);
    if (fitted_) {
        FitAll();
    } else {
        Clamp();
    }
}

void ChartViewport::SetPlotWidth(int pixels) {
    plotWidth_ = std::max(1, pixels);
    if (fitted_) {
        FitAll();
    } else {
        Clamp();
    }
}

void ChartViewport::Clamp() {
    // Zoomed out no further than the whole chart, in no further than
    // kMaxPixelsPerLine, whichever of the two a short chart asks for.
    const double fit = std::max(1, lineCount_) / static_cast<double>(plotWidth_);
    // With 8000 lines on 800 pixels the scale may run from 0.025 to 10. With 10 lines the fit is
    // 0.0125, finer than 1/40, so the limits swap roles and the whole chart can still fill the
    // plot. The scale comes first because ShownLines in the next step depends on it.
    linesPerPixel_ = std::clamp(linesPerPixel_, std::min(fit, 1 / kMaxPixelsPerLine), std::max(fit, 1 / kMaxPixelsPerLine));
    firstLine_ = std::clamp(firstLine_, 0.0, std::max(0.0, lineCount_ - ShownLines()));
}

std::pair<LineNumber, LineNumber> ChartViewport::ShownLineNumbers() const {
    // An empty chart shows its one empty line.
    const int first = std::min(static_cast<int>(firstLine_), std::max(lineCount_ - 1, 0));
    // The index after the last line is also that line's number counted from 1, so it is used
    // without conversion.
    const int end = std::min(lineCount_, static_cast<int>(firstLine_) + static_cast<int>(ShownLines()));
    return {LineNumber::OfIndex(static_cast<size_t>(first)), LineNumber(static_cast<uint64_t>(std::max(end, 1)))};
}

void ChartViewport::SetFirstLine(double line) {
    firstLine_ = line;
    Clamp();
}

void ChartViewport::ScrollBy(double share) {
    SetFirstLine(firstLine_ + share * ShownLines());
}

void ChartViewport::ZoomBy(double factor, int col) {
    const double offset = std::clamp(col, 0, plotWidth_);
    const double anchor = firstLine_ + offset * linesPerPixel_;
    linesPerPixel_ /= factor;
    Clamp();
    fitted_ = false;
    SetFirstLine(anchor - offset * linesPerPixel_);
}

void ChartViewport::FitAll() {
    linesPerPixel_ = std::max(1, lineCount_) / static_cast<double>(plotWidth_);
    fitted_ = true;
    SetFirstLine(0);
}

void ChartViewport::DragFrom(double firstLine, int dx) {
    fitted_ = false;
    // Counts from the line shown when the drag began, not from the current one, so repeated moves
    // do not add up and a drag to the right shows earlier lines.
    SetFirstLine(firstLine - dx * linesPerPixel_);
}

bool ChartViewport::SetCursorLine(int idx) {
    cursorLine_ = idx;
    // A line cut off at either edge does not count as shown.
    if (idx >= firstLine_ && idx + 1 <= firstLine_ + ShownLines()) return false;
    SetFirstLine(idx - ShownLines() / 2);
    return true;
}

LineRange ChartViewport::ColumnLines(int col) const {
    const double from = firstLine_ + col * linesPerPixel_;
    const int first = static_cast<int>(std::floor(from));
    const int end = std::max(first + 1, static_cast<int>(std::ceil(from + linesPerPixel_)));
    return {first, std::min(end, lineCount_)};
}

void ChartViewport::ColumnRanges(std::vector<LineRange>& columns) const {
    columns.clear();
    for (int col = 0; col < plotWidth_; ++col) columns.push_back(ColumnLines(col));
}

int ChartViewport::LineAtColumn(int col) const {
    if (col < 0) return -1;
    const int line = static_cast<int>(std::floor(firstLine_ + col * linesPerPixel_));
    return line >= 0 && line < lineCount_ ? line : -1;
}

int ChartViewport::ColumnOfLine(int idx) const {
    return static_cast<int>(std::lround((idx - firstLine_) / linesPerPixel_));
}

int ChartViewport::CursorColumn(int idx) const {
    const int begin = ColumnOfLine(idx);
    return linesPerPixel_ < 1 ? (begin + ColumnOfLine(idx + 1)) / 2 : begin;
}

int ChartViewport::ScrollMaximum() const {
    return std::max(0, lineCount_ - static_cast<int>(ShownLines()));
}

int ChartViewport::PageLines() const {
    // At least 1, so a page still moves when less than a whole line is shown.
    return std::max(1, static_cast<int>(ShownLines()));
}

std::span<const MarkKind> TrackMarks(ChartTrack track) {
    static constexpr MarkKind kPanic[] = {MarkKind::Panic};
    static constexpr MarkKind kEvents[] = {MarkKind::Rd, MarkKind::Kb, MarkKind::Ta};
    static constexpr MarkKind kMalformed[] = {MarkKind::Malformed};
    switch (track) {
    case ChartTrack::Panic: return kPanic;
    case ChartTrack::Events: return kEvents;
    case ChartTrack::Malformed: break;
    }
    return kMalformed;
}

int HoverLineOfTrace(const SignalTrace& trace, LineRange column, int line) {
    const auto found = std::lower_bound(trace.changes.begin(), trace.changes.end(), column.first,
                                        [](const LevelChange& c, int idx) { return c.lineIdx < idx; });
    return found != trace.changes.end() && found->lineIdx < column.second ? found->lineIdx : line;
}

int HoverLineOfTrack(const SignalChart& chart, ChartTrack track, LineRange column, int line) {
    int best = -1;
    for (MarkKind kind : TrackMarks(track)) {
        const int idx = chart.FirstMarkIn(kind, column.first, column.second);
        // The kinds are searched one by one, so the smallest index is kept to get the first mark
        // of any of them.
        if (idx >= 0 && (best < 0 || idx < best)) best = idx;
    }
    return best >= 0 ? best : line;
}

std::vector<TimeTick> TimeTicks(const SignalChart& chart, const std::vector<LineRange>& columns,
                                const std::function<int(int lineIdx)>& labelWidth) {
    std::vector<int> firsts;
    chart.FirstMarksInRanges(MarkKind::Time, columns, firsts);
    const int plotWidth = static_cast<int>(columns.size());
    std::vector<TimeTick> ticks;
    int freeCol = 0;
    int previous = -1;
    for (int col = 0; col < static_cast<int>(firsts.size()); ++col) {
        const int idx = firsts[static_cast<size_t>(col)];
        if (idx < 0 || idx == previous) continue;  // zoomed in, a line spans many columns
        previous = idx;
        TimeTick tick{col, idx, false};
        // A tick left of freeCol is kept without a label. In a wide plot, a label of width 50 at
        // column 0 sets freeCol to 60, so a tick at column 40 stays bare. A label that is left out
        // reserves no room, and the next tick may still get one.
        if (col >= freeCol) {
            const int width = labelWidth(idx);
            tick.labelled = width >= 0 && col + kTimeLabelIndent + width <= plotWidth;
            if (tick.labelled) freeCol = col + width + kTimeLabelGap;
        }
        ticks.push_back(tick);
    }
    return ticks;
}

}  // namespace capdecode
