// The desktop program's main window and picture windows, driven through
// their real widgets by object name, headless.

#include "annotate/drive_annotation.h"
#include "app/decode_run.h"
#include "app/listing_vcd.h"
#include "app/line_classifier.h"
#include "app/listing_tools.h"
#include "app/qt/error_report.h"
#include "app/qt/find_bar.h"
#include "app/qt/german_texts.h"
#include "app/qt/line_mark_strip.h"
#include "app/qt/listing_view.h"
#include "app/qt/main_window.h"
#include "app/qt/port_windows.h"
#include "app/qt/signal_chart_window.h"
#include "decoder/line_decoder.h"
#include "env/environment.h"
#include "tests/listing_forms.h"
#include "tests/test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontInfo>
#include <QStatusBar>
#include <QLabel>
#include <QLibraryInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QListView>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QTranslator>
#include <QWindow>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

using namespace capdecode;
using capdecode::test::ReadBytes;
using capdecode::test::BuildSignalChart;
using capdecode::test::TempDir;
using capdecode::test::WriteBytes;

namespace {

const char* const kFilterBoxes[] = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox6",
                                    "CheckBox7", "CheckBox8", "CheckBox9"};

// A listing as a decode writes it: nine header lines, then events.
std::vector<std::string> ListingLines(const std::vector<std::string>& body) {
    std::vector<std::string> lines = {"--Parameter" + std::string(61, '-')};
    for (int i = 1; i < 9; ++i) lines.push_back("Kopfzeile " + std::to_string(i));
    lines.insert(lines.end(), body.begin(), body.end());
    return lines;
}

const std::vector<std::string> kEvents = {
    "-- 0:10: 4",
    "  128   PORT[B2]   [10100000]",
    "  136   PORT[C3]   [00010010]",
    "   40   IP  PANIC  [ 17:  5]            [3:17:5]",
    "; Kommentar",
    "??01,02,03,4G",
    "  144   PORT[A1]   [00111000]",
    "   56             >[ 1]< a-bF-U",
    "  112   EINFAHRT  >[ 3]< <AB><AUF>",
    "   16   RD Innenruf Etage [03]",
    "   16   REC        [10:1:2]",
};

// The view's lines as Windows-1252 bytes, each as Line(idx) gives it.
std::vector<std::string> LinesOf(const ListingView& view) {
    std::vector<std::string> lines;
    for (int idx = 0; idx < view.LineCount(); ++idx) lines.push_back(view.Line(idx));
    return lines;
}

}  // namespace

class GuiTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startState();
    void missingDataFolderIsReportedAndListsTheWorkingFolder();
    void filterPanel();
    void decodeFromTheFileList();
    void keyboardSelectionDecodes();
    void namesThatAreNotUtf8OpenTheirFiles();
    void theEntrySelectedIsTheOneDecoded();
    void failedRunReportsAndKeepsTheView();
    void clearAndSave();
    void viewLinesInterface();
    void windows1252RoundTrip();
    void serviceButtons();
    void pictureWindowsHideAndShow();
    void annotationButtons();
    void toolEditsOnlyTheLinesItChanges();
    void toolsKeepCharactersTheFileCannotHold();
    void failedToolLeavesViewAndDriveStateAsTheyWere();
    void droppedFilesAreDecodedOrShown();
    void openDialogDecodesACaptureAndShowsAListing();
    void germanToolkitTexts();
    void statusPanelsShowTheirWholeTexts();
    void warningsGoBesideThePanels();
    void longFileNamesHaveATooltip();
    void signalChartInStepWithTheListing();
    void signalChartFollowsEditsWhileOpen();
    void signalChartExports();
    void chartHoverShowsALineAsItStands();
    void eachToolIsOneUndoStep();
    void keyboardAfterAToolAndInTheView();
    void saveWarnsOfCharactersTheFileCannotHold();
    void findBarCountsAndMoves();
    void typingWithTheFindBarOpenStaysWhereItTypes();
    void resultsPaneAndQuickSearches();
    void goToLineAndLineNumbers();
    void linesAreStyledByKind();
    void bigListingIsStyledAfterItsLoad();
    void longLineIsShownShortenedAndKeptWhole();
    void viewSignals();
    void closeRequestDuringALoadWaitsForItsEnd();
    void dropDuringALoadIsRefused();
    void clearIsOneUndoStep();
    void shiftTextTakesTheBoxsTextAsItStands();
    void horizontalScrollFollowsTheWidestLineShown();
    void helpOpensOnTheScreenAndNotUnderPortC3();
    void aToolTakingTheTextWholeUndoesAmongEdits();
    void decodeOverUnsavedEditsKeepsThemAsThePreviousView();
    void closingWithUnsavedEditsKeepsThemForTheNextStart();
    void summaryPaneMovesTheListingToItsGroups();
    void showOnlyTheseLinesAndAllLinesAgain();

private:
    template <typename T>
    T* Find(const char* name) {
        T* widget = form_->findChild<T*>(name);
        if (widget == nullptr) qFatal("no widget %s", name);
        return widget;
    }
    // Near the left edge: a check box takes clicks on its box and label only.
    void Click(const char* buttonName) {
        auto* button = Find<QAbstractButton>(buttonName);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    QString StatusText(int panel) { return Find<QLabel>(qPrintable(QString("StatusPanel%1").arg(panel)))->text(); }
    void ClickFileListEntry(const QString& name);
    // Decodes data/NAME and opens "Signalverlauf" with "SIGNALE".
    SignalChartWindow* OpenSignalChart(const QString& name = "b.cap");
    // Writes lines as a listing file (CR LF) and shows it.
    void ShowListing(const std::vector<std::string>& lines);
    // Shows the golden listing NAME under a header as a decode writes it.
    void ShowGoldenListing(const char* name);
    // Opens "Übersicht" and clicks its entry whose text starts so.
    QTreeWidgetItem* ClickSummaryEntry(const QString& start);

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<MainWindow> form_;
    QStringList errors_;
};

void GuiTest::init() {
    capdecode::test::ResetProgramState();
    dir_ = std::make_unique<TempDir>();
    std::filesystem::create_directory(dir_->File("data"));
    std::filesystem::create_directory(dir_->File("data/folder.cap"));
    WriteBytes(dir_->File("data/b.cap"), "06,B2,12,05\r\n06,C3,02,06\r\n");
    WriteBytes(dir_->File("data/A.CAP"), "; first\r\n");
    WriteBytes(dir_->File("data/.hidden.cap"), "");
    WriteBytes(dir_->File("data/notes.txt"), "");
    WriteBytes(dir_->File("decoder.ini"), "[test]\nkennung=version-3\n");
    WriteBytes(dir_->File("capdecode.INI"), "[files]\nDataDir=" + dir_->File("data") + "\ndecodefile=" +
                                                dir_->File("decoder.ini") + "\nFehler=errors.ini\n"
                                                "[umcode]\nstring=Legende\n");
    InitEnvironment({"capdecode", "/i=" + dir_->File("capdecode.INI")});
    // Unsaved views are kept here, not in the user's own folder.
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(dir_->File("state")));
    errors_.clear();
    SetErrorReporter([this](const QString& message) { errors_.append(message); });
    form_ = std::make_unique<MainWindow>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void GuiTest::cleanup() {
    form_.reset();
    SetErrorReporter({});
    CloseEnvironment();
    dir_.reset();
}

void GuiTest::ClickFileListEntry(const QString& name) {
    auto* list = Find<QListWidget>("FileListBox1");
    const auto items = list->findItems(name, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.front()).center());
}

void GuiTest::startState() {
    QCOMPARE(form_->windowTitle(), QString("QEl Corvan55 Decode"));
    QCOMPARE(EventFilter.Bits(), uint16_t{1022});
    for (const char* name : kFilterBoxes) QVERIFY2(Find<QCheckBox>(name)->isChecked(), name);
    ListingView* view = form_->Editor();
    QCOMPARE(view->text(), QString("Editor"));
    QVERIFY(!view->PlainText());
    QVERIFY(view->verticalScrollBar()->isVisible());  // also for a single line
    char font[64] = {};
    view->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, static_cast<unsigned long>(QsciScintillaBase::STYLE_DEFAULT),
                        static_cast<void*>(font));
    QCOMPARE(QString(font), QString("Courier New"));
    const double points = view->SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZEFRACTIONAL,
                                              static_cast<unsigned long>(QsciScintillaBase::STYLE_DEFAULT)) / 100.0;
    QCOMPARE(qRound(points * view->logicalDpiY() / 72.0), 13);  // 13 px
    QCOMPARE(view->wrapMode(), QsciScintilla::WrapNone);
    QVERIFY(!view->isReadOnly() && !view->isUndoAvailable());
    QCOMPARE(StatusText(1), QString("     QEl/Cor55/Capture.Decode.3.2"));
    QCOMPARE(StatusText(2), QString("     unit26.040402"));
    QCOMPARE(StatusText(3), QString("   FileName"));
    QCOMPARE(Find<QPushButton>("BitBtn2")->text(), QString("S&chlie\u00DFen"));

    auto* list = Find<QListWidget>("FileListBox1");
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    QCOMPARE(names, (QStringList{"A.CAP", "b.cap"}));  // no folders, hidden or other files
    QCOMPARE(Find<QLineEdit>("Edit1")->text(), QString("PORT"));
    QCOMPARE(Find<QSpinBox>("SpinEdit1")->value(), 25);
    QVERIFY(errors_.isEmpty());
    QCOMPARE(QString::fromStdString(form_->CurrentSession().settings.DriveLegend), QString("Legende"));

    QString proposed = "unset";
    form_->SetSaveFileChooser([&](const QString&, const QString& name) {
        proposed = name;
        return QString();  // cancelled
    });
    Click("BitBtn3");
    QCOMPARE(proposed, QString());  // nothing shown yet: an empty name
}

void GuiTest::missingDataFolderIsReportedAndListsTheWorkingFolder() {
    form_.reset();
    CloseEnvironment();
    WriteBytes(dir_->File("capdecode.INI"), "[files]\nDataDir=" + dir_->File("no-such-folder") + "\n");
    InitEnvironment({"capdecode", "/i=" + dir_->File("capdecode.INI")});
    form_ = std::make_unique<MainWindow>();
    QCOMPARE(errors_.size(), 1);
    QVERIFY(errors_.front().contains("no-such-folder"));
    QCOMPARE(QString::fromStdString(form_->FileListFolder()), QDir::currentPath());
    QCOMPARE(EventFilter.Bits(), uint16_t{1022});  // the steps before it ran
}

