// The listing view on a big listing, offscreen, each figure beside the floor
// of any Scintilla view measured in the same run: a bare QsciScintilla
// taking the bytes with SCI_ADDTEXT.
//   view_benchmark LISTING                    every time row
//   view_benchmark --show LISTING             the floor and showing only
//   view_benchmark --long LISTING             showing a listing with a line
//       of many megabytes, and moving through it
//   view_benchmark --peak STEP LISTING IDLE   peak memory of one step (idle,
//       show, getText, Shift Text, PORT-C3/TUEREN, Antrieb/Filter) in KB,
//       against the idle size IDLE in KB; STEP "sequence": a load, a find,
//       Antrieb/Filter, PORT-C3/TUEREN and one undo, against the largest
//       text the view holds in it

#include "app/qt/error_report.h"
#include "app/qt/find_bar.h"
#include "app/qt/listing_view.h"
#include "app/qt/main_window.h"
#include "env/environment.h"
#include "env/text_file.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

using namespace capdecode;

namespace {

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    QCoreApplication::processEvents();  // layout and paint of the change count too
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The bare widget answers accessibility as the view does: the component's own
// interface would add a count of every character above the cursor to each
// paint, and the floor is the load, not that.
QAccessibleInterface* PlainAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String("QsciScintilla") || object == nullptr || !object->isWidgetType()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::EditableText);
}

// The bare load; jump, when given, gets the bare widget's time to put the
// cursor on the last line and back.
double BareLoad(const std::string& bytes, double* jump = nullptr) {
    QsciScintilla bare;
    bare.resize(880, 700);
    bare.show();
    QCoreApplication::processEvents();
    const double load = Seconds([&] {
        bare.SendScintilla(QsciScintillaBase::SCI_ADDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.data());
    });
    if (jump) {
        bare.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
        QCoreApplication::processEvents();
        *jump = Seconds([&] {
            bare.SendScintilla(QsciScintillaBase::SCI_GOTOLINE, static_cast<unsigned long>(bare.lines() - 1));
            QCoreApplication::processEvents();
            bare.SendScintilla(QsciScintillaBase::SCI_GOTOLINE, 0UL);
        });
    }
    return load;
}

void Row(const char* what, double seconds, double floor, double target, const char* floorName = "floor") {
    std::printf("%-28s %8.3f s %6.2f x %-6s target <= %.1f x   %s\n", what, seconds, seconds / floor, floorName, target,
                seconds <= target * floor ? "ok" : "MISSED");
}

long PeakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

