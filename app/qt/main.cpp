// capdecode: the desktop program. The environment comes first, then the main
// window and the three port picture windows; the environment closes after
// the windows are gone.

#include "app/qt/error_report.h"
#include "app/qt/german_texts.h"
#include "app/qt/main_window.h"
#include "app/qt/port_windows.h"
#include "app/session.h"

#include <QApplication>
#include <QFile>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace capdecode;

namespace {

// A signal that ends the program (SIGTERM from the desktop or a service
// manager, SIGHUP with its terminal, Ctrl+C) closes the main window as its
// close box does, so that unsaved work is kept: the handler only wakes the
// event loop, which does the closing.
int signalPipe[2] = {-1, -1};

extern "C" void OnEndingSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

void CloseOnEndingSignals(MainWindow& window, QObject& owner) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &owner);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // A second signal ends the program at once, also when the unsaved
        // view could not be kept and the window stays open.
        for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == OnEndingSignal) {
                std::signal(signal, SIG_DFL);
            }
        }
        window.close();
    });
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        struct sigaction closing {};
        closing.sa_handler = OnEndingSignal;
        sigemptyset(&closing.sa_mask);
        closing.sa_flags = SA_RESTART;
        ::sigaction(signal, &closing, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A file size limit fails the write ("File too large"), which is
    // reported as any failed write, instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The logs and the listing header record the command line as given; the
    // toolkit takes its own options ("-style fusion") out of argv.
    const std::vector<std::string> args(argv, argv + argc);
    QApplication app(argc, argv);
    const std::vector<std::string> programArgs(argv, argv + argc);
    QApplication::setApplicationName("capdecode");
    QGuiApplication::setDesktopFileName("de.capdecode.capdecode");  // the installed desktop entry

    InstallGermanTexts(app);

    try {
        // A capture named on the command line is an argument too, and a
        // folder's name may hold "/i=".
        OpenSession(args, {}, SwitchSearch::ArgumentStart);
    } catch (const std::exception& e) {
        ReportFailure(e);
        return 1;
    }

    int exitCode = 0;
    {
        MainWindow mainWindow;
        PortA1Window portA1;
        PortA2Window portA2;
        PortC3Window portC3;
        // Closing the main window ends the program, whatever else is open.
        for (QWidget* window : std::initializer_list<QWidget*>{&portA1, &portA2, &portC3}) {
            window->setAttribute(Qt::WA_QuitOnClose, false);
        }
        mainWindow.SetPortWindows(&portA1, &portA2, &portC3);
        CloseOnEndingSignals(mainWindow, app);
        // The desktop session ending keeps unsaved work as a close does.
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainWindow,
                         [&mainWindow](QSessionManager&) { mainWindow.KeepUnsavedView(); });
        mainWindow.show();
        // "capdecode FILE.cap", as a file manager starts it: decoded as if chosen with "Dekode".
        if (const std::string capture = CaptureArgument(programArgs); !capture.empty()) {
            mainWindow.DecodeChosenFile(capture);
        }
        exitCode = QApplication::exec();
    }

    try {
        CloseSession();
    } catch (const std::exception& e) {
        ReportFailure(e);
        exitCode = 1;
    }
    return exitCode;
}
