// capdecode: the desktop program. The environment comes first, then the main
// window and the three port picture windows; the environment closes after
// the windows are gone.

#include "app/qt/error_report.h"
#include "app/qt/main_window.h"
#include "app/qt/port_windows.h"
#include "app/session.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

using namespace capdecode;

int main(int argc, char** argv) {
    // The logs and the listing header record the command line as given; the
    // toolkit takes its own options ("-style fusion") out of argv.
    const std::vector<std::string> args(argv, argv + argc);
    QApplication app(argc, argv);
    const std::vector<std::string> programArgs(argv, argv + argc);
    QApplication::setApplicationName("capdecode");
    QGuiApplication::setDesktopFileName("de.capdecode.capdecode");  // the installed desktop entry

    // The toolkit's own texts (dialogs, standard buttons) in German.
    QTranslator qtGerman;
    if (qtGerman.load("qtbase_de", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtGerman);
    }
    QTranslator editorGerman;  // the listing view's context menu
    if (editorGerman.load("qscintilla_de", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&editorGerman);
    }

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
