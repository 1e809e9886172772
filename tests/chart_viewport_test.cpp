/*
 * Checks the arithmetic between chart lines and plot columns: scale, first line, clamping, the
 * cursor and the range of lines behind each column. Viewport makes a view that shows the whole
 * chart, which the tests then zoom, drag or scroll. The last two tests build small charts with
 * SignalChartBuilder to check what the pointer finds and where time labels go. Line indexes count
 * from 0, but ShownLineNumbers counts from 1.
 */
#include "app/chart_viewport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace capdecode {
namespace {

ChartViewport Viewport(int lines, int width) {
    ChartViewport viewport;
    viewport.SetPlotWidth(width);
    viewport.SetLineCount(lines);
    return viewport;
}

TEST(ChartViewport, ShowsAllUntilZoomedAndFollowsResizesOnlyThen) {
    ChartViewport viewport = Viewport(10000, 500);
    // 10000 lines on 500 columns.
    EXPECT_DOUBLE_EQ(viewport.LinesPerPixel(), 20);
    EXPECT_EQ(viewport.ShownLineNumbers(), std::make_pair(LineNumber(1), LineNumber(10000)));
    viewport.SetPlotWidth(1000);
    EXPECT_DOUBLE_EQ(viewport.LinesPerPixel(), 10) << "a fitted view follows a resize";

    // From 10 lines a column, a zoom by 4 leads to the 2.5 that must survive the resize below.
    viewport.ZoomBy(4, 500);
    const double first = viewport.FirstLine();
    viewport.SetPlotWidth(800);
    EXPECT_DOUBLE_EQ(viewport.LinesPerPixel(), 2.5) << "a zoomed view keeps its scale";
    EXPECT_DOUBLE_EQ(viewport.FirstLine(), first);
    viewport.SetLineCount(20000);
    EXPECT_DOUBLE_EQ(viewport.FirstLine(), first) << "and its place in a new chart";
    viewport.FitAll();
    // The fit uses the newest count and width: 20000 lines on 800 columns.
    EXPECT_DOUBLE_EQ(viewport.LinesPerPixel(), 25);
}

TEST(ChartViewport, ZoomKeepsTheLineUnderItsColumnAndStaysInBounds) {
    ChartViewport viewport = Viewport(10000, 1000);
    const int line = viewport.LineAtColumn(250);
    viewport.ZoomBy(8, 250);
    EXPECT_EQ(viewport.LineAtColumn(250), line);

    viewport.ZoomBy(1000, 0);
    EXPECT_DOUBLE_EQ(viewport.LinesPerPixel(), 1 / ChartViewport::kMaxPixelsPerLine) << "in no further";
    viewport.ZoomBy(1e-6, 0);
    EXPECT_DOUBLE_EQ(viewport.LinesPerPixel(), 10) << "out no further than the whole chart";
    EXPECT_EQ(viewport.FirstLine(), 0);

    // A fitted chart may draw its lines wider than kMaxPixelsPerLine, here 333 columns each. Once
    // the user zooms, that limit holds even on the way out.
    ChartViewport few = Viewport(3, 1000);
    EXPECT_DOUBLE_EQ(few.LinesPerPixel(), 3 / 1000.0) << "a short chart fills the plot";
    few.ZoomBy(0.01, 0);
    EXPECT_DOUBLE_EQ(few.LinesPerPixel(), 1 / ChartViewport::kMaxPixelsPerLine) << "and out to a line's widest";
}

TEST(ChartViewport, FirstLineAndDragsAreClampedToTheChart) {
    ChartViewport viewport = Viewport(1000, 100);
    viewport.ZoomBy(10, 0);  // 100 lines shown
    const struct {
        // The largest first line is 1000 - 100 = 900, where the last page is full; 901 and beyond
        // fall back to it.
        double wanted;
        double first;
    } cases[] = {{-5, 0}, {0, 0}, {450.5, 450.5}, {900, 900}, {901, 900}, {1e9, 900}};
    for (const auto& c : cases) {
        viewport.SetFirstLine(c.wanted);
        EXPECT_DOUBLE_EQ(viewport.FirstLine(), c.first) << c.wanted;
    }
    viewport.DragFrom(500, 30);
    EXPECT_DOUBLE_EQ(viewport.FirstLine(), 470) << "a drag to the right shows earlier lines";
    viewport.ScrollBy(0.1);
    EXPECT_DOUBLE_EQ(viewport.FirstLine(), 480);
    EXPECT_EQ(viewport.ScrollMaximum(), 900);
    EXPECT_EQ(viewport.PageLines(), 100);
    EXPECT_EQ(viewport.ShownLineNumbers(), std::make_pair(LineNumber(481), LineNumber(580)));
}

TEST(ChartViewport, TheCursorIsScrolledToTheMiddleOnlyWhenNotShownWhole) {
    ChartViewport viewport = Viewport(1000, 100);
    viewport.ZoomBy(10, 0);
    EXPECT_FALSE(viewport.SetCursorLine(99));
    EXPECT_EQ(viewport.FirstLine(), 0);
    EXPECT_TRUE(viewport.SetCursorLine(100));
    EXPECT_DOUBLE_EQ(viewport.FirstLine(), 50);
    EXPECT_EQ(viewport.CursorLine(), 100);

    viewport.ZoomBy(4, 0);  // 4 columns a line
    viewport.SetFirstLine(0);
    EXPECT_EQ(viewport.ColumnOfLine(2), 8);
    EXPECT_EQ(viewport.CursorColumn(2), 10) << "drawn in the middle of its line";
}

TEST(ChartViewport, ColumnsCoverEveryLineOnceInOrder) {
    // The counts lie below, at and above the 1000 columns, so that a line may span many columns or
    // a column many lines. Neighbouring ranges may overlap, but no range may start beyond what is
    // covered so far.
    for (int lines : {1, 7, 999, 1000, 1001, 123457}) {
        ChartViewport viewport = Viewport(lines, 1000);
        std::vector<LineRange> columns;
        viewport.ColumnRanges(columns);
        ASSERT_EQ(columns.size(), size_t{1000});
        int covered = 0;
        for (const LineRange& range : columns) {
            if (range.first >= lines) break;
            EXPECT_LE(range.first, covered) << lines;  // no line left out
            EXPECT_GT(range.second, range.first) << lines;
            covered = std::max(covered, range.second);
        }
        EXPECT_EQ(covered, lines);
        EXPECT_EQ(viewport.LineAtColumn(-1), -1);
        EXPECT_EQ(viewport.LineAtColumn(0), 0);
        EXPECT_EQ(viewport.LineAtColumn(999), static_cast<int>(999.0 * lines / 1000));
    }
}

TEST(ChartViewport, HoverTellsOfTheRowsOwnChangeOrMark) {
    SignalChartBuilder builder(0);
    for (const char* line : {"x", "   10   PORT[B2]   [00000000]", "x", "   12   PORT[B2]   [11111111]",
                             "   16   RD Innenruf Etage [03]", "x"}) {
        builder.AddLine(line);
    }
    const SignalChart chart = builder.Finish();
    const SignalTrace& b2bit0 = chart.traces[static_cast<size_t>(ChannelIndex(PortId::B2, 0))];
    EXPECT_EQ(HoverLineOfTrace(b2bit0, {2, 5}, 2), 3);
    EXPECT_EQ(HoverLineOfTrace(b2bit0, {4, 6}, 4), 4) << "no change there: the line under the pointer";
    // Index 4 is the RD event. The panic track has no mark in the range, so the pointer's own line
    // is the answer there.
    EXPECT_EQ(HoverLineOfTrack(chart, ChartTrack::Events, {0, 6}, 0), 4);
    EXPECT_EQ(HoverLineOfTrack(chart, ChartTrack::Panic, {0, 6}, 2), 2);
}

TEST(ChartViewport, TimeLabelsNeverOverlapNorRunPastThePlot) {
    SignalChartBuilder builder(0);
    for (int idx = 0; idx < 100; ++idx) builder.AddLine(idx % 10 == 0 ? "-- 0:10: 4" : "x");
    const SignalChart chart = builder.Finish();
    for (int width : {40, 90, 99, 100, 400}) {
        for (int labelWidth : {5, 12, 30}) {
            ChartViewport viewport = Viewport(100, width);
            std::vector<LineRange> columns;
            viewport.ColumnRanges(columns);
            std::vector<int> tickLines;
            // Far enough to the left that the first label passes the distance check.
            int previous = -1000;
            for (const TimeTick& tick : TimeTicks(chart, columns, [&](int) { return labelWidth; })) {
                tickLines.push_back(tick.lineIdx);
                if (!tick.labelled) continue;
                EXPECT_LE(tick.col + kTimeLabelIndent + labelWidth, width) << width << " " << labelWidth;
                EXPECT_GE(tick.col, previous + labelWidth + kTimeLabelGap) << width << " " << labelWidth;
                previous = tick.col;
            }
            const std::vector<int> timeLines{0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
            if (width >= 100) {
                EXPECT_EQ(tickLines, timeLines) << "one tick a time line, also zoomed in";
            }
        }
    }
    ChartViewport viewport = Viewport(100, 100);
    std::vector<LineRange> columns;
    viewport.ColumnRanges(columns);
    std::vector<int> labelled;
    for (const TimeTick& tick : TimeTicks(chart, columns, [](int) { return 12; })) {
        if (tick.labelled) labelled.push_back(tick.col);
    }
    // Ticks stand every 10 columns. With a label 12 wide at 0, the tick at 10 falls into the label
    // and the one at 20 into its gap, so 30 is the next with room.
    EXPECT_EQ(labelled, (std::vector<int>{0, 30, 60})) << "90 would run past the edge";
    const std::vector<TimeTick> none = TimeTicks(chart, columns, [](int) { return -1; });
    EXPECT_TRUE(std::none_of(none.begin(), none.end(), [](const TimeTick& tick) { return tick.labelled; }));
}

}  // namespace
}  // namespace capdecode