void GuiTest::filterPanel() {
    Click("SpeedButton2");
    QCOMPARE(EventFilter.Bits(), uint16_t{0});
    for (const char* name : kFilterBoxes) QVERIFY2(!Find<QCheckBox>(name)->isChecked(), name);
    Click("CheckBox1");
    QCOMPARE(EventFilter.Bits(), uint16_t{2});
    Click("CheckBox9");
    Click("CheckBox9");
    QCOMPARE(EventFilter.Bits(), uint16_t{2});  // types 4 and 5 stay off until SET
    Click("SpeedButton1");
    QCOMPARE(EventFilter.Bits(), uint16_t{1022});
    for (const char* name : kFilterBoxes) QVERIFY2(Find<QCheckBox>(name)->isChecked(), name);
}

void GuiTest::decodeFromTheFileList() {
    ClickFileListEntry("b.cap");
    const QString capture = QString::fromStdString(dir_->File("data/b.cap"));
    const QString listing = QString::fromStdString(dir_->File("data/b.TXT"));
    QCOMPARE(form_->windowTitle(), capture);
    QCOMPARE(QString::fromStdString(form_->CaptureFileName()), capture);
    QCOMPARE(QString::fromStdString(form_->ShownFileName()), listing);
    QCOMPARE(StatusText(3), "   " + listing);
    const auto lines = LinesOf(*form_->Editor());
    QCOMPARE(lines.size(), size_t{11});
    QCOMPARE(QString::fromStdString(lines[9]), QString("   40   PORT[B2]   [00010010]"));
    QVERIFY(errors_.isEmpty());
}

void GuiTest::theEntrySelectedIsTheOneDecoded() {
    auto* list = Find<QListWidget>("FileListBox1");
    QWidget* viewport = list->viewport();
    const QPoint a = list->visualItemRect(list->findItems("A.CAP", Qt::MatchExactly).front()).center();
    const QPoint b = list->visualItemRect(list->findItems("b.cap", Qt::MatchExactly).front()).center();
    ClickFileListEntry("b.cap");
    QTest::mouseClick(viewport, Qt::RightButton, {}, a);
    QCOMPARE(list->currentItem()->text(), QString("b.cap"));  // the right button selects nothing

    // Pressed at one place and released on another entry: what the press
    // selected stays selected, and is the capture decoded.
    const QPoint below = list->visualItemRect(list->item(list->count() - 1)).bottomLeft() + QPoint(5, 20);
    struct Case {
        QPoint press;
        const char* selected;
        const char* what;
    } cases[] = {
        {a, "A.CAP", "from an entry not selected"},
        {a, "A.CAP", "from the selected entry"},
        {below, "A.CAP", "from below the entries"},
    };
    for (const Case& c : cases) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, c.press);
        QMouseEvent move(QEvent::MouseMove, b, viewport->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, b);
        QCOMPARE(list->currentItem()->text(), QString(c.selected));
        QVERIFY2(list->currentItem()->isSelected(), c.what);
        QCOMPARE(form_->CaptureFileName(), dir_->File("data/A.CAP"));
    }
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, a);
    QVERIFY2(list->currentItem()->isSelected(), "Ctrl does not take the selection away");
}

void GuiTest::namesThatAreNotUtf8OpenTheirFiles() {
    // A name unpacked from a Windows archive keeps its Windows-1252 bytes.
    const std::string capture = dir_->File("data/St\xF6rung.cap");
    const std::string listing = dir_->File("data/St\xF6rung.TXT");
    WriteBytes(capture, "06,B2,12,05\r\n");
    form_->PointFileListAt(dir_->File("data"));
    // Shown as its Windows-1252 characters, wherever the name is shown.
    ClickFileListEntry(QString("St\u00F6rung.cap"));
    QCOMPARE(form_->CaptureFileName(), capture);
    QCOMPARE(form_->ShownFileName(), listing);
    QVERIFY(errors_.isEmpty());
    QCOMPARE(form_->windowTitle(), QString::fromStdString(dir_->File("data/St\u00F6rung.cap")));
    QCOMPARE(StatusText(3), "   " + QString::fromStdString(dir_->File("data/St\u00F6rung.TXT")));
    const std::string missing = dir_->File("data/Fehlt\xE4.cap");
    form_->DecodeChosenFile(missing);
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_.front().contains("Fehlt\u00E4.cap"), qPrintable(errors_.front()));
    errors_.clear();

    // Saved under the name proposed, it is the same file.
    form_->SetSaveFileChooser([](const QString&, const QString& proposed) { return proposed; });
    form_->Editor()->setText("neu");
    Click("BitBtn3");  // Sichern
    QCOMPARE(ReadBytes(listing), std::string("neu\r\n"));

    // A file manager sends the bytes percent-encoded.
    std::filesystem::remove(listing);
    QMimeData mime;
    mime.setUrls({QUrl::fromEncoded(QByteArray::fromStdString("file://" + dir_->File("data/St%F6rung.cap")))});
    QWidget* viewport = form_->Editor()->viewport();
    QDragEnterEvent enter(viewport->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(viewport->rect().center()), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    QCOMPARE(form_->ShownFileName(), listing);
    QVERIFY(std::filesystem::exists(listing));
    QVERIFY(errors_.isEmpty());
}

void GuiTest::keyboardSelectionDecodes() {
    auto* list = Find<QListWidget>("FileListBox1");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(form_->windowTitle(), QString::fromStdString(dir_->File("data/b.cap")));
    QCOMPARE(QString::fromStdString(form_->ShownFileName()), QString::fromStdString(dir_->File("data/b.TXT")));
}

void GuiTest::failedRunReportsAndKeepsTheView() {
    std::filesystem::create_directory(dir_->File("data/A.TXT"));  // the listing cannot be created
    ClickFileListEntry("A.CAP");
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_.front().contains("A.TXT"), qPrintable(errors_.front()));
    QCOMPARE(form_->windowTitle(), QString::fromStdString(dir_->File("data/A.CAP")));  // set before the run
    QCOMPARE(form_->Editor()->text(), QString("Editor"));
    QCOMPARE(StatusText(3), QString("   FileName"));

    // A FIFO as listing or capture is refused at once instead of holding the window.
    std::filesystem::remove(dir_->File("data/A.TXT"));
    QCOMPARE(::mkfifo(dir_->File("data/A.TXT").c_str(), 0666), 0);
    QCOMPARE(::mkfifo(dir_->File("data/f.cap").c_str(), 0666), 0);
    for (const char* chosen : {"data/A.CAP", "data/f.cap"}) {
        errors_.clear();
        form_->DecodeChosenFile(dir_->File(chosen));
        QCOMPARE(errors_.size(), 1);
        QVERIFY2(errors_.front().contains("keine gewöhnliche Datei, sondern eine FIFO"), qPrintable(errors_.front()));
        QCOMPARE(form_->Editor()->text(), QString("Editor"));
    }
}

void GuiTest::clearAndSave() {
    ClickFileListEntry("b.cap");
    Click("BitBtn9");
    QCOMPARE(form_->Editor()->text(), QString());
    QCOMPARE(QString::fromStdString(form_->ShownFileName()), QString::fromStdString(dir_->File("data/b.TXT")));

    form_->Editor()->setText("first line\nzweite Zeile \u00FC");
    QString proposed;
    const std::string target = dir_->File("saved.LST");
    WriteBytes(target, "old content");
    form_->SetSaveFileChooser([&](const QString&, const QString& name) {
        proposed = name;
        return QString::fromStdString(target);
    });
    Click("BitBtn3");
    QCOMPARE(proposed, QString::fromStdString(dir_->File("data/b.TXT")));  // the file shown last
    QVERIFY(form_->Editor()->PlainText());
    QCOMPARE(ReadBytes(target), std::string("first line\r\nzweite Zeile \xFC\r\n"));

    // A save that fails reports and keeps the view's text.
    form_->SetSaveFileChooser([&](const QString&, const QString&) {
        return QString::fromStdString(dir_->File("no/such/folder/x.LST"));
    });
    Click("BitBtn3");
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(form_->Editor()->text(), QString("first line\nzweite Zeile \u00FC"));

    // Cancel changes nothing.
    form_->SetSaveFileChooser([](const QString&, const QString&) { return QString(); });
    Click("BitBtn3");
    QCOMPARE(errors_.size(), 1);
}

void GuiTest::viewLinesInterface() {
    ListingView* view = form_->Editor();
    view->clear();
    QCOMPARE(view->LineCount(), 0);
    view->SetLines("first\nsecond \xFC\ndrei");
    QCOMPARE(view->LineCount(), 3);
    QCOMPARE(QString::fromStdString(view->Line(1)), QString::fromStdString("second \xFC"));
    QCOMPARE(LinesOf(*view), (std::vector<std::string>{"first", "second \xFC", "drei"}));
    QCOMPARE(view->text(), QString("first\nsecond \u00FC\ndrei"));
}

void GuiTest::windows1252RoundTrip() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n') bytes.push_back(static_cast<char>(b));
    }
    bytes += "\r\n";
    const std::string source = dir_->File("all-bytes.txt");
    WriteBytes(source, bytes);
    form_->ShowTextFile(source);
    const std::string_view utf8 = form_->Editor()->Utf8Text();  // text() would end at the NUL byte
    const QString shown = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QCOMPARE(shown.size(), 254);
    QVERIFY(shown.contains(QChar(0x20AC)));  // 0x80 is the euro sign
    QVERIFY(shown.contains(QChar(0x201C)));  // 0x93 a typographic quote
    QVERIFY(shown.contains(QChar(0x00FC)));  // 0xFC is ü

    const std::string target = dir_->File("all-bytes.LST");
    form_->SetSaveFileChooser([&](const QString&, const QString&) { return QString::fromStdString(target); });
    Click("BitBtn3");
    QCOMPARE(ReadBytes(target), bytes);
}

void GuiTest::serviceButtons() {
    Click("BitBtn6");
    QVERIFY(form_->Editor()->text().startsWith("[files]"));
    QCOMPARE(QString::fromStdString(form_->ShownFileName()), QString::fromStdString(dir_->File("capdecode.INI")));
    Click("BitBtn7");  // the error-text store names no decoder file: the one in use is shown
    QCOMPARE(form_->Editor()->text(), QString("[test]\nkennung=version-3"));

    Click("Button4");  // PORT HELP opens our help page at its contents
    QWidget* help = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == "HelpWindow") help = window;
    }
    QVERIFY(help != nullptr && help->isVisible());
    QVERIFY(errors_.isEmpty());
}

