#pragma once
// The main window: tool bar, filter panel, service buttons, file list of
// capture files, listing view and status bar.

#include "app/recovery.h"
#include "app/session.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSpinBox;
class QToolButton;

namespace capdecode {

class FindBar;
class HelpWindow;
struct LineTool;
class LineMarkStrip;
class SignalChartWindow;
class SummaryPane;
class WholeNumberBox;
class ListingView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window, then starts the session's decoding (StartSession):
    // the settings' file names, the decoder, the status bar and the file list.
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The picture windows that the PORT buttons show.
    void SetPortWindows(QWidget* portA1, QWidget* portA2, QWidget* portC3);

    // Replaces the view's content with the file and records it. Throws FileError.
    void ShowTextFile(const std::string& name);
    // Decodes CaptureFileName and shows the listing; failures are reported.
    void RunDecode();
    // Lists the capture files of folder (its bytes). Throws FileError for a
    // folder that is missing or cannot be listed.
    void PointFileListAt(const std::string& folder);
    // Decodes a capture chosen outside the file list ("Dekode", a dropped
    // file, a file named on the command line), named by its bytes.
    void DecodeChosenFile(const std::string& fileName);
    // Keeps the view's unsaved text in the window's recovery file, offered at
    // the next start (on closing, and when the desktop session ends); with
    // no unsaved text the file goes. False, after a report, when it failed.
    bool KeepUnsavedView();

    ListingView* Editor() const { return editor_; }
    SummaryPane* Summary() const { return summaryPane_; }
    FindBar* Finder() const { return findBar_; }
    const std::string& FileListFolder() const { return fileListFolder_; }

    // The capture decoded last and the file the view shows (or was loaded from).
    const std::string& CaptureFileName() const { return captureFileName_; }
    const std::string& ShownFileName() const { return shownFileName_; }
    // The settings' names and the listing header of this session.
    const Session& CurrentSession() const { return session_; }

