// "Übersicht" on a big listing, offscreen, in turns with a bare Scintilla
// load of the same listing (the chart's yardstick) and the chart's build:
// the summary, "Nur diese Zeilen" for the PANIC lines with 3 lines around
// each, and "Alle Zeilen" again.
//   summary_benchmark LISTING

#include "app/listing_summary.h"
#include "app/qt/listing_view.h"
#include "app/qt/signal_chart_window.h"
#include "app/shown_lines.h"
#include "env/text_file.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace capdecode;

namespace {

// Wall time of one call on the steady clock, which clock adjustments cannot move. It runs no
// events itself, so work whose repaint should count has to call processEvents inside the lambda.
double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's values in run order. The list must not be empty;
// for an even count this picks the upper of the two middle values.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Judges the median of the per-run ratios, not the ratio of two medians. A ratio equal to the
// target still passes, and a miss is only printed: the exit code stays 0.
void Print(const char* what, const std::vector<double>& times, const std::vector<double>& ratios, const char* against,
           double target) {
    const double ratio = Median(ratios);
    std::printf("%-34s %8.3f s %6.2f x %-6s target <= %.1f x   %s\n", what, Median(times), ratio, against, target,
                ratio <= target ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the QApplication, which chooses its platform plugin when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: summary_benchmark LISTING\n");
        return 2;
    }
    const std::string bytes = ReadWholeFile(argv[1]);
    ListingView listing;
    listing.resize(880, 700);
    listing.show();
    listing.LoadFile(argv[1]);
    const auto bytesOf = [&listing](std::string_view shown, std::string& buffer) { return listing.LineBytes(shown, buffer); };
    // Odd, so that the median is a measured value: index 7 / 2 = 3 has three runs on either side.
    constexpr int kRuns = 7;
    std::vector<double> loads, charts, summaries, showOnly, showAll;
    std::vector<double> summaryRatios, chartRatios, showOnlyRatios, showAllRatios;
    size_t shownPanics = 0;
    for (int run = 0; run < kRuns; ++run) {
        // A new editor for each run, so that every load starts from an empty document; building
        // and showing it stay outside the timing.
        QsciScintilla editor;
        editor.resize(880, 700);
        editor.show();
        loads.push_back(Seconds([&] {
            editor.SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, bytes.c_str());
            QCoreApplication::processEvents();
        }));
        charts.push_back(Seconds([&] { ChartOfListing(listing); }));
        summaries.push_back(Seconds([&] {
            SummaryOfShownText(listing.Utf8Text(), static_cast<size_t>(listing.HeaderLines()), bytesOf, 0, false);
        }));
        // Finding the lines is timed together with showing them and the repaint.
        showOnly.push_back(Seconds([&] {
            const std::vector<size_t> panics = LinesInGroups(listing.Utf8Text(), static_cast<size_t>(listing.HeaderLines()),
                                                             bytesOf, {KindKey(SummaryKind::Panic)});
            shownPanics = panics.size();
            listing.ShowOnlyRuns(RunsWithContext(panics, 3, static_cast<size_t>(listing.LineCount())));
            QCoreApplication::processEvents();
        }));
        // Needs the reduced view left by the step before, and brings back the full listing for the
        // next run.
        showAll.push_back(Seconds([&] {
            listing.ShowAllLines();
            QCoreApplication::processEvents();
        }));
        // Each ratio pairs times from the same run, so a slow spell of the machine weighs on both
        // sides: 0.2 s against a load of 0.5 s gives 0.4.
        summaryRatios.push_back(summaries.back() / loads.back());
        chartRatios.push_back(summaries.back() / charts.back());
        showOnlyRatios.push_back(showOnly.back() / loads.back());
        showAllRatios.push_back(showAll.back() / loads.back());
    }
    std::printf("%-34s %8.3f s\n", "bare Scintilla load (floor)", Median(loads));
    std::printf("%-34s %8.3f s\n", "the chart's build", Median(charts));
    Print("summary", summaries, summaryRatios, "floor", 0.5);
    Print("summary after an edit", summaries, chartRatios, "chart", 1.2);
    char what[64];
    std::snprintf(what, sizeof what, "Nur diese Zeilen (%zu PANIC +-3)", shownPanics);
    Print(what, showOnly, showOnlyRatios, "floor", 0.5);
    Print("Alle Zeilen", showAll, showAllRatios, "floor", 0.5);
    return 0;
}