void GuiTest::pictureWindowsHideAndShow() {
    PortA1Window portA1;
    PortA2Window portA2;
    PortC3Window portC3;
    form_->SetPortWindows(&portA1, &portA2, &portC3);
    form_->show();
    QVERIFY(portA1.isHidden() && portA2.isHidden() && portC3.isHidden());
    QCOMPARE(portA1.windowTitle(), QString("PORT A1"));
    QCOMPARE(portA2.windowTitle(), QString("PORT A2 (B2)"));
    QCOMPARE(portC3.windowTitle(), QString("Port C3"));
    QCOMPARE(portA1.size(), QSize(638, 269));
    QVERIFY(portC3.windowFlags() & Qt::WindowStaysOnTopHint);

    Click("BitBtn4");
    Click("BitBtn10");
    QVERIFY(portA1.isVisible() && portC3.isVisible());
    emit qGuiApp->focusWindowChanged(portA1.windowHandle());
    emit qGuiApp->focusWindowChanged(nullptr);  // another program takes the focus
    QVERIFY(portA1.isVisible());
    emit qGuiApp->focusWindowChanged(form_->windowHandle());  // then the main window
    QVERIFY(portA1.isHidden());
    QVERIFY(portC3.isVisible());

    Click("BitBtn5");
    QVERIFY(portA2.isVisible());
    portA2.close();  // closing only hides
    QVERIFY(portA2.isHidden());
    Click("BitBtn5");
    QVERIFY(portA2.isVisible());
    portA2.setWindowState(Qt::WindowMinimized);  // by the window manager's button
    Click("BitBtn5");
    QVERIFY(!(portA2.windowState() & Qt::WindowMinimized));
}

void GuiTest::annotationButtons() {
    std::string listing;
    for (int i = 0; i < 9; ++i) listing += "header\r\n";
    listing += "  128   PORT[B2]   [10100000]\r\n  136   PORT[C3]   [00010010]\r\n";
    WriteBytes(dir_->File("listing.TXT"), listing);
    form_->ShowTextFile(dir_->File("listing.TXT"));

    Click("BitBtn8");  // Antrieb/Filter
    auto lines = LinesOf(*form_->Editor());
    QCOMPARE(lines.size(), size_t{15});
    QCOMPARE(QString::fromStdString(lines[2]), QString("Legende"));
    QCOMPARE(lines[13].size(), size_t{90});
    QCOMPARE(lines[13][65], 's');
    QVERIFY(!form_->Editor()->PlainText());  // the drive annotation leaves the mode alone

    Click("Button3");  // PORT-C3/TUEREN
    QVERIFY(form_->Editor()->PlainText());
    lines = LinesOf(*form_->Editor());
    QVERIFY(QString::fromStdString(lines[14]).endsWith(" ---A.ZU---"));

    // getText takes the selection; Shift Text then indents what contains it.
    QVERIFY(form_->Editor()->findFirst("PORT[B2]", false, true, false, false));
    Click("Button2");
    QCOMPARE(Find<QLineEdit>("Edit1")->text(), QString("PORT[B2]"));
    Find<QSpinBox>("SpinEdit1")->setValue(4);
    Click("Button1");
    lines = LinesOf(*form_->Editor());
    QCOMPARE(QString::fromStdString(lines[13]).left(12), QString("      128   "));
    QVERIFY(QString::fromStdString(lines[14]).startsWith("  136"));

    // Nothing selected: the search text empties and Shift Text changes nothing.
    form_->Editor()->setCursorPosition(0, 0);
    Click("Button2");
    QCOMPARE(Find<QLineEdit>("Edit1")->text(), QString());
    Click("Button1");
    QCOMPARE(LinesOf(*form_->Editor()), lines);

    // The blank count has no bounds: a listing that would grow past reason
    // is refused, the view is as it was, and it still takes edits.
    Find<QLineEdit>("Edit1")->setText("PORT");
    Find<QSpinBox>("SpinEdit1")->setValue(300'000'000);
    Click("Button1");
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_.front().startsWith("Shift Text: "), qPrintable(errors_.front()));
    QCOMPARE(LinesOf(*form_->Editor()), lines);
    QSignalSpy changed(form_->Editor(), &ListingView::LinesChanged);
    Find<QSpinBox>("SpinEdit1")->setValue(1);
    Click("Button1");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(form_->Editor()->Line(13), " " + lines[13]);
}

void GuiTest::toolEditsOnlyTheLinesItChanges() {
    ListingView* view = form_->Editor();
    // A smiley has no Windows-1252 byte: rewriting its line would lose it.
    view->setText(QString("Notiz \u263A\n") + QString("x\n").repeated(8) + "  136   PORT[C3]   [00010010]");
    Click("Button3");  // PORT-C3/TUEREN
    QCOMPARE(view->text(0), QString("Notiz \u263A\n"));
    QVERIFY(view->text(9).endsWith(" ---A.ZU---"));
    view->undo();  // the tool's change is one step
    QCOMPARE(view->text(9), QString("  136   PORT[C3]   [00010010]"));
}

void GuiTest::failedToolLeavesViewAndDriveStateAsTheyWere() {
    ListingView* view = form_->Editor();
    const QString text = QString("h\n").repeated(9) + "  128   PORT[B2]   [10100000]\n  200   RD y\n  210   RD z";
    view->setText(text);
    LastB2Bits = "00000000";
    LineTool tool = DriveAnnotationTool("Legende");
    auto walk = tool.edit;
    int seen = 0;
    tool.edit = [walk, &seen](std::string& line, size_t idx) {
        if (++seen == 2) throw std::bad_alloc();  // past the port line
        return walk(line, idx);
    };
    bool failed = false;
    try {
        view->ApplyTool(tool);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(view->text(), text);
    QCOMPARE(QString::fromStdString(LastB2Bits), QString("00000000"));
    Click("BitBtn8");  // the same run without the failure
    QCOMPARE(QString::fromStdString(LastB2Bits), QString("10100000"));
}

void GuiTest::toolsKeepCharactersTheFileCannotHold() {
    ListingView* view = form_->Editor();
    // Typed notes; the tools see the smiley as "?" and must not leave it so.
    view->setText(QString("h\n").repeated(9) + "  128   PORT[B2]   [10100000]\n\u263A  200   RD y\n? ok");
    Click("BitBtn8");  // Antrieb/Filter
    QCOMPARE(view->text(14).left(13), QString("\u263A  200   RD y"));
    QCOMPARE(view->text(14).at(65), QChar('s'));
    QCOMPARE(view->text(15).left(4), QString("? ok"));
    Find<QLineEdit>("Edit1")->setText("RD");
    Find<QSpinBox>("SpinEdit1")->setValue(2);
    Click("Button1");  // Shift Text
    QCOMPARE(view->text(14).left(5), QString("  \u263A  "));

    // A search text with such a character would match every "?".
    const QStringList before = view->text().split('\n');
    Find<QLineEdit>("Edit1")->setText("\u263A");
    Click("Button1");
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_.front().startsWith("Shift Text: der Suchtext"), qPrintable(errors_.front()));
    QCOMPARE(view->text().split('\n'), before);

    // The number is read in the box's own digits.
    Find<QSpinBox>("SpinEdit1")->setLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
    Find<QSpinBox>("SpinEdit1")->setValue(3);
    Find<QLineEdit>("Edit1")->setText("? ok");
    Click("Button1");
    QVERIFY(view->text(15).startsWith("   ? ok "));

    // getText takes a rectangle's pieces, not all between its corners.
    view->setText("abcdef\nghijkl\nmnopqr");
    view->SendScintilla(QsciScintillaBase::SCI_SETRECTANGULARSELECTIONANCHOR, 2L);
    view->SendScintilla(QsciScintillaBase::SCI_SETRECTANGULARSELECTIONCARET, 18L);
    Click("Button2");
    QCOMPARE(Find<QLineEdit>("Edit1")->text(), QString("cd\nij\nop"));
}

void GuiTest::droppedFilesAreDecodedOrShown() {
    QWidget* viewport = form_->Editor()->viewport();
    const QPoint centre = viewport->rect().center();
    const auto dropped = [&](const std::string& file, Qt::DropActions actions) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
        QDragEnterEvent enter(centre, actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        if (!enter.isAccepted()) return false;
        // A move would have the file manager delete the file.
        if (enter.dropAction() != Qt::CopyAction) return false;
        QDropEvent drop(QPointF(centre), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        return drop.dropAction() == Qt::CopyAction;
    };
    QVERIFY(dropped(dir_->File("data/b.cap"), Qt::CopyAction | Qt::MoveAction));
    QCOMPARE(QString::fromStdString(form_->ShownFileName()), QString::fromStdString(dir_->File("data/b.TXT")));
    QCOMPARE(form_->windowTitle(), QString("QEl Corvan55 Decode"));  // like "Dekode": caption unchanged

    // A saved listing is shown as it is, not decoded.
    WriteBytes(dir_->File("data/saved.LST"), "  128   PORT[B2]   [10100000]\r\n");
    QVERIFY(dropped(dir_->File("data/saved.LST"), Qt::CopyAction | Qt::MoveAction));
    QCOMPARE(QString::fromStdString(form_->ShownFileName()), QString::fromStdString(dir_->File("data/saved.LST")));
    QCOMPARE(form_->Editor()->text(), QString("  128   PORT[B2]   [10100000]"));
    QVERIFY(!std::filesystem::exists(dir_->File("data/saved.TXT")));
    QVERIFY(!dropped(dir_->File("data/saved.LST"), Qt::MoveAction));
}

void GuiTest::openDialogDecodesACaptureAndShowsAListing() {
    WriteBytes(dir_->File("data/saved.lst"), "eine Liste\r\n");
    QString chosen = QString::fromStdString(dir_->File("data/saved.lst"));
    bool asListing = true;
    bool startedWithListingFilter = false;
    form_->SetOpenFileChooser([&](const QString&, const QString&, bool listing) {
        startedWithListingFilter = listing;
        return MainWindow::FileChoice{chosen, asListing};
    });
    QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(startedWithListingFilter);
    QCOMPARE(form_->Editor()->text(), QString("eine Liste"));
    QCOMPARE(QString::fromStdString(form_->ShownFileName()), chosen);

    chosen = QString::fromStdString(dir_->File("data/b.cap"));
    asListing = false;
    Click("BitBtn1");
    QVERIFY(!startedWithListingFilter);
    QCOMPARE(QString::fromStdString(form_->ShownFileName()), QString::fromStdString(dir_->File("data/b.TXT")));
}

void GuiTest::germanToolkitTexts() {
    QTranslator german;
    QVERIFY(german.load("qtbase_de", QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCOMPARE(german.translate("QPlatformTheme", "Cancel"), QString("Abbrechen"));

    // What the program installs reaches the toolkit's own buttons and the view's menu.
    const std::vector<QTranslator*> installed = InstallGermanTexts(*QCoreApplication::instance());
    const auto removeAfter = qScopeGuard([&] {
        for (QTranslator* translator : installed) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    });
    QCOMPARE(installed.size(), size_t{2});
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), QString("Abbrechen"));
    std::unique_ptr<QMenu> menu(form_->Editor()->createStandardContextMenu());
    QVERIFY(menu != nullptr);
    QStringList texts;
    for (const QAction* action : menu->actions()) texts << action->text().remove('&');
    QVERIFY2(texts.contains("Kopieren"), qPrintable(texts.join(", ")));
}

void GuiTest::statusPanelsShowTheirWholeTexts() {
    // Arial and Courier New come as their metric twins where they are not installed.
    QVERIFY2(QStringList({"Arial", "Liberation Sans"}).contains(QFontInfo(form_->font()).family()),
             qPrintable(QFontInfo(form_->font()).family()));
    // The view names its font to Scintilla, which resolves it as the toolkit does.
    const QFont viewFont("Courier New");
    QVERIFY2(QStringList({"Courier New", "Liberation Mono"}).contains(QFontInfo(viewFont).family()),
             qPrintable(QFontInfo(viewFont).family()));
    const struct {
        int panel;
        int leastWidth;
    } panels[] = {{1, 200}, {2, 100}};
    for (const auto& p : panels) {
        auto* label = Find<QLabel>(qPrintable(QString("StatusPanel%1").arg(p.panel)));
        QVERIFY(label->width() >= p.leastWidth);
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                 qPrintable(label->text()));
    }
}