void RunStep(MainWindow& form, const std::string& step, const std::string& listing) {
    if (step == "idle") return;
    form.ShowTextFile(listing);
    QCoreApplication::processEvents();
    if (step == "getText") {
        form.Editor()->selectAll();
        form.CopySelectionToSearchText();
    } else if (step == "Shift Text") {
        form.ShiftLinesWithText();
    } else if (step == "PORT-C3/TUEREN") {
        form.AnnotateDoors();
    } else if (step == "Antrieb/Filter") {
        form.AnnotateDrive();
    }
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 2 || ((mode == "--show" || mode == "--long") && argc != 3) || (mode == "--peak" && argc != 5)) {
        std::fprintf(stderr, "usage: view_benchmark [--show|--long] LISTING | --peak STEP LISTING IDLE_KB\n");
        return 2;
    }
    SetErrorReporter([](const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
    QAccessible::installFactory(PlainAccessible);

    if (mode == "--peak") {
        const std::string step = argv[2];
        const std::string listing = argv[3];
        const long idle = std::stol(argv[4]);
        MainWindow form;
        form.resize(1040, 764);
        form.show();
        QCoreApplication::processEvents();
        if (step == "sequence") {
            const bool tell = std::getenv("BENCH_STEPS") != nullptr;
            const auto told = [&](const char* what) {
                if (tell) std::fprintf(stderr, "%-16s peak %8ld KB\n", what, PeakKb() - idle);
            };
            form.ShowTextFile(listing);
            told("load");
            form.Finder()->Search("PORT[");
            while (!form.Finder()->Idle()) QCoreApplication::processEvents();
            told("find");
            form.AnnotateDrive();
            told("Antrieb/Filter");
            const long largest = static_cast<long>(form.Editor()->Utf8Text().size());
            form.AnnotateDoors();
            told("PORT-C3/TUEREN");
            form.Editor()->undo();
            QCoreApplication::processEvents();
            const long peak = PeakKb() - idle;
            const double ratio = static_cast<double>(peak) * 1024 / static_cast<double>(largest);
            std::printf("%-16s peak %8ld KB above idle, largest text %8ld KB: %.2f x   target <= 2.5 x   %s\n",
                        "sequence", peak, largest / 1024, ratio, ratio <= 2.5 ? "ok" : "MISSED");
            return 0;
        }
        RunStep(form, step, listing);
        const long peak = PeakKb();
        if (step == "idle") {
            std::printf("%ld\n", peak);
            return 0;
        }
        const long before = static_cast<long>(ReadWholeFile(listing).size());
        const long after = static_cast<long>(form.Editor()->SavedBytes().size());
        const int factor = step == "show" ? 5 : 6;
        const long limit = idle + factor * std::max(before, after) / 1024;
        std::printf("%-16s peak %8ld KB   target <= idle + %d x %ld KB = %8ld KB   %s\n", step.c_str(), peak, factor,
                    std::max(before, after) / 1024, limit, peak <= limit ? "ok" : "MISSED");
        return 0;
    }

    const std::string listing = argc == 3 ? argv[2] : argv[1];
    if (mode == "--long") {
        // No bare floor here: the bare widget lays the whole line out (tens of seconds).
        MainWindow form;
        form.resize(1040, 764);
        form.show();
        QCoreApplication::processEvents();
        const double show = Seconds([&] { form.ShowTextFile(listing); });
        std::printf("%-28s %8.3f s                  target <= 2.000 s   %s\n", "ShowTextFile, long line", show,
                    show <= 2.0 ? "ok" : "MISSED");
        ListingView* view = form.Editor();
        const double move = Seconds([&] {
            for (int idx = 0; idx < view->LineCount(); ++idx) {
                view->GoToLine(idx);
                QCoreApplication::processEvents();
            }
            view->setCursorPosition(view->LineCount() - 1, 0);
        });
        std::printf("%-28s %8.3f s                  target <= 0.500 s   %s\n", "through every line", move,
                    move <= 0.5 ? "ok" : "MISSED");
        return 0;
    }
    double bareJump = 0;
    const double floor = BareLoad(ReadWholeFile(listing), &bareJump);
    MainWindow form;
    form.resize(1040, 764);
    form.show();
    QCoreApplication::processEvents();
    std::printf("%-28s %8.3f s\n", "bare Scintilla load (floor)", floor);
    Row("ShowTextFile", Seconds([&] { form.ShowTextFile(listing); }), floor, 1.5);
    if (mode == "--show") return 0;

    ListingView* view = form.Editor();
    const double jump = Seconds([&] {
        view->GoToLine(view->LineCount() - 1);
        QCoreApplication::processEvents();
        view->GoToLine(0);
    });
    std::printf("%-28s %8.3f s                  target <  0.050 s   %s\n", "to the end and back", jump,
                jump < 0.05 ? "ok" : "MISSED");
    std::printf("%-28s %8.3f s\n", "  the same, bare Scintilla", bareJump);
    Row("find PORT[ + results pane", Seconds([&] {
            form.Finder()->Search("PORT[");
            while (!form.Finder()->Idle()) QCoreApplication::processEvents();
        }),
        floor, 1.5);
    std::printf("%-28s %8d matches\n", "", form.Finder()->MatchCount());
    form.Finder()->Close();
    const double getText = Seconds([&] {
        view->selectAll();
        form.CopySelectionToSearchText();
    });
    std::printf("%-28s %8.3f s %6.2f x floor\n", "select all + getText ", getText, getText / floor);
    view->setCursorPosition(0, 0);
    form.findChild<QWidget*>("Edit1")->setProperty("text", "PORT");
    Row("Shift Text", Seconds([&] { form.ShiftLinesWithText(); }), floor, 2.5);
    const double doors = Seconds([&] { form.AnnotateDoors(); });
    Row("PORT-C3/TUEREN", doors, floor, 2.5);
    // Its few line edits are replayed one by one.
    Row("  undone", Seconds([&] { view->undo(); }), floor, 2.5);
    Row("  redone", Seconds([&] { view->redo(); }), floor, 2.5);
    const double drive = Seconds([&] { form.AnnotateDrive(); });
    const double resultFloor = BareLoad(view->SavedBytes());
    std::printf("%-28s %8.3f s\n", "bare load of its result", resultFloor);
    Row("Antrieb/Filter", drive, resultFloor, 2.0, "result");
    return 0;
}
