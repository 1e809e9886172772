// The signal chart on a big listing, offscreen: building its traces from the
// listing view against a bare Scintilla load of the same listing, and
// redrawing it at several zooms.
//   chart_benchmark LISTING

#include "app/qt/listing_view.h"
#include "app/qt/signal_chart_window.h"
#include "app/signal_chart.h"
#include "env/text_file.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace capdecode;

namespace {

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: chart_benchmark LISTING\n");
        return 2;
    }
    const std::string bytes = ReadWholeFile(argv[1]);
    // The chart takes its lines from the listing view, as in the window.
    ListingView listing;
    listing.LoadFile(argv[1]);
    // Taken in turns, a load then a build, so that a slow spell of the
    // machine hits both; the ratio is the median of each turn's.
    constexpr int kRuns = 9;
    std::vector<double> loads, builds, ratios;
    SignalChart chart;
    for (int run = 0; run < kRuns; ++run) {
        // The floor: the bare editing component given the listing's bytes as they are.
        QsciScintilla editor;
        editor.resize(880, 700);
        editor.show();
        loads.push_back(Seconds([&] {
            editor.SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, bytes.c_str());
            QCoreApplication::processEvents();
        }));
        builds.push_back(Seconds([&] { chart = ChartOfListing(listing); }));
        ratios.push_back(builds.back() / loads.back());
    }
    const double ratio = Median(ratios);
    std::printf("%-32s %8.3f s\n", "bare Scintilla load (floor)", Median(loads));
    std::printf("%-32s %8.3f s %6.2f x floor   target <= 0.5 x   %s\n", "building the traces", Median(builds), ratio,
                ratio <= 0.5 ? "ok" : "MISSED");

    SignalChartView view;
    view.resize(1400, 720);
    view.SetChannels(SignalChartWindow::AllChannels());
    view.SetChart(&chart, [&](int idx) { return listing.ShownLineText(idx); });
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    const struct {
        const char* name;
        double linesPerPixel;  // 0: the whole listing
    } zooms[] = {{"whole listing", 0}, {"100 lines/pixel", 100}, {"1 line/pixel", 1}, {"40 pixels/line", 1.0 / 40}};
    double worst = 0;
    for (const auto& zoom : zooms) {
        view.FitAll();
        if (zoom.linesPerPixel > 0) {
            view.ZoomBy(view.LinesPerPixel() / zoom.linesPerPixel, view.PlotLeft());
            view.SetFirstLine(chart.lineCount / 2.0);
        }
        std::vector<double> draws;
        for (int run = 0; run < 10; ++run) draws.push_back(Seconds([&] { view.render(&image); }));
        const double ms = Median(draws) * 1000;
        worst = std::max(worst, ms);
        std::printf("redraw, %-24s %8.2f ms\n", zoom.name, ms);
    }
    std::printf("%-32s %8.2f ms   target < 16 ms   %s\n", "redraw, slowest zoom", worst, worst < 16 ? "ok" : "MISSED");
    return 0;
}