void GuiTest::warningsGoBesideThePanels() {
    QVERIFY(Find<QLabel>("StatusWarning")->isHidden());  // nothing to say at a normal start

    form_.reset();
    CloseEnvironment();
    std::filesystem::create_symlink("loop.ini", dir_->File("loop.ini"));
    WriteBytes(dir_->File("capdecode.INI"), "[files]\nDataDir=" + dir_->File("data") + "\ndecodefile=" +
                                                dir_->File("loop.ini") + "\n");
    InitEnvironment({"capdecode", "/i=" + dir_->File("capdecode.INI")});
    form_ = std::make_unique<MainWindow>();
    form_->show();
    QVERIFY(errors_.isEmpty());  // no message box
    auto* warning = Find<QLabel>("StatusWarning");
    QVERIFY(warning->isVisible());
    QVERIFY2(warning->text().contains("loop.ini"), qPrintable(warning->text()));
    // The start went on to its end.
    QCOMPARE(StatusText(1), QString("     QEl/Cor55/Capture.Decode.3.2"));
    QCOMPARE(StatusText(2), QString("     unit26.040402"));
    QCOMPARE(EventFilter.Bits(), uint16_t{1022});
    QCOMPARE(form_->FileListFolder(), dir_->File("data"));
    ClickFileListEntry("b.cap");  // a run leaves panel 1 and 2 alone and names its file in panel 3
    QCOMPARE(StatusText(1), QString("     QEl/Cor55/Capture.Decode.3.2"));
    QCOMPARE(StatusText(3), "   " + QString::fromStdString(dir_->File("data/b.TXT")));

    // No settings file at all is said the same way.
    form_.reset();
    CloseEnvironment();
    InitEnvironment({"capdecode", "/i=" + dir_->File("gone.INI")});
    form_ = std::make_unique<MainWindow>();
    QVERIFY(Find<QLabel>("StatusWarning")->text().contains("Einstellungsdatei"));
    QVERIFY(errors_.isEmpty());

    // A capture named at start that does not exist fails like any run.
    form_->DecodeChosenFile(dir_->File("data/missing.cap"));
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_.front().contains("missing.cap"), qPrintable(errors_.front()));
}

void GuiTest::longFileNamesHaveATooltip() {
    const QString name = QString("a-capture-name-far-wider-than-the-narrow-file-list-%1.cap").arg(QString(40, 'x'));
    WriteBytes(dir_->File("data/" + name.toStdString()), "");
    form_->PointFileListAt(dir_->File("data"));
    const auto items = Find<QListWidget>("FileListBox1")->findItems(name, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.front()->toolTip(), name);

    // Its listing's name in the status bar: shortened in the middle, whole in the tooltip.
    ClickFileListEntry(name);
    auto* panel = Find<QLabel>("StatusPanel3");
    const QString listing = QString::fromStdString(dir_->File("data/")) + name.chopped(3) + "TXT";
    QCOMPARE(panel->toolTip(), listing);
    QVERIFY(panel->fontMetrics().horizontalAdvance(panel->text()) > panel->contentsRect().width());
}

SignalChartWindow* GuiTest::OpenSignalChart(const QString& name) {
    ClickFileListEntry(name);
    Click("SignalChartButton");
    auto* window = form_->findChild<SignalChartWindow*>("SignalChartWindow");
    if (window == nullptr) qFatal("no signal chart window");
    if (!QTest::qWaitForWindowExposed(window)) qFatal("signal chart window not shown");
    return window;
}

void GuiTest::signalChartInStepWithTheListing() {
    std::string capture;
    for (int i = 0; i < 100; ++i) capture += i % 2 ? "06,B2,13,05\r\n" : "06,B2,12,05\r\n";
    WriteBytes(dir_->File("data/long.cap"), capture);
    form_->PointFileListAt(dir_->File("data"));
    SignalChartWindow* window = OpenSignalChart("long.cap");
    QCOMPARE(window->windowTitle(), QString("Signalverlauf"));
    ListingView* editor = form_->Editor();
    QCOMPARE(window->Chart().lineCount, editor->LineCount());
    // "   40   PORT[B2]   [00010010]" on line 9: bits 1 and 4 set, unknown before.
    const SignalTrace& b2bit1 = window->Chart().traces[static_cast<size_t>(ChannelIndex(PortId::B2, 1))];
    QCOMPARE(b2bit1.LevelAt(8), BitLevel::Unknown);
    QCOMPARE(b2bit1.LevelAt(9), BitLevel::High);

    // Listing to chart: the cursor follows the text cursor.
    SignalChartView* view = window->View();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) QTest::keyClick(editor, Qt::Key_Down);
    QTRY_COMPARE(view->CursorLine(), 3);

    // Chart to listing: a click puts the listing's cursor on that line.
    const int y = view->height() / 2;
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint((view->XOfLine(9) + view->XOfLine(10)) / 2, y));
    QCOMPARE(editor->CurrentLine(), 9);
    QCOMPARE(view->CursorLine(), 9);
    // A drag pans instead of moving the listing.
    view->ZoomBy(4, view->PlotLeft());
    const double first = view->FirstLine();
    const QPoint from(view->PlotLeft() + 300, y);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from - QPoint(100, 0)), view->mapToGlobal(QPointF(from - QPoint(100, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, from - QPoint(100, 0));
    QVERIFY(view->FirstLine() > first);
    QCOMPARE(editor->CurrentLine(), 9);

    QCOMPARE(view->HoverText(QPoint(view->XOfLine(9) + 1, y)), QString("Zeile 10:    40   PORT[B2]   [00010010]"));
    QCOMPARE(view->HoverText(QPoint(2, y)), QString());  // over the names
    QCOMPARE(window->findChild<QScrollBar*>("SignalScroll")->value(), static_cast<int>(view->FirstLine()));

    Click("PresetDrive");
    QCOMPARE(view->Channels(), SignalChartWindow::DriveChannels());
    Click("PresetDoors");
    QCOMPARE(view->Channels(), SignalChartWindow::DoorChannels());
    Click("PresetAll");
    QCOMPARE(view->Channels().size(), size_t{24});
    Click("ZoomFit");
    QCOMPARE(view->FirstLine(), 0.0);
}

void GuiTest::signalChartFollowsEditsWhileOpen() {
    SignalChartWindow* window = OpenSignalChart();
    ListingView* editor = form_->Editor();
    const int lines = editor->LineCount();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "  8   PORT[C3]   [1");
    QCOMPARE(window->Chart().lineCount, lines);  // not while typing
    QTRY_COMPARE(window->Chart().lineCount, lines + 1);
    const SignalTrace& c3bit7 = window->Chart().traces[static_cast<size_t>(ChannelIndex(PortId::C3, 7))];
    QCOMPARE(c3bit7.LevelAt(lines), BitLevel::High);

    // A closed window does nothing until it is opened again.
    window->close();
    Click("BitBtn9");  // "Clear"
    QTest::qWait(400);
    QCOMPARE(window->Chart().lineCount, lines + 1);
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->Chart().lineCount, 0);
}

void GuiTest::chartHoverShowsALineAsItStands() {
    // A capture's comment is copied into the listing: it may hold anything.
    WriteBytes(dir_->File("data/tags.cap"), "; <img src=\"/dev/zero\"> <b>fett</b>\r\n; " + std::string(20000, 'x') +
                                                "\r\n");
    form_->PointFileListAt(dir_->File("data"));
    SignalChartWindow* window = OpenSignalChart("tags.cap");
    SignalChartView* view = window->View();
    const int y = view->height() / 2;
    const QPoint tags(view->XOfLine(9) + 1, y);
    QCOMPARE(view->HoverText(tags), QString("Zeile 10: ; <img src=\"/dev/zero\"> <b>fett</b>"));
    const QString longLine = view->HoverText(QPoint(view->XOfLine(10) + 1, y));
    QVERIFY2(longLine.size() < 10100 && longLine.endsWith("[20002 Zeichen]"), qPrintable(longLine.right(40)));
    // Shown as text: as HTML, Qt would read /dev/zero as a picture until memory ran out.
    QHelpEvent help(QEvent::ToolTip, tags, view->mapToGlobal(tags));
    QCoreApplication::sendEvent(view, &help);
    QVERIFY2(QToolTip::text().contains("&lt;img"), qPrintable(QToolTip::text()));
    QToolTip::hideText();
    // A typed character the file cannot hold shows as typed, not as "?".
    form_->Editor()->insertAt("\u2192 ", 9, 0);
    QCOMPARE(view->HoverText(tags), QString("Zeile 10: \u2192 ; <img src=\"/dev/zero\"> <b>fett</b>"));
}

