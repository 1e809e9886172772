#pragma once
// What the signal chart shows of a listing: the leftmost line, how many lines
// one pixel column of the plot spans, and the cursor. The widget paints from
// it and hands it the user's moves; positions are 0-based line indexes, plot
// columns count from the plot's left edge.

#include "app/line_walker.h"
#include "app/signal_chart.h"

#include <functional>
#include <span>
#include <vector>

namespace capdecode {

class ChartViewport {
public:
    // Zoomed in, a line is at most this wide.
    static constexpr double kMaxPixelsPerLine = 40;

    // A new chart of lines lines, or a plot of another width: a view that
    // shows all follows it, any other keeps its place as far as it can.
    void SetLineCount(int lines);
    void SetPlotWidth(int pixels);
    int LineCount() const { return lineCount_; }
    int PlotWidth() const { return plotWidth_; }

    double FirstLine() const { return firstLine_; }
    double LinesPerPixel() const { return linesPerPixel_; }
    // How many lines the plot spans (a fraction when zoomed in).
    double ShownLines() const { return plotWidth_ * linesPerPixel_; }
    // The first and last line shown, as the window numbers them.
    std::pair<LineNumber, LineNumber> ShownLineNumbers() const;

    void SetFirstLine(double line);  // clamped to the chart
    // By a share of the plot's width, positive to the right.
    void ScrollBy(double share);
    // factor > 1 zooms in, around plot column col; the view no longer follows.
    void ZoomBy(double factor, int col);
    void FitAll();
    // A drag that began when firstLine was shown, dx pixels to the right.
    void DragFrom(double firstLine, int dx);

    // The cursor, or -1; setting it scrolls it to the middle when it is not
    // shown whole. True when the view moved.
    int CursorLine() const { return cursorLine_; }
    bool SetCursorLine(int idx);

    // Lines [first, end) that plot column col covers; empty past the chart.
    LineRange ColumnLines(int col) const;
    // ColumnLines for every column of the plot, left to right.
    void ColumnRanges(std::vector<LineRange>& columns) const;
    // The line under plot column col, or -1.
    int LineAtColumn(int col) const;
    // The plot column where line idx begins (outside the plot when not shown).
    int ColumnOfLine(int idx) const;
    // Where the cursor's line is drawn: its middle when a line spans columns.
    int CursorColumn(int idx) const;

    // For a scroll bar: the largest first line and one page.
    int ScrollMaximum() const;
    int PageLines() const;

private:
    void Clamp();

    int lineCount_ = 0;
    int plotWidth_ = 1;
    double firstLine_ = 0;
    double linesPerPixel_ = 1;
    int cursorLine_ = -1;
    bool fitted_ = true;
};

// The tracks below the bits and the marks each shows.
enum class ChartTrack { Panic, Events, Malformed };
inline constexpr ChartTrack kChartTracks[] = {ChartTrack::Panic, ChartTrack::Events, ChartTrack::Malformed};
std::span<const MarkKind> TrackMarks(ChartTrack track);

// The line a hover over a column tells of, line being the one under the
// pointer: where a column spans many lines, the line of the row's own change
// or mark tells most.
int HoverLineOfTrace(const SignalTrace& trace, LineRange column, int line);
int HoverLineOfTrack(const SignalChart& chart, ChartTrack track, LineRange column, int line);

// A tick on the time axis: the column of a time line, and whether its label
// is drawn (right of the tick; a label that would overlap the one before or
// run past the plot's right edge is left out).
struct TimeTick {
    int col;
    int lineIdx;
    bool labelled;
};
// The ticks of the columns shown; labelWidth gives the width of a time
// line's label in pixels, or -1 when it has none.
std::vector<TimeTick> TimeTicks(const SignalChart& chart, const std::vector<LineRange>& columns,
                                const std::function<int(int lineIdx)>& labelWidth);
// The room a label leaves before and after it.
inline constexpr int kTimeLabelIndent = 2;
inline constexpr int kTimeLabelGap = 10;

}  // namespace capdecode