    // What the "Dekode" dialog gives: the chosen file (empty when the user
    // cancels), and whether it was chosen as a listing to show.
    struct FileChoice {
        QString file;
        bool listing = false;
    };
    // The questions the window asks its user, each replaceable so that tests
    // need no user. The open dialog starts with its listing filter when
    // listing; the save dialog gives the chosen name, or an empty text when
    // the user cancels; a lossy save goes on when the answer is true; a line
    // number is 1-based up to last, 0 when the user cancels.
    using OpenFileChooser = std::function<FileChoice(const QString& folder, const QString& proposed, bool listing)>;
    using SaveFileChooser = std::function<QString(const QString& title, const QString& proposed)>;
    using LossySaveConfirmation = std::function<bool(const QString& message)>;
    using LineNumberQuestion = std::function<int(int current, int last)>;
    void SetOpenFileChooser(OpenFileChooser choose) { chooseFileToOpen_ = std::move(choose); }
    void SetSaveFileChooser(SaveFileChooser choose) { chooseSaveFile_ = std::move(choose); }
    void SetLossySaveConfirmation(LossySaveConfirmation confirm) { confirmLossySave_ = std::move(confirm); }
    void SetLineNumberQuestion(LineNumberQuestion ask) { askLineNumber_ = std::move(ask); }

public slots:
    void ChooseAndDecode();             // "Dekode"
    void ChooseListingToShow();         // Ctrl+O: "Dekode" with the listing filter
    void SaveListing();                 // "Sichern"
    void ShowPortA1();                  // "PORT A1"
    void ShowPortA2();                  // "PORT A2"
    void ShowSettingsFile();            // "IniFile"
    void ShowDecoderFile();             // "Decode"
    void AnnotateDrive();               // "Antrieb/Filter"
    void ClearView();                   // "Clear"
    void ShowPortC3();                  // "PORT C3"
    void ShiftLinesWithText();          // "Shift Text"
    void CopySelectionToSearchText();   // "getText "
    void AnnotateDoors();               // "PORT-C3/TUEREN"
    void ShowHelp();                    // "PORT HELP"
    void ShowSignalChart();             // "SIGNALE"
    void ToggleSummary();               // "ÜBERSICHT", F7
    void SelectAllEventTypes();         // "SET"
    void SelectNoEventTypes();          // "RES"
    void ToggleEventType(QCheckBox* box);
    void DecodeListedFile(QListWidgetItem* item);
    void GoToLineNumber();              // Ctrl+G
    void RestorePreviousView();         // "Vorherige Ansicht wiederherstellen"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The parts of eventFilter; each returns true for an event it took.
    bool FileListKeyPressed(QEvent* event);
    bool FileListMouseEvent(QEvent* event);
    bool ListingDragEvent(QEvent* event);
    void BuildToolBar(QWidget* bar);
    QWidget* BuildSidePanel();
    void BuildStatusBar();
    // The standard file dialogs and questions, in this window.
    void UseStandardDialogs();
    // Runs a text tool on the view, its progress shown as name's; a tool
    // that fails says why and changes nothing.
    void ApplyTool(const LineTool& tool, const char* name);
    void StartSession();
    void OpenChosenFile(bool listing);
    // Shows a saved listing (a file chosen or dropped that is no capture);
    // a failure is reported.
    void ShowChosenListing(const std::string& fileName);
    // Shows the queued warnings (TakeWarnings) beside the status panels.
    void ShowWarnings();
    QWidget* BuildListingArea(QWidget* parent);
    // A long run (decode, load) shows its progress after half a second and
    // lets the window repaint; user input waits until it ends.
    void BeginLongRun();
    void ShowRunProgress(const QString& text);
    void EndLongRun();
    // Before the view is replaced or cleared: its unsaved text goes into the
    // previous-view file. False, after a report, when it could not be kept:
    // the view then stays.
    bool KeepPreviousView();
    void ShowPreviousViews();
    // Puts a kept text into the view, unsaved, as showing shownFileName.
    void ShowRecoveredView(const RecoveredView& view);
    void ShowShownFileName();
    // Offers the next recovery file of an earlier start in the status bar.
    void OfferNextRecovery();
    void TakeOfferedRecovery(bool restore);

    std::string captureFileName_;
    std::string shownFileName_;
    OpenFileChooser chooseFileToOpen_;
    SaveFileChooser chooseSaveFile_;
    LossySaveConfirmation confirmLossySave_;
    LineNumberQuestion askLineNumber_;
    ListingView* editor_ = nullptr;
    FindBar* findBar_ = nullptr;
    int runDepth_ = 0;
    bool closePending_ = false;
    QElapsedTimer runClock_;
    QListWidget* fileList_ = nullptr;
    QLineEdit* searchText_ = nullptr;
    WholeNumberBox* shiftBlanks_ = nullptr;
    QList<QCheckBox*> filterBoxes_;
    QLabel* statusPanels_[3] = {};
    QLabel* warningPanel_ = nullptr;
    QWidget* portA1_ = nullptr;
    QWidget* portA2_ = nullptr;
    QWidget* portC3_ = nullptr;
    HelpWindow* help_ = nullptr;
    QToolButton* restorePrevious_ = nullptr;
    QWidget* recoveryOffer_ = nullptr;
    QLabel* recoveryText_ = nullptr;
    std::vector<std::string> offeredRecoveries_;  // of earlier starts, newest first
    std::vector<std::unique_ptr<HeldRecovery>> previousViews_;  // the last at the back
    HeldRecovery closedView_{"geschlossen"};
    Session session_;
    SignalChartWindow* signalChart_ = nullptr;  // made when first opened
    SummaryPane* summaryPane_ = nullptr;
    LineMarkStrip* markStrip_ = nullptr;
    QToolButton* showAllLines_ = nullptr;
    std::string fileListFolder_;
    QPoint listPressedAt_;  // where the left button went down on the file list
    QString lastChosenCapture_ = "COR55-0.CAP";
    QString lastChosenListing_;
};

}  // namespace capdecode