void GuiTest::signalChartExports() {
    SignalChartWindow* window = OpenSignalChart();
    QStringList proposed;
    window->SetExportFileChooser([&](const QString&, const QString&, const QString& name) {
        proposed << name;
        return QString::fromStdString(dir_->File("out.") + (proposed.size() == 1 ? "vcd" : "png"));
    });
    ClickFileListEntry("A.CAP");  // the names follow the shown listing; the VCD does not wait for the pause
    Click("ExportVcd");
    QCOMPARE(window->Chart().lineCount, form_->Editor()->LineCount());
    Click("ExportPng");
    QCOMPARE(proposed, (QStringList{QString::fromStdString(dir_->File("data/A.vcd")),
                                    QString::fromStdString(dir_->File("data/A.png"))}));
    // The picture says what it shows: the listing and the lines.
    const QImage image(QString::fromStdString(dir_->File("out.png")));
    QCOMPARE(image.width(), window->View()->width());
    QVERIFY(image.height() > window->View()->height());
    QCOMPARE(image.text("Title"), QString::fromStdString(dir_->File("data/A.TXT")) +
                                      QString(", Zeilen 1 bis %1").arg(form_->Editor()->LineCount()));
    QVERIFY(errors_.isEmpty());

    // The golden listing (under a header as a decode writes it) gives the
    // golden VCD that capdecode-cli --vcd wrote beside it.
    std::string golden;
    const std::vector<std::string> header = test::ReadCrLfLines(dir_->File("data/A.TXT"));
    for (size_t idx = 0; idx < 9; ++idx) golden += header[idx] + "\r\n";
    WriteBytes(dir_->File("golden.TXT"), golden + ReadBytes(CAPDECODE_TEST_DATA_DIR "/COR55-0.expected"));
    form_->ShowTextFile(dir_->File("golden.TXT"));
    window->SetExportFileChooser([&](const QString&, const QString&, const QString&) {
        return QString::fromStdString(dir_->File("golden.vcd"));
    });
    Click("ExportVcd");
    QCOMPARE(ReadBytes(dir_->File("golden.vcd")), ReadBytes(CAPDECODE_TEST_DATA_DIR "/COR55-0.vcd.expected"));

    // capdecode-cli --vcd writes the same file, also where a comment holds a lone LF.
    WriteBytes(dir_->File("data/lf.cap"), "; a\nb\r\n06,B2,12,05\r\n; PANIC\r\n");
    form_->DecodeChosenFile(dir_->File("data/lf.cap"));
    window->SetExportFileChooser([&](const QString&, const QString&, const QString&) {
        return QString::fromStdString(dir_->File("desktop.vcd"));
    });
    Click("ExportVcd");
    DecodeRunOptions options;
    ListingVcdFile batchVcd(dir_->File("data/lf.cap"), dir_->File("data/lf.TXT"));
    options.sinks.push_back(batchVcd.Sink());
    WriteListing(dir_->File("data/lf.cap"), options);
    QCOMPARE(batchVcd.Commit(), dir_->File("data/lf.vcd"));
    QCOMPARE(ReadBytes(dir_->File("data/lf.vcd")), ReadBytes(dir_->File("desktop.vcd")));

    // A picture that cannot be written says why.
    window->SetExportFileChooser([&](const QString&, const QString&, const QString&) {
        return QString::fromStdString(dir_->File("fehlt/out.png"));
    });
    Click("ExportPng");
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_.front().endsWith("fehlt/out.png: " + QString::fromLocal8Bit(std::strerror(ENOENT))),
             qPrintable(errors_.front()));
}

void GuiTest::ShowListing(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    WriteBytes(dir_->File("listing.TXT"), bytes);
    form_->ShowTextFile(dir_->File("listing.TXT"));
}

void GuiTest::eachToolIsOneUndoStep() {
    const char* const tools[] = {"BitBtn8", "Button1", "Button3"};  // Antrieb/Filter, Shift Text, PORT-C3/TUEREN
    for (const char* tool : tools) {
        ShowListing(ListingLines(kEvents));
        ListingView* view = form_->Editor();
        const std::vector<std::string> before = LinesOf(*view);
        QVERIFY2(!view->isUndoAvailable(), tool);  // a load leaves no history
        Click(tool);
        const std::vector<std::string> after = LinesOf(*view);
        QVERIFY2(after != before, tool);
        view->undo();
        QVERIFY2(LinesOf(*view) == before, tool);
        QVERIFY2(!view->isUndoAvailable(), tool);
        // The keys go the same way: the step's line edits are replayed
        // without a notice each, and the view catches up once.
        QSignalSpy changes(view, &ListingView::LinesChanged);
        QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY2(LinesOf(*view) == after, tool);
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(LinesOf(*view) == before, tool);
        QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Backspace, Qt::AltModifier);
        QVERIFY2(LinesOf(*view) == before, tool);
        QCOMPARE(changes.count(), 4);
    }

    // A tool over a listing longer than the screen, and its undo and redo,
    // leave the cursor on its line, not on top or at the last edit.
    ShowListing(std::vector<std::string>(3000, "  128   PORT[B2]   [10100000]"));
    ListingView* view = form_->Editor();
    view->setCursorPosition(2, 4);
    Click("Button1");
    QCOMPARE(view->CurrentLine(), 2);
    for (const Qt::Key key : {Qt::Key_Z, Qt::Key_Y}) {
        QTest::keyClick(view, key, Qt::ControlModifier);
        QCOMPARE(view->CurrentLine(), 2);
    }
    // Lines put on top keep the cursor on its text; at the top they stay in sight.
    const auto firstShown = [view] { return view->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE); };
    view->GoToLine(0);
    Click("BitBtn8");
    QCOMPARE(view->CurrentLine(), 4);
    QCOMPARE(firstShown(), 0L);
    view->GoToLine(1000);
    const long shownBefore = firstShown();
    Click("BitBtn8");
    QCOMPARE(view->CurrentLine(), 1004);
    QCOMPARE(firstShown(), shownBefore + 4);
    // Its undo takes them away and its redo puts them back: the cursor stays on its text.
    for (const auto& [key, line] : {std::pair{Qt::Key_Z, 1000}, std::pair{Qt::Key_Y, 1004}}) {
        QTest::keyClick(view, key, Qt::ControlModifier);
        QCOMPARE(view->CurrentLine(), line);
    }

    // The undo of a typed edit out of sight shows it, as the component does.
    view->setCursorPosition(10, 0);
    QTest::keyClicks(view, "x");
    view->GoToLine(2500);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view->CurrentLine(), 10);

    // A tool that changes nothing leaves the selection alone.
    view->setSelection(20, 2, 20, 9);
    const std::string selected = view->SelectedUtf8();
    Find<QLineEdit>("Edit1")->setText("kommt nicht vor");
    Click("Button1");
    QCOMPARE(view->SelectedUtf8(), selected);
}

void GuiTest::keyboardAfterAToolAndInTheView() {
    ShowListing(ListingLines(kEvents));
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    ListingView* view = form_->Editor();
    const std::vector<std::string> before = LinesOf(*view);
    // A tool gives the keyboard back to the view: Ctrl+Z takes the step back at once.
    Click("Button3");
    QVERIFY(LinesOf(*view) != before);
    QVERIFY(view->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(LinesOf(*view) == before);
    // So does "Sichern": the next key goes on into the listing.
    form_->SetSaveFileChooser([&](const QString&, const QString&) { return QString::fromStdString(dir_->File("k.LST")); });
    Click("BitBtn3");
    QVERIFY(view->hasFocus());
    // Tab and Shift+Tab leave the view and type nothing into it.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Tab, Qt::KeyboardModifiers()},
                                        std::pair{Qt::Key_Backtab, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        view->setFocus();
        QTest::keyClick(view, key, modifiers);
        QVERIFY(!view->hasFocus());
        QVERIFY(LinesOf(*view) == before);
    }
    Click("BitBtn9");  // Clear: what is typed next goes into the empty view
    QVERIFY(view->hasFocus());
}

void GuiTest::saveWarnsOfCharactersTheFileCannotHold() {
    ListingView* view = form_->Editor();
    view->setText("Zeile \u00FC\nab \u263A und \u2603");
    const std::string target = dir_->File("lossy.LST");
    form_->SetSaveFileChooser([&](const QString&, const QString&) { return QString::fromStdString(target); });
    QStringList asked;
    bool agree = false;
    form_->SetLossySaveConfirmation([&](const QString& message) {
        asked << message;
        return agree;
    });
    Click("BitBtn3");
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].startsWith("2 Zeichen") && asked[0].contains("Zeile 2, Spalte 4"), qPrintable(asked[0]));
    QVERIFY(!std::filesystem::exists(target));  // declined: nothing written

    agree = true;
    Click("BitBtn3");
    QCOMPARE(ReadBytes(target), std::string("Zeile \xFC\r\nab ? und ?\r\n"));

    view->setText("nur \u00E4\u20AC");  // all of it fits: no question
    Click("BitBtn3");
    QCOMPARE(asked.size(), 2);
    QCOMPARE(ReadBytes(target), std::string("nur \xE4\x80\r\n"));

    // An empty view over a file with content (a load that failed keeps the
    // name shown before) is written only when confirmed.
    view->clear();
    agree = false;
    Click("BitBtn3");
    QCOMPARE(asked.size(), 3);
    QVERIFY2(asked[2].startsWith("Die Ansicht ist leer"), qPrintable(asked[2]));
    QCOMPARE(ReadBytes(target), std::string("nur \xE4\x80\r\n"));
    agree = true;
    Click("BitBtn3");
    QCOMPARE(ReadBytes(target), std::string());
    Click("BitBtn3");  // nothing left to lose: no question
    QCOMPARE(asked.size(), 4);
}

