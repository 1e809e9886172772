// The listing view on a big listing, offscreen: showing it through
// ShowTextFile and running each annotation tool, each beside the time of a
// bare QPlainTextEdit::setPlainText of the same text in the same run.
//   view_benchmark LISTING

#include "app/qt/error_report.h"
#include "app/qt/listing_view.h"
#include "app/qt/main_window.h"
#include "env/environment.h"
#include "env/text_file.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace capdecode;

namespace {

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    QCoreApplication::processEvents();  // layout and paint of the change count too
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Row(const char* what, double seconds, double floor, double target) {
    std::printf("%-28s %8.3f s %6.2f x floor   target <= %.1f x   %s\n", what, seconds, seconds / floor, target,
                seconds <= target * floor ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: view_benchmark LISTING\n");
        return 2;
    }
    const std::string listing = argv[1];
    SetErrorReporter([](const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });

    // The floor: the stock widget given the text, already converted.
    const QString text = QString::fromLatin1(ReadWholeFile(listing)).replace("\r\n", "\n");
    QPlainTextEdit bare;
    bare.resize(880, 700);
    bare.show();
    const double floor = Seconds([&] { bare.setPlainText(text); });

    MainWindow form;
    form.show();
    std::printf("%-28s %8.3f s\n", "setPlainText floor", floor);
    Row("ShowTextFile", Seconds([&] { form.ShowTextFile(listing); }), floor, 1.3);
    Row("Antrieb/Filter", Seconds([&] { form.AnnotateDrive(); }), floor, 2.0);
    Row("Shift Text", Seconds([&] { form.ShiftLinesWithText(); }), floor, 2.0);
    Row("getText ", Seconds([&] { form.CopySelectionToSearchText(); }), floor, 2.0);
    Row("PORT-C3/TUEREN", Seconds([&] { form.AnnotateDoors(); }), floor, 2.0);
    return 0;
}