void GuiTest::findBarCountsAndMoves() {
    ShowListing(ListingLines(kEvents));
    auto* bar = Find<FindBar>("FindBar");
    QVERIFY(!bar->isVisible());
    QTest::keyClick(form_->Editor(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    auto* field = Find<QLineEdit>("FindText");
    QVERIFY(field->hasFocus());
    QTest::keyClicks(field, "PORT[");
    auto* count = Find<QLabel>("FindCount");
    QCOMPARE(count->text(), QString("1 von 3"));  // the first match is shown as the text is typed
    QCOMPARE(form_->Editor()->CurrentLine(), 10);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(count->text(), QString("2 von 3"));
    QCOMPARE(form_->Editor()->CurrentLine(), 11);
    QTest::keyClick(field, Qt::Key_F3);
    QTest::keyClick(field, Qt::Key_F3);  // past the last: round to the first
    QCOMPARE(count->text(), QString("1 von 3"));
    QTest::keyClick(field, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(count->text(), QString("3 von 3"));
    QCOMPARE(form_->Editor()->CurrentLine(), 15);
    QCOMPARE(QString::fromStdString(form_->Editor()->SelectedUtf8()), QString("PORT["));

    field->clear();
    QTest::keyClicks(field, "port[b2]");
    QCOMPARE(count->text(), QString("1 von 1"));
    Click("FindCase");
    QCOMPARE(count->text(), QString("keine Treffer"));

    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QVERIFY(!Find<QListView>("Results")->isVisible());

    // Escape closes it from the listing, the results and its buttons too.
    for (QWidget* from : std::initializer_list<QWidget*>{form_->Editor(), Find<QListView>("Results"),
                                                         Find<QAbstractButton>("FindCase")}) {
        QTest::keyClick(form_->Editor(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Escape);
        QVERIFY2(!bar->isVisible(), from->objectName().toLatin1().constData());
    }

    // A selected character Windows-1252 lacks is searched as itself, not as "?".
    form_->Editor()->setText("a ? b\nc \u2192 d");
    form_->Editor()->setSelection(1, 2, 1, 3);
    QTest::keyClick(form_->Editor(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(field->text(), QString("\u2192"));
    QCOMPARE(count->text(), QString("1 von 1"));
    QCOMPARE(form_->Editor()->CurrentLine(), 1);
    QCOMPARE(Find<QListView>("Results")->model()->index(0, 0).data().toString(), QString("2: c \u2192 d"));
}

void GuiTest::typingWithTheFindBarOpenStaysWhereItTypes() {
    // Over 4 MB, so that the search runs again after a pause in the typing.
    std::vector<std::string> body(150000, "  128   PORT[B2]   [10100000]");
    body[0] = "   16   RD Innenruf Etage [03]";
    ShowListing(ListingLines(body));
    ListingView* view = form_->Editor();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(Find<QLineEdit>("FindText"), "PORT[");
    QTRY_COMPARE(Find<QLabel>("FindCount")->text(), QString("1 von 149999"));
    // Each edit makes the search run again; that must not take the caret to
    // a match, where the next character typed would replace it.
    view->setFocus();
    view->setCursorPosition(9, 0);
    auto* bar = Find<FindBar>("FindBar");
    auto* count = Find<QLabel>("FindCount");
    for (const Qt::Key key : {Qt::Key_X, Qt::Key_Y}) {
        QTest::keyClick(view, key);
        QVERIFY(!bar->Idle());
        QTRY_VERIFY(bar->Idle());  // searched again after the pause
        QCOMPARE(count->text(), QString("149999 Treffer"));  // and no match shown
    }
    QCOMPARE(QString::fromStdString(view->Line(9)), QString("xy   16   RD Innenruf Etage [03]"));
    QCOMPARE(QString::fromStdString(view->Line(10)), QString::fromStdString(body[1]));
    QCOMPARE(view->CurrentLine(), 9);
    // A new listing is shown from its top.
    ShowListing(ListingLines(body));
    QTRY_VERIFY(bar->Idle());
    QCOMPARE(count->text(), QString("149999 Treffer"));
    QCOMPARE(view->CurrentLine(), 0);
}

void GuiTest::resultsPaneAndQuickSearches() {
    ShowListing(ListingLines(kEvents));
    form_->Finder()->Search("PORT[");
    auto* results = Find<QListView>("Results");
    QVERIFY(results->isVisible());
    QCOMPARE(results->model()->rowCount(), 3);
    const QModelIndex last = results->model()->index(2, 0);
    QCOMPARE(last.data().toString(), QString("16:   144   PORT[A1]   [00111000]"));  // 1-based line numbers
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, results->visualRect(last).center());
    QCOMPARE(form_->Editor()->CurrentLine(), 15);
    QCOMPARE(Find<QLabel>("FindCount")->text(), QString("3 von 3"));

    const struct {
        const char* button;
        QStringList rows;
    } quick[] = {
        {"FindPanic", {"13:    40   IP  PANIC  [ 17:  5]            [3:17:5]", "20:    16   REC        [10:1:2]"}},
        {"FindMalformed", {"15: ??01,02,03,4G"}},
    };
    for (const auto& q : quick) {
        Click(q.button);
        QStringList rows;
        for (int row = 0; row < results->model()->rowCount(); ++row) rows << results->model()->index(row, 0).data().toString();
        QCOMPARE(rows, q.rows);
    }
    // An edit searches again.
    form_->Editor()->insertAt("??kaputt\n", 9, 0);  // as typed
    QCOMPARE(results->model()->rowCount(), 2);

    // The numbers stand right-aligned, so that the texts line up.
    form_->Editor()->insertAt("PORT[ vorn\n", 0, 0);
    form_->Finder()->Search("PORT[");
    QCOMPARE(results->model()->index(0, 0).data().toString(), QString(" 1: PORT[ vorn"));
}

void GuiTest::goToLineAndLineNumbers() {
    ShowListing(ListingLines(kEvents));
    ListingView* view = form_->Editor();
    QCOMPARE(view->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0UL), 0L);  // no margin at start
    int askedCurrent = 0;
    int askedLast = 0;
    form_->SetLineNumberQuestion([&](int current, int last) {
        askedCurrent = current;
        askedLast = last;
        return 17;
    });
    QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(askedCurrent, 1);
    QCOMPARE(askedLast, 20);
    QCOMPARE(view->CurrentLine(), 16);
    view->SetLineNumbersShown(true);
    const long narrow = view->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0UL);
    QVERIFY(narrow > 0);
    // A longer listing loaded afterwards widens the margin to its numbers.
    ShowListing(ListingLines(std::vector<std::string>(123456, "x")));
    QVERIFY(view->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0UL) > narrow);
}

void GuiTest::linesAreStyledByKind() {
    std::vector<std::string> body = kEvents;
    body.push_back(std::string(25, ' ') + "   40   IP  PANIC  [ 17:  5]");  // shifted, same kind
    ShowListing(ListingLines(body));
    Click("BitBtn8");  // four stamp lines on top, drive letters from line 13 on
    ListingView* view = form_->Editor();
    view->StyleLines(0, view->LineCount() - 1);
    const auto styleAt = [&](int line, int column) {
        const long pos = view->positionFromLineIndex(line, column);
        return static_cast<int>(view->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)));
    };
    const struct {
        int line;
        int style;
    } cases[] = {
        {0, ListingView::kStyleHeader},   {12, ListingView::kStyleHeader},     {13, ListingView::kStyleTime},
        {14, ListingView::kStylePort},    {15, ListingView::kStylePort},       {16, ListingView::kStylePanic},
        {17, ListingView::kStyleComment}, {18, ListingView::kStyleMalformed},  {20, ListingView::kStyleShaftCopy},
        {21, ListingView::kStyleApproach}, {22, ListingView::kStyleText},      {23, ListingView::kStylePanic},
        {24, ListingView::kStylePanic},
    };
    for (const auto& c : cases) QVERIFY2(styleAt(c.line, 0) == c.style, qPrintable(QString("line %1").arg(c.line)));
    // The drive letters stand out from the line they annotate.
    QCOMPARE(styleAt(14, 65), static_cast<int>(ListingView::kStyleAnnotation));
    QCOMPARE(styleAt(14, 10), static_cast<int>(ListingView::kStylePort));
}

void GuiTest::bigListingIsStyledAfterItsLoad() {
    // A big load repaints while it runs, before the header is known; the
    // lines coloured then must be coloured again once it is.
    std::vector<std::string> body(400000, "   40   PORT[B2]   [00010010]");
    ListingView* view = form_->Editor();
    const QMetaObject::Connection midLoad = connect(view, &ListingView::LoadProgress, this, [view] {
        const long top = view->positionFromLineIndex(20, 0);
        view->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, top);
    });
    ShowListing(ListingLines(body));
    disconnect(midLoad);
    view->viewport()->repaint();
    const auto styleOfLine = [view](int line) {
        return view->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                   static_cast<unsigned long>(view->positionFromLineIndex(line, 0)));
    };
    QCOMPARE(styleOfLine(0), long{ListingView::kStyleHeader});
    QCOMPARE(styleOfLine(9), long{ListingView::kStylePort});
}

void GuiTest::longLineIsShownShortenedAndKeptWhole() {
    const std::string longLine = "??" + std::string(3000000, 'A') + " PORT \xFC";
    ShowListing({"first", longLine, "PORT l\xE4st"});
    ListingView* view = form_->Editor();
    QVERIFY(view->IsShortened(1));
    QVERIFY(view->text(1).endsWith("\u2026 [3000009 Zeichen]\n"));
    QCOMPARE(view->Line(1), longLine);
    // The chart reads it whole: the port tag of this one lies in the part not shown.
    ShowListing({"first", std::string(20000, ' ') + "PORT[B2]   [10100000]", "   8   RD l\xE4st"});
    const SignalChart chart = ChartOfListing(*view);
    QVERIFY(chart == BuildSignalChart(LinesOf(*view)));
    QCOMPARE(chart.traces[static_cast<size_t>(ChannelIndex(PortId::B2, 7))].changes.size(), size_t{1});
    QCOMPARE(chart.Marks(MarkKind::Rd), std::vector<int>{2});
    ShowListing({"first", longLine, "PORT l\xE4st"});

    // Copied whole, it goes as its full line.
    const long lineStart1 = view->positionFromLineIndex(1, 0);
    view->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(lineStart1),
                        view->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, 1UL));
    view->copy();
    QCOMPARE(QApplication::clipboard()->text(), QString::fromUtf8(Cp1252ToUtf8(longLine)));

    // Read-only while shortened, in a style of its own.
    view->StyleLines(0, 2);
    const auto lineStart = static_cast<unsigned long>(view->positionFromLineIndex(1, 0));
    QCOMPARE(view->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, lineStart), long{ListingView::kStyleShortened});
    view->setCursorPosition(1, 5);
    QTest::keyClicks(view, "xyz");
    QCOMPARE(view->Line(1), longLine);
    // Nor is it joined to the line above: the join would be saved as shown.
    view->setCursorPosition(0, 5);
    QTest::keyClick(view, Qt::Key_Delete);
    view->setSelection(0, 4, 1, 0);
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(view->Line(0), std::string("first"));
    QCOMPARE(view->Line(1), longLine);
    // Typing at the line's end and a new line after it join nothing.
    view->setCursorPosition(0, 5);
    QTest::keyClicks(view, "!");
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(LinesOf(*view), (std::vector<std::string>{"first!", "", longLine, "PORT l\xE4st"}));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view->Line(0), std::string("first"));
    // A shortened line pasted in protects the end of the line above it too.
    ShowListing({"eins", longLine, "zwei", "drei"});
    view->StyleLines(0, 3);
    view->insertAt(view->text(1), 3, 0);
    view->StyleLines(0, 4);
    QVERIFY(view->IsShortened(3));
    view->setCursorPosition(2, 4);
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(LinesOf(*view), (std::vector<std::string>{"eins", longLine, "zwei", longLine, "drei"}));
    // An empty line above one joins nothing when it goes.
    view->setSelection(2, 0, 2, 4);
    QTest::keyClick(view, Qt::Key_Delete);
    view->StyleLines(0, 4);
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(LinesOf(*view), (std::vector<std::string>{"eins", longLine, longLine, "drei"}));
    ShowListing({"first", longLine, "PORT l\xE4st"});

    // Find sees the whole line: the match in the part not shown counts.
    form_->Finder()->Search("PORT");
    QCOMPARE(Find<QLabel>("FindCount")->text(), QString("1 von 2"));
    QCOMPARE(Find<QListView>("Results")->model()->rowCount(), 2);
    form_->Finder()->Close();

    // The tools see the whole line; "Sichern" writes it back unchanged.
    Find<QSpinBox>("SpinEdit1")->setValue(2);
    Click("Button1");  // Shift Text with "PORT" finds it in the part not shown
    QCOMPARE(view->Line(1), "  " + longLine);
    QVERIFY(view->IsShortened(1));
    // Undone also from the shortened line, where the view is read-only.
    view->setCursorPosition(1, 5);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view->Line(1), longLine);
    const std::string target = dir_->File("long.LST");
    form_->SetSaveFileChooser([&](const QString&, const QString&) { return QString::fromStdString(target); });
    Click("BitBtn3");
    QCOMPARE(ReadBytes(target), "first\r\n" + longLine + "\r\nPORT l\xE4st\r\n");

    // Two long lines alike in what is shown (a binary file decoded, say)
    // each keep their own bytes.
    std::string twin = longLine;
    twin.back() = 'x';
    WriteBytes(dir_->File("twins.TXT"), longLine + "\r\n" + twin + "\r\n");
    form_->ShowTextFile(dir_->File("twins.TXT"));
    QCOMPARE(view->Line(0), longLine);
    QCOMPARE(view->Line(1), twin);
    form_->SetSaveFileChooser([&](const QString&, const QString&) { return QString::fromStdString(dir_->File("twins.LST")); });
    Click("BitBtn3");
    QCOMPARE(ReadBytes(dir_->File("twins.LST")), longLine + "\r\n" + twin + "\r\n");
}

void GuiTest::viewSignals() {
    ListingView* view = form_->Editor();
    QSignalSpy changed(view, &ListingView::LinesChanged);
    QSignalSpy moved(view, &ListingView::CurrentLineChanged);
    ShowListing(ListingLines(kEvents));
    QVERIFY(changed.size() >= 1);
    changed.clear();
    Click("Button3");
    QCOMPARE(changed.size(), 1);  // a tool: once
    QTest::keyClicks(view, "x");
    QCOMPARE(changed.size(), 2);
    moved.clear();
    view->GoToLine(12);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.front().front().toInt(), 12);
    Click("BitBtn9");
    QCOMPARE(changed.size(), 3);
    QCOMPARE(view->LineCount(), 0);
}

void GuiTest::closeRequestDuringALoadWaitsForItsEnd() {
    std::string big;
    while (big.size() < (size_t{9} << 20)) big += "  128   PORT[B2]   [10100000]\r\n";  // loaded in parts
    WriteBytes(dir_->File("big.TXT"), big);
    ListingView* view = form_->Editor();
    bool closedDuringLoad = false;
    connect(view, &ListingView::LoadProgress, form_.get(), [&](int percent) {
        if (percent < 100) {
            form_->close();
            closedDuringLoad = closedDuringLoad || !form_->isVisible();
        }
    });
    form_->ShowTextFile(dir_->File("big.TXT"));
    QVERIFY(!closedDuringLoad);
    QCOMPARE(static_cast<size_t>(view->LineCount()), big.size() / 31);
    QTRY_VERIFY(!form_->isVisible());  // honoured after the run
}

void GuiTest::dropDuringALoadIsRefused() {
    std::string big;
    while (big.size() < (size_t{9} << 20)) big += "  128   PORT[B2]   [10100000]\r\n";  // loaded in parts
    WriteBytes(dir_->File("big.TXT"), big);
    ListingView* view = form_->Editor();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir_->File("data/b.cap")))});
    QWidget* viewport = view->viewport();
    const QPoint centre = viewport->rect().center();
    bool accepted = false;
    connect(view, &ListingView::LoadProgress, form_.get(), [&](int percent) {
        if (percent == 100) return;
        QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        accepted = accepted || enter.isAccepted() || drop.isAccepted();
    });
    form_->ShowTextFile(dir_->File("big.TXT"));
    QVERIFY(!accepted);
    QCOMPARE(QString::fromStdString(form_->ShownFileName()), QString::fromStdString(dir_->File("big.TXT")));
    QCOMPARE(static_cast<size_t>(view->LineCount()), big.size() / 31);
}

void GuiTest::clearIsOneUndoStep() {
    ShowListing(ListingLines(kEvents));
    ListingView* view = form_->Editor();
    const QString shown = view->text();
    Click("BitBtn9");
    QCOMPARE(view->text(), QString());
    QVERIFY2(!Find<QToolButton>("RestorePreviousView")->isVisible(), "a listing as loaded is no unsaved work");
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view->text(), shown);
}

// The files kept in the state folder, by name.
QStringList KeptViews(const TempDir& dir) {
    return QDir(QString::fromStdString(dir.File("state/capdecode"))).entryList(QDir::Files);
}

void GuiTest::decodeOverUnsavedEditsKeepsThemAsThePreviousView() {
    ShowListing(ListingLines(kEvents));
    ListingView* view = form_->Editor();
    const std::string listing = form_->ShownFileName();
    view->GoToLine(9);
    QTest::keyClicks(view, "Notiz ");
    const QString edited = view->text();
    ClickFileListEntry("b.cap");
    QCOMPARE(QString::fromStdString(form_->ShownFileName()), QString::fromStdString(dir_->File("data/b.TXT")));
    auto* restore = Find<QToolButton>("RestorePreviousView");
    QVERIFY(restore->isVisible());
    QCOMPARE(KeptViews(*dir_).size(), 1);

    restore->click();
    QCOMPARE(view->text(), edited);
    QVERIFY(view->HasUnsavedEdits());
    QCOMPARE(form_->ShownFileName(), listing);
    QVERIFY2(!restore->isVisible(), "the listing it replaced was no unsaved work");
    QVERIFY(KeptViews(*dir_).isEmpty());

    // "Clear" of unsaved work keeps it too.
    Click("BitBtn9");
    QVERIFY(restore->isVisible());
    restore->click();
    QCOMPARE(view->text(), edited);

    // Two slips in a row: each text comes back, the last first.
    ClickFileListEntry("b.cap");
    view->GoToLine(9);
    QTest::keyClicks(view, "zweite ");
    const QString second = view->text();
    ClickFileListEntry("A.CAP");
    QCOMPARE(KeptViews(*dir_).size(), 2);
    restore->click();
    QCOMPARE(view->text(), second);
    restore->click();  // the second goes back, the first comes
    QCOMPARE(view->text(), edited);
    restore->click();
    QCOMPARE(view->text(), second);
}

void GuiTest::closingWithUnsavedEditsKeepsThemForTheNextStart() {
    // A long line and a character the file cannot hold come back as they were.
    const std::string longLine = "--" + std::string(20000, 'L');
    ShowListing(ListingLines({longLine, "   16   RD 1:3,2"}));
    ListingView* view = form_->Editor();
    view->GoToLine(10);
    view->insert(QString::fromUtf8("\u2192 "));  // as typed
    const std::string saved = view->SavedBytes();
    const QString shown = view->text();
    const std::string listing = form_->ShownFileName();
    form_->close();
    const QStringList kept = KeptViews(*dir_);
    QCOMPARE(kept.size(), 1);
    const std::string file = dir_->File("state/capdecode/" + kept.front().toStdString());
    struct stat st {};
    QCOMPARE(::stat(file.c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    QCOMPARE(::stat(dir_->File("state/capdecode").c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0700u);

    // The next start offers it; taken, it is unsaved again and its file goes.
    form_.reset();  // the program ends
    form_ = std::make_unique<MainWindow>();
    form_->show();
    QVERIFY(Find<QWidget>("RecoveryOffer")->isVisible());
    QVERIFY(Find<QLabel>("RecoveryText")->text().contains(QString::fromStdString(listing)));
    Click("RecoveryRestore");
    QVERIFY(!Find<QWidget>("RecoveryOffer")->isVisible());
    view = form_->Editor();
    QCOMPARE(view->text(), shown);
    QVERIFY(view->SavedBytes() == saved);
    QVERIFY(view->HasUnsavedEdits());
    QCOMPARE(form_->ShownFileName(), listing);
    QVERIFY(KeptViews(*dir_).isEmpty());

    // Declined, it goes too; a window that has nothing unsaved keeps nothing.
    form_->close();
    form_.reset();
    form_ = std::make_unique<MainWindow>();
    form_->show();
    Click("RecoveryDecline");
    QVERIFY(KeptViews(*dir_).isEmpty());
    QCOMPARE(form_->Editor()->text(), QString("Editor"));
    form_->close();
    QVERIFY(KeptViews(*dir_).isEmpty());
}

void GuiTest::shiftTextTakesTheBoxsTextAsItStands() {
    const struct {
        const char* typed;
        int blanks;
    } cases[] = {
        {"25", 25}, {"-4", 0}, {"+7", 7}, {"", 0}, {"abc", 0}, {"4x", 0}, {"99999999999", 0},
    };
    auto* box = Find<QSpinBox>("SpinEdit1");
    Find<QLineEdit>("Edit1")->setText("PORT[B2]");
    for (const auto& c : cases) {
        form_->Editor()->setText("  128   PORT[B2]   [10100000]");
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, c.typed);
        Click("Button1");  // the button takes the keyboard first
        QCOMPARE(form_->Editor()->text(), QString(c.blanks, ' ') + "  128   PORT[B2]   [10100000]");
    }

    // A search text taken with its line end matches no line, and that is said.
    form_->Editor()->setText("  128   PORT[B2]   [10100000]\nnext");
    form_->Editor()->setSelection(0, 0, 1, 0);
    Click("Button2");
    QVERIFY(Find<QLineEdit>("Edit1")->text().endsWith('\n'));
    Click("Button1");
    QCOMPARE(form_->statusBar()->currentMessage(), QString("Suchtext enth\u00E4lt ein Zeilenende: keine Zeile verschoben"));
    QCOMPARE(form_->Editor()->text(), QString("  128   PORT[B2]   [10100000]\nnext"));
}

void GuiTest::horizontalScrollFollowsTheWidestLineShown() {
    ShowListing(ListingLines(kEvents));
    ListingView* view = form_->Editor();
    const QScrollBar* bar = view->horizontalScrollBar();
    view->viewport()->grab();  // the width is measured as the lines are drawn
    QCOMPARE(bar->maximum(), 0);  // every line fits
    ShowListing(ListingLines({"   16   RD " + std::string(400, 'x')}));
    view->viewport()->grab();
    QTRY_VERIFY(bar->maximum() > 0);
    const long wide = view->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, 0UL, std::string(411, 'x').c_str());
    QVERIFY2(bar->maximum() + bar->pageStep() <= wide + 40, "no empty space to scroll to");
}

void GuiTest::helpOpensOnTheScreenAndNotUnderPortC3() {
    PortA1Window portA1;
    PortA2Window portA2;
    PortC3Window portC3;
    form_->SetPortWindows(&portA1, &portA2, &portC3);
    Click("BitBtn10");  // "Port C3", above all windows
    QVERIFY(QTest::qWaitForWindowExposed(&portC3));
    Click("Button4");
    QWidget* help = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "HelpWindow") help = top;
    }
    QVERIFY(help != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    const QRect screen = form_->screen()->availableGeometry();
    QVERIFY2(screen.contains(help->frameGeometry()), "whole on the screen");
    QVERIFY2(!help->frameGeometry().intersects(portC3.frameGeometry()), "not under Port C3");
}

void GuiTest::aToolTakingTheTextWholeUndoesAmongEdits() {
    // "Antrieb/Filter" changes nearly every line: its texts wait outside the
    // view's history, which edits before and after it still replay around.
    ShowListing(ListingLines(kEvents));
    ListingView* view = form_->Editor();
    view->GoToLine(12);
    QTest::keyClicks(view, "vor ");
    const QString typed = view->text();
    Click("BitBtn8");
    const QString annotated = view->text();
    QVERIFY(annotated != typed);
    view->GoToLine(2);
    QTest::keyClicks(view, "nach ");
    const QString after = view->text();
    const QString steps[] = {annotated, typed};
    for (const QString& expected : steps) {
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        if (view->text() != expected) QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);  // typing may be two steps
        QCOMPARE(view->text(), expected);
    }
    while (view->isRedoAvailable()) QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(view->text(), after);
    QVERIFY(view->HasUnsavedEdits());
}

void GuiTest::ShowGoldenListing(const char* name) {
    std::string header = "--Parameter" + std::string(61, '-') + "\r\n";
    for (int i = 1; i < 9; ++i) header += "Kopf\r\n";
    WriteBytes(dir_->File("golden.TXT"), header + ReadBytes(std::string(CAPDECODE_TEST_DATA_DIR) + "/" + name));
    form_->ShowTextFile(dir_->File("golden.TXT"));
}

QTreeWidgetItem* GuiTest::ClickSummaryEntry(const QString& start) {
    auto* tree = form_->findChild<QTreeWidget*>("SummaryTree");
    if (!tree->isVisible()) Click("SummaryButton");
    QCoreApplication::processEvents();  // laid out, so that the entries have their places
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (!(*it)->text(0).startsWith(start)) continue;
        tree->scrollToItem(*it);
        QCoreApplication::processEvents();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(*it).center());
        return *it;
    }
    qFatal("no summary entry %s", qPrintable(start));
}

void GuiTest::summaryPaneMovesTheListingToItsGroups() {
    ShowGoldenListing("tuerstoerung.expected");
    QTest::keyClick(form_.get(), Qt::Key_F7);
    auto* tree = form_->findChild<QTreeWidget*>("SummaryTree");
    QVERIFY(tree->isVisible());
    QCOMPARE(tree->topLevelItem(0)->text(0), QString("PANIC"));  // PANIC first
    QCOMPARE(tree->topLevelItem(0)->text(1), QString("10"));
    QVERIFY(form_->findChild<QLabel*>("SummaryInfo")->text().contains("Zeit 2: 0: 0 bis 2: 0: 8 (8 s)"));

    ListingView* view = form_->Editor();
    ClickSummaryEntry("KB 19:8");
    QCOMPARE(view->CurrentLine() + 1, 19);
    // F8 and Shift+F8 go through the lines of the entry chosen, round at the ends.
    ClickSummaryEntry("PANIC");
    QCOMPARE(view->CurrentLine() + 1, 14);
    const int panics[] = {15, 17, 18, 19, 20, 21, 22, 23, 24, 14};
    for (const int line : panics) {
        QTest::keyClick(form_.get(), Qt::Key_F8);
        QCOMPARE(view->CurrentLine() + 1, line);
    }
    QTest::keyClick(form_.get(), Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(view->CurrentLine() + 1, 24);
    // A bit goes from edge to edge.
    ClickSummaryEntry("C3.2");
    QCOMPARE(view->CurrentLine() + 1, 13);
    QTest::keyClick(form_.get(), Qt::Key_F8);
    QCOMPARE(view->CurrentLine() + 1, 31);

    // It follows the listing after a pause, as the chart does; the strip marks the panics.
    view->GoToLine(view->LineCount() - 1);
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClicks(view, "   40   IP  PANIC  [ 17:  5]     noch einmal");
    QTRY_COMPARE(tree->topLevelItem(0)->text(1), QString("11"));
    auto* strip = form_->findChild<LineMarkStrip*>("LineMarkStrip");
    QVERIFY(strip->isVisible());
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(5, strip->YOfLine(view->LineCount() - 1) + 1));
    QCOMPARE(view->CurrentLine(), view->LineCount() - 1);
    QTest::keyClick(form_.get(), Qt::Key_F7);
    QVERIFY(!tree->isVisible() && !strip->isVisible());
}

void GuiTest::showOnlyTheseLinesAndAllLinesAgain() {
    ShowGoldenListing("tuerstoerung.expected");
    ListingView* view = form_->Editor();
    const QString text = view->text();
    QTreeWidgetItem* comments = ClickSummaryEntry("Kommentare");
    comments->setCheckState(0, Qt::Checked);
    ClickSummaryEntry("IP 18:7")->setCheckState(0, Qt::Checked);
    form_->findChild<QSpinBox*>("ContextLines")->setValue(1);
    Click("ShowOnlyLines");
    QVERIFY(view->LinesHidden());
    // Lines 10 and 33 (comments) and 17 (IP 18:7), each with one line around; line 1 always.
    std::vector<int> shown;
    for (int idx = 0; idx < view->LineCount(); ++idx) {
        if (view->IsLineShown(idx)) shown.push_back(idx + 1);
    }
    QCOMPARE(shown, (std::vector<int>{1, 9, 10, 11, 16, 17, 18, 32, 33}));
    QVERIFY(form_->findChild<QToolButton*>("StatusShowAllLines")->isVisible());
    // Read-only while lines are hidden: typing, a tool and undo change nothing.
    view->GoToLine(16);
    QTest::keyClicks(view, "x");
    QTest::keyClick(view, Qt::Key_Delete);
    Click("BitBtn8");  // "Antrieb/Filter"
    QVERIFY(form_->statusBar()->currentMessage().contains("Alle Zeilen"));
    QCOMPARE(view->text(), text);
    QVERIFY(!view->HasUnsavedEdits());
    // Find and Ctrl+G work on the lines shown.
    form_->Finder()->Search("Schachtkopierung");
    QTRY_VERIFY(form_->Finder()->Idle());
    QCOMPARE(form_->Finder()->MatchCount(), 0);
    form_->Finder()->Search("Tastatur");
    QTRY_VERIFY(form_->Finder()->Idle());
    QCOMPARE(form_->Finder()->MatchCount(), 1);  // line 18 is shown, line 20 is not
    view->GoToLine(24);
    QCOMPARE(view->CurrentLine() + 1, 32);
    // The find bar's matches alone.
    form_->Finder()->Search("PORT[C3]");
    QTRY_VERIFY(form_->Finder()->Idle());
    Click("StatusShowAllLines");
    QVERIFY(!view->LinesHidden());
    form_->Finder()->Search("PORT[C3]");
    QTRY_VERIFY(form_->Finder()->Idle());
    form_->findChild<QSpinBox*>("ContextLines")->setValue(0);
    Click("FindShowOnly");
    shown.clear();
    for (int idx = 0; idx < view->LineCount(); ++idx) {
        if (view->IsLineShown(idx)) shown.push_back(idx + 1);
    }
    QCOMPARE(shown, (std::vector<int>{1, 12, 13, 31, 32}));
    // "Alle Zeilen": everything back, editable, the text as it was.
    Click("ShowAllLines");
    QVERIFY(!view->LinesHidden());
    QVERIFY(!form_->findChild<QToolButton*>("StatusShowAllLines")->isVisible());
    QCOMPARE(view->text(), text);
    view->GoToLine(16);
    QTest::keyClicks(view, "x");
    QVERIFY(view->HasUnsavedEdits());
}

QTEST_MAIN(GuiTest)
#include "gui_test.moc"
