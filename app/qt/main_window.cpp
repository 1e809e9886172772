#include "app/qt/main_window.h"

#include "annotate/text_tools.h"
#include "app/capture_files.h"
#include "app/listing_tools.h"
#include "app/program_version.h"
#include "app/qt/cp1252_codec.h"
#include "app/qt/error_report.h"
#include "app/qt/file_names.h"
#include "app/qt/find_bar.h"
#include "app/qt/help_window.h"
#include "app/qt/listing_view.h"
#include "app/qt/plain_text.h"
#include "app/qt/show_window.h"
#include "app/qt/signal_chart_window.h"
#include "app/qt/whole_number_box.h"
#include "app/view_text.h"
#include "app/window_place.h"
#include "decoder/decoder_startup.h"
#include "decoder/line_decoder.h"
#include "env/capture_reader.h"
#include "env/environment.h"
#include "env/full_path.h"
#include "env/output_file.h"
#include "env/text_file.h"
#include "env/warnings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <filesystem>

namespace capdecode {
namespace {

constexpr const char* kInitialCaption = "QEl Corvan55 Decode";
constexpr const char* kHelpTopic = "Contents";
constexpr int kStatusPanelWidths[] = {200, 100, 0};  // the least; 0: the rest of the bar

// A status bar label too narrow for its text shows as much as fits, with
// "…" where text is left out; text() stays the whole text.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
        setTextFormat(Qt::PlainText);  // file names and warnings, never HTML
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);  // the panel's frame
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), mode_, area.width()));
    }

private:
    Qt::TextElideMode mode_;
};

// A status panel gets at least its width and as much more as its text needs.
void SetPanelText(QLabel* panel, const QString& text, int leastWidth) {
    panel->setText(text);
    panel->setFixedWidth(std::max(leastWidth, panel->sizeHint().width()));
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int width, int height) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFixedSize(width, height);
    return button;
}

constexpr const char* kCaptureFilter = "QEl-Capture(CAP) (*.CAP *.cap *.Cap)";
constexpr const char* kListingFilter = "Listen (*.lst *.txt)";

MainWindow::FileChoice DefaultChooseFileToOpen(QWidget* parent, const QString& folder, const QString& proposed,
                                               bool listing) {
    QFileDialog dialog(parent);
    dialog.setObjectName("OpenDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);  // a typed name need not exist
    // Linux matches file names with case; the controller's captures come as
    // .CAP and .cap, saved listings as .LST and .lst.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setNameFilters({kCaptureFilter, kListingFilter});
    dialog.selectNameFilter(listing ? kListingFilter : kCaptureFilter);
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return {dialog.selectedFiles().front(), dialog.selectedNameFilter() == kListingFilter};
}

QString DefaultChooseSaveFile(QWidget* parent, const QString& title, const QString& proposed) {
    QFileDialog dialog(parent, title);
    dialog.setObjectName("SaveDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter("Listen (*.lst)");
    dialog.setDefaultSuffix("LST");
    if (!proposed.isEmpty()) dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

bool DefaultConfirmLossySave(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Warning, "Sichern", message, QMessageBox::Save | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);  // it names a file
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Save;
}

int DefaultAskLineNumber(QWidget* parent, int current, int last) {
    bool ok = false;
    last = std::max(last, 1);  // an empty view still has its one empty line
    const int line = QInputDialog::getInt(parent, "Gehe zu Zeile", QString("Zeile (1 bis %1):").arg(last), current, 1,
                                          last, 1, &ok);
    return ok ? line : 0;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("Form1");
    setWindowTitle(kInitialCaption);
    QFont windowFont("Arial");
    windowFont.setPixelSize(13);
    setFont(windowFont);
    move(155, 129);
    resize(1040, 764);
    setAcceptDrops(true);

    chooseFileToOpen = [this](const QString& folder, const QString& proposed, bool listing) {
        return DefaultChooseFileToOpen(this, folder, proposed, listing);
    };
    chooseSaveFile = [this](const QString& title, const QString& proposed) {
        return DefaultChooseSaveFile(this, title, proposed);
    };
    confirmLossySave = [this](const QString& message) { return DefaultConfirmLossySave(this, message); };
    askLineNumber = [this](int current, int last) { return DefaultAskLineNumber(this, current, last); };

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* toolBar = new QFrame(central);
    toolBar->setObjectName("ToolBar1");
    toolBar->setFixedHeight(35);
    BuildToolBar(toolBar);
    outer->addWidget(toolBar);

    auto* middle = new QHBoxLayout();
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(BuildListingArea(central), 1);
    middle->addWidget(BuildSidePanel());
    outer->addLayout(middle, 1);
    setCentralWidget(central);

    auto* status = statusBar();
    status->setObjectName("StatusBar1");
    status->setFixedHeight(25);
    status->setSizeGripEnabled(true);
    const int* widths = kStatusPanelWidths;
    for (int i = 0; i < 3; ++i) {
        // The file name's end says most: a long path is shortened in the middle.
        statusPanels_[i] = i == 2 ? new ElidedLabel(Qt::ElideMiddle, status) : new QLabel(status);
        statusPanels_[i]->setObjectName(QString("StatusPanel%1").arg(i + 1));
        statusPanels_[i]->setFrameShape(QFrame::Panel);
        statusPanels_[i]->setFrameShadow(QFrame::Sunken);
        if (widths[i] > 0) statusPanels_[i]->setFixedWidth(widths[i]);
        status->addWidget(statusPanels_[i], widths[i] > 0 ? 0 : 1);
    }
    statusPanels_[2]->setText("   FileName");
    // Warnings go beside the panels, never over their texts.
    warningPanel_ = new ElidedLabel(Qt::ElideRight, status);
    warningPanel_->setObjectName("StatusWarning");
    warningPanel_->hide();
    status->addWidget(warningPanel_, 1);
    restorePrevious_ = new QToolButton(status);
    restorePrevious_->setObjectName("RestorePreviousView");
    restorePrevious_->setText("Vorherige Ansicht wiederherstellen");
    restorePrevious_->setToolTip("Die ungesicherte Ansicht, die die letzte Dekodierung ersetzt hat");
    restorePrevious_->hide();
    connect(restorePrevious_, &QToolButton::clicked, this, &MainWindow::RestorePreviousView);
    status->addPermanentWidget(restorePrevious_);
    recoveryOffer_ = new QWidget(status);
    recoveryOffer_->setObjectName("RecoveryOffer");
    auto* offerRow = new QHBoxLayout(recoveryOffer_);
    offerRow->setContentsMargins(0, 0, 0, 0);
    recoveryText_ = new ElidedLabel(Qt::ElideMiddle, recoveryOffer_);
    recoveryText_->setObjectName("RecoveryText");
    offerRow->addWidget(recoveryText_, 1);
    for (const auto& [name, caption, restore] : {std::tuple{"RecoveryRestore", "Wiederherstellen", true},
                                                 std::tuple{"RecoveryDecline", "Verwerfen", false}}) {
        auto* button = new QToolButton(recoveryOffer_);
        button->setObjectName(name);
        button->setText(caption);
        connect(button, &QToolButton::clicked, this, [this, restore = restore] { TakeOfferedRecovery(restore); });
        offerRow->addWidget(button);
    }
    recoveryOffer_->hide();
    status->addWidget(recoveryOffer_, 2);

    // Until the data folder is known the list shows the working folder; one
    // that cannot be listed leaves it empty.
    try {
        PointFileListAt(CurrentDirectory());
    } catch (const std::exception&) {
    }
    StartSession();
    offeredRecoveries_ = OfferableRecoveries();
    OfferNextRecovery();
}

MainWindow::~MainWindow() {
    delete help_;
}

void MainWindow::BuildToolBar(QWidget* bar) {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 3, 2, 4);
    row->setSpacing(0);
    QStyle* st = style();

    auto* close = MakeButton(bar, "BitBtn2", "S&chlie\u00DFen", 89, 28);
    close->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* save = MakeButton(bar, "BitBtn3", "Sichern", 89, 28);
    save->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));  // the disabled state is derived
    connect(save, &QPushButton::clicked, this, &MainWindow::SaveListing);
    auto* decode = MakeButton(bar, "BitBtn1", "Dekode", 89, 28);
    decode->setIcon(st->standardIcon(QStyle::SP_DialogApplyButton));
    connect(decode, &QPushButton::clicked, this, &MainWindow::ChooseAndDecode);
    auto* drive = MakeButton(bar, "BitBtn8", "Antrieb/Filter", 93, 28);
    connect(drive, &QPushButton::clicked, this, &MainWindow::AnnotateDrive);
    auto* clear = MakeButton(bar, "BitBtn9", "Clear", 75, 28);
    connect(clear, &QPushButton::clicked, this, &MainWindow::ClearView);
    auto* portA2 = MakeButton(bar, "BitBtn5", "PORT A2", 89, 28);
    connect(portA2, &QPushButton::clicked, this, &MainWindow::ShowPortA2);
    auto* portA1 = MakeButton(bar, "BitBtn4", "PORT A1", 89, 28);
    connect(portA1, &QPushButton::clicked, this, &MainWindow::ShowPortA1);
    auto* portC3 = MakeButton(bar, "BitBtn10", "PORT C3", 89, 28);
    connect(portC3, &QPushButton::clicked, this, &MainWindow::ShowPortC3);
    for (QPushButton* help : {portA2, portA1, portC3}) help->setIcon(st->standardIcon(QStyle::SP_DialogHelpButton));
    auto* portHelp = MakeButton(bar, "Button4", "PORT HELP", 85, 28);
    connect(portHelp, &QPushButton::clicked, this, &MainWindow::ShowHelp);
    auto* signalChart = MakeButton(bar, "SignalChartButton", "SIGNALE", 85, 28);
    signalChart->setToolTip("Signalverlauf der Portbits (Strg+Umschalt+S)");
    connect(signalChart, &QPushButton::clicked, this, &MainWindow::ShowSignalChart);
    connect(new QShortcut(QKeySequence("Ctrl+Shift+S"), this), &QShortcut::activated, this, &MainWindow::ShowSignalChart);

    row->addWidget(close);
    row->addWidget(save);
    row->addSpacing(34);
    row->addWidget(decode);
    row->addWidget(drive);
    row->addWidget(clear);
    row->addSpacing(59);
    row->addWidget(portA2);
    row->addWidget(portA1);
    row->addWidget(portC3);
    row->addWidget(portHelp);
    row->addWidget(signalChart);
    row->addStretch(1);
}

QWidget* MainWindow::BuildSidePanel() {
    auto* panel = new QFrame();
    panel->setObjectName("Panel1");
    panel->setFixedWidth(147);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(6);

    auto* filter = new QGroupBox("Filter", panel);
    filter->setObjectName("GroupBox1");
    filter->setFixedSize(120, 169);
    auto* filterColumn = new QVBoxLayout(filter);
    filterColumn->setContentsMargins(8, 4, 4, 4);
    filterColumn->setSpacing(0);
    for (const FilterType& filterType : kFilterTypes) {
        auto* box = new QCheckBox(filterType.label, filter);
        box->setObjectName(QString("CheckBox%1").arg(filterType.type));
        box->setProperty("tag", filterType.type);
        connect(box, &QCheckBox::toggled, this, [this, box] { ToggleEventType(box); });
        filterBoxes_.append(box);
        filterColumn->addWidget(box);
    }
    auto* setReset = new QHBoxLayout();
    setReset->setSpacing(4);
    for (const auto& [name, caption] : {std::pair{"SpeedButton1", "SET"}, std::pair{"SpeedButton2", "RES"}}) {
        auto* button = new QToolButton(filter);
        button->setObjectName(name);
        button->setText(caption);
        button->setAutoRaise(true);  // flat
        button->setFixedSize(46, 25);
        setReset->addWidget(button);
    }
    filterColumn->addLayout(setReset);
    connect(filter->findChild<QToolButton*>("SpeedButton1"), &QToolButton::clicked, this, &MainWindow::SelectAllEventTypes);
    connect(filter->findChild<QToolButton*>("SpeedButton2"), &QToolButton::clicked, this, &MainWindow::SelectNoEventTypes);
    column->addWidget(filter);

    auto* service = new QGroupBox("Service", panel);
    service->setObjectName("GroupBox2");
    service->setFixedSize(119, 89);
    auto* serviceColumn = new QVBoxLayout(service);
    auto* iniFile = MakeButton(service, "BitBtn6", "IniFile", 64, 25);
    connect(iniFile, &QPushButton::clicked, this, &MainWindow::ShowSettingsFile);
    auto* decoderFile = MakeButton(service, "BitBtn7", "Decode", 64, 25);
    connect(decoderFile, &QPushButton::clicked, this, &MainWindow::ShowDecoderFile);
    serviceColumn->addWidget(iniFile);
    serviceColumn->addWidget(decoderFile);
    column->addWidget(service);

    fileList_ = new QListWidget(panel);
    fileList_->setObjectName("FileListBox1");
    fileList_->setFixedSize(118, 162);
    fileList_->setUniformItemSizes(true);
    // The mouse selects on press, as a list box does; so the entry decoded is
    // always the one selected.
    connect(fileList_, &QListWidget::itemPressed, this, &MainWindow::DecodeListedFile);
    fileList_->installEventFilter(this);  // selecting with the keyboard decodes too
    fileList_->viewport()->installEventFilter(this);
    column->addWidget(fileList_);

    auto* textTools = new QFrame(panel);
    textTools->setObjectName("Panel2");
    textTools->setFrameShape(QFrame::Box);
    textTools->setFixedSize(122, 96);
    searchText_ = new QLineEdit("PORT", textTools);
    searchText_->setObjectName("Edit1");
    searchText_->setGeometry(4, 4, 113, 24);
    auto* getText = MakeButton(textTools, "Button2", "getText ", 63, 23);
    getText->move(4, 32);
    connect(getText, &QPushButton::clicked, this, &MainWindow::CopySelectionToSearchText);
    auto* shift = MakeButton(textTools, "Button1", "Shift Text", 63, 25);
    shift->move(4, 62);
    connect(shift, &QPushButton::clicked, this, &MainWindow::ShiftLinesWithText);
    shiftBlanks_ = new WholeNumberBox(textTools);
    shiftBlanks_->setObjectName("SpinEdit1");
    shiftBlanks_->setValue(25);
    shiftBlanks_->setGeometry(72, 61, 43, 26);
    column->addWidget(textTools);

    auto* doors = MakeButton(panel, "Button3", "PORT-C3/TUEREN", 118, 25);
    connect(doors, &QPushButton::clicked, this, &MainWindow::AnnotateDoors);
    column->addWidget(doors);
    column->addStretch(1);
    return panel;
}

QWidget* MainWindow::BuildListingArea(QWidget* parent) {
    // The view, the results pane of a search under it, the find bar at the bottom.
    auto* area = new QWidget(parent);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* split = new QSplitter(Qt::Vertical, area);
    split->setObjectName("ListingSplitter");
    split->setChildrenCollapsible(false);
    editor_ = new ListingView(split);
    editor_->viewport()->installEventFilter(this);
    findBar_ = new FindBar(editor_, area);
    split->addWidget(editor_);
    split->addWidget(findBar_->ResultsPane());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    column->addWidget(split, 1);
    column->addWidget(findBar_);
    connect(editor_, &ListingView::LoadProgress, this,
            [this](int percent) { ShowRunProgress(QString("Lade Liste \u2026 %1 %").arg(percent)); });

    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* action = new QShortcut(keys, this);
        action->setContext(Qt::WindowShortcut);
        connect(action, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Find, [this] { findBar_->Open(); });
    shortcut(QKeySequence(Qt::Key_F3), [this] { findBar_->FindNext(); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { findBar_->FindPrevious(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_G), [this] { GoToLineNumber(); });
    shortcut(QKeySequence::Open, [this] { ChooseListingToShow(); });
    return area;
}

void MainWindow::StartSession() {
    try {
        session_ = StartDecoding();
        SetPanelText(statusPanels_[0], QString("     ") + kProgramVersionText, kStatusPanelWidths[0]);
        SetPanelText(statusPanels_[1], "     " + QString::fromLatin1(DecoderVersionText()), kStatusPanelWidths[1]);
        SelectAllEventTypes();
        // Without a data folder the list stays on the working folder.
        if (!GetDataDir().empty()) PointFileListAt(GetDataDir());
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
    ShowWarnings();
}

void MainWindow::ShowWarnings() {
    const std::vector<std::string> warnings = TakeWarnings();
    if (warnings.empty()) return;
    QStringList texts;
    for (const std::string& warning : warnings) texts << SystemText(warning);  // system messages, file names
    warningPanel_->setText(texts.join("  |  "));
    warningPanel_->setToolTip(PlainToolTip(texts.join("\n")));
    warningPanel_->show();
}

void MainWindow::SetPortWindows(QWidget* portA1, QWidget* portA2, QWidget* portC3) {
    portA1_ = portA1;
    portA2_ = portA2;
    portC3_ = portC3;
}

void MainWindow::ShowTextFile(const std::string& name) {
    // Unsaved work is kept before anything replaces it.
    if (!KeepPreviousView()) return;
    editor_->clear();
    BeginLongRun();
    try {
        editor_->LoadFile(name);
    } catch (...) {
        EndLongRun();
        throw;
    }
    EndLongRun();
    editor_->setFocus();
    ShownFileName = name;
    ShowShownFileName();
}

void MainWindow::ShowShownFileName() {
    statusPanels_[2]->setText("   " + DisplayPath(ShownFileName));
    statusPanels_[2]->setToolTip(PlainToolTip(DisplayPath(ShownFileName)));  // whole where the panel shortens it
}

static FullLineOf FullLinesOf(const ListingView* view) {
    return [view](std::string_view shown) { return view->FullLineOf(shown); };
}

bool MainWindow::KeepPreviousView() {
    if (!editor_->HasUnsavedEdits() || editor_->Utf8Text().empty()) return true;
    try {
        auto kept = std::make_unique<HeldRecovery>("vorher");
        kept->Write(ShownFileName, editor_->Utf8Text(), FullLinesOf(editor_));
        previousViews_.push_back(std::move(kept));
    } catch (const std::exception& e) {
        ReportFailure("Die ungesicherte Ansicht kann nicht aufbewahrt werden und bleibt stehen: " +
                      SystemText(FailureText(e)));
        return false;
    }
    ShowPreviousViews();
    return true;
}

void MainWindow::ShowPreviousViews() {
    restorePrevious_->setVisible(!previousViews_.empty());
    restorePrevious_->setToolTip(
        previousViews_.size() == 1
            ? QString("Die ungesicherte Ansicht, die die letzte Dekodierung ersetzt hat")
            : QString("Die letzte von %1 ungesicherten Ansichten, die Dekodierungen ersetzt haben")
                  .arg(previousViews_.size()));
}

void MainWindow::ShowRecoveredView(const RecoveredView& view) {
    editor_->LoadUnsavedText(PrepareViewUtf8(view.utf8));
    ShownFileName = view.shownFileName;
    ShowShownFileName();
    editor_->setFocus();
}

void MainWindow::RestorePreviousView() {
    if (previousViews_.empty()) return;
    try {
        const RecoveredView view = previousViews_.back()->Read();
        std::unique_ptr<HeldRecovery> restored = std::move(previousViews_.back());
        previousViews_.pop_back();
        // The text shown now takes its place, if it is unsaved too.
        if (!KeepPreviousView()) {
            previousViews_.push_back(std::move(restored));
            return;
        }
        restored->Remove();
        ShowRecoveredView(view);
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
    ShowPreviousViews();
}

bool MainWindow::KeepUnsavedView() {
    try {
        if (editor_->HasUnsavedEdits() && !editor_->Utf8Text().empty()) {
            closedView_.Write(ShownFileName, editor_->Utf8Text(), FullLinesOf(editor_));
        } else {
            closedView_.Remove();
        }
    } catch (const std::exception& e) {
        ReportFailure("Die ungesicherte Ansicht kann nicht aufbewahrt werden: " + SystemText(FailureText(e)));
        return false;
    }
    return true;
}

void MainWindow::OfferNextRecovery() {
    while (!offeredRecoveries_.empty()) {
        try {
            const RecoveredView view = ReadRecoveryHead(offeredRecoveries_.front());
            const QString when = QDateTime::fromSecsSinceEpoch(view.writtenAt).toString("dd.MM.yyyy HH:mm");
            const QString name = view.shownFileName.empty() ? QString("ohne Datei") : DisplayPath(view.shownFileName);
            recoveryText_->setText(QString("Ungesicherte Ansicht vom %1 (%2)").arg(when, name));
            recoveryText_->setToolTip(PlainToolTip(recoveryText_->text()));
            recoveryOffer_->show();
            return;
        } catch (const std::exception&) {
            offeredRecoveries_.erase(offeredRecoveries_.begin());  // gone meanwhile
        }
    }
    recoveryOffer_->hide();
}

void MainWindow::TakeOfferedRecovery(bool restore) {
    if (offeredRecoveries_.empty()) return;
    const std::string file = offeredRecoveries_.front();
    offeredRecoveries_.erase(offeredRecoveries_.begin());
    if (restore) {
        try {
            const RecoveredView view = ReadRecovery(file);
            if (KeepPreviousView()) {
                ShowRecoveredView(view);
                RemoveRecovery(file);
            }
        } catch (const std::exception& e) {
            ReportFailure(e);
        }
    } else {
        RemoveRecovery(file);
    }
    OfferNextRecovery();
}

void MainWindow::RunDecode() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BeginLongRun();
    DecodeRunOptions options = AnnotatedRunOptions(session_, false, false);
    options.progress = [this](size_t lines) { ShowRunProgress(QString("Dekodiere \u2026 %1 Zeilen").arg(lines)); };
    options.files = FileKinds::PlainOnly;  // a FIFO would hold the window
    try {
        capdecode::RunDecode(CaptureFileName, options, [this](const std::string& listing) { ShowTextFile(listing); });
        EndLongRun();
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        EndLongRun();
        QApplication::restoreOverrideCursor();
        ReportFailure(e);
    }
    ShowWarnings();  // a decoder file that turned unreadable
}

void MainWindow::BeginLongRun() {
    if (runDepth_++ == 0) runClock_.start();
}

void MainWindow::ShowRunProgress(const QString& text) {
    if (runDepth_ == 0 || runClock_.elapsed() < 500) return;
    statusBar()->showMessage(text);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::EndLongRun() {
    if (--runDepth_ > 0) return;
    statusBar()->clearMessage();
    if (closePending_) {
        closePending_ = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A close request while a run repaints the window is honoured after the run.
    if (runDepth_ > 0) {
        closePending_ = true;
        event->ignore();
        return;
    }
    // The window goes at once and asks nothing; unsaved work is kept after.
    hide();
    if (!KeepUnsavedView()) {
        show();  // not lost: the view stays open
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::PointFileListAt(const std::string& folder) {
    const std::string full = FullPath(folder);
    const std::vector<std::string> names = ListCaptureFiles(full);
    fileListFolder_ = full;
    const QSignalBlocker quiet(fileList_);
    fileList_->clear();
    for (const std::string& name : names) {
        auto* item = new QListWidgetItem(DisplayPath(name), fileList_);
        item->setData(Qt::UserRole, QByteArray::fromStdString(name));  // the name shown may not be the file's
        // A name wider than the narrow list is read in full from its tooltip.
        item->setToolTip(PlainToolTip(item->text()));
    }
}

void MainWindow::DecodeListedFile(QListWidgetItem* item) {
    if (item == nullptr) return;
    CaptureFileName = FullPathFrom(fileListFolder_, item->data(Qt::UserRole).toByteArray().toStdString());
    setWindowTitle(DisplayPath(CaptureFileName));
    RunDecode();
}

void MainWindow::DecodeChosenFile(const std::string& fileName) {
    std::string capture;
    try {
        capture = FullPath(fileName);
        PointFileListAt(FolderPart(capture));
    } catch (const std::exception& e) {
        if (capture.empty() || !FileExists(capture)) {
            ReportFailure(e);
            return;
        }
        // A folder that may be entered but not listed still gives its files.
        fileList_->clear();
        fileListFolder_ = FolderPart(capture);
        AddWarning(std::string("Warnung: Dateiliste nicht lesbar: ") + e.what());
    }
    CaptureFileName = capture;
    RunDecode();
}

void MainWindow::ChooseAndDecode() {
    OpenChosenFile(false);
}

void MainWindow::ChooseListingToShow() {
    OpenChosenFile(true);
}

void MainWindow::OpenChosenFile(bool listing) {
    const FileChoice chosen =
        chooseFileToOpen(DisplayPath(GetDataDir()), listing ? lastChosenListing_ : lastChosenCapture_, listing);
    if (chosen.file.isEmpty()) return;
    (chosen.listing ? lastChosenListing_ : lastChosenCapture_) = QFileInfo(chosen.file).fileName();
    if (chosen.listing) {
        ShowChosenListing(LocalPath(chosen.file));
    } else {
        DecodeChosenFile(LocalPath(chosen.file));
    }
}

void MainWindow::ShowChosenListing(const std::string& fileName) {
    try {
        ShowTextFile(FullPath(fileName));
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void MainWindow::SaveListing() {
    // The next keys go on into the listing, as after a tool.
    const auto backToListing = qScopeGuard([this] { editor_->setFocus(); });
    const QString shown = DisplayPath(ShownFileName);
    const QString chosen = chooseSaveFile(shown, shown);
    if (chosen.isEmpty()) return;
    // The name shown may not be the file's own bytes (not UTF-8).
    const std::string target = chosen == shown ? ShownFileName : LocalPath(chosen);
    // The listing's copy of a big view may not fit in memory.
    try {
        editor_->SwitchToPlainText();
        Unstorable unstorable;
        const std::string bytes = editor_->SavedBytes(&unstorable);
        if (unstorable.count > 0) {
            const QString message =
                unstorable.count == 1
                    ? QString("1 Zeichen kann in der Datei (Windows-1252) nicht gespeichert werden und w\u00FCrde als "
                              "\"?\" gesichert, in Zeile %1, Spalte %2.\n\nTrotzdem sichern?")
                          .arg(unstorable.line + 1)
                          .arg(unstorable.column)
                    : QString("%1 Zeichen k\u00F6nnen in der Datei (Windows-1252) nicht gespeichert werden und w\u00FCrden "
                              "als \"?\" gesichert, das erste in Zeile %2, Spalte %3.\n\nTrotzdem sichern?")
                          .arg(unstorable.count)
                          .arg(unstorable.line + 1)
                          .arg(unstorable.column);
            if (!confirmLossySave(message)) return;
        }
        // A load that failed leaves the view empty and the name of the file
        // shown before: saving then would empty that file.
        std::error_code ignored;
        if (bytes.empty() && std::filesystem::file_size(target, ignored) > 0 && !ignored) {
            if (!confirmLossySave(QString("Die Ansicht ist leer: %1 w\u00FCrde geleert.\n\nTrotzdem sichern?").arg(chosen))) return;
        }
        ReplaceFileAtomically(target, bytes);
        editor_->MarkSaved();
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void MainWindow::ShowPortA1() {
    if (portA1_) ShowRestored(portA1_);
}

void MainWindow::ShowPortA2() {
    if (portA2_) ShowRestored(portA2_);
}

void MainWindow::ShowPortC3() {
    if (portC3_) ShowRestored(portC3_);
}

void MainWindow::ShowSettingsFile() {
    try {
        ShowTextFile(SettingsFileName);
    } catch (const std::exception&) {
        // Viewing commands ignore their failures.
    }
}

void MainWindow::ShowDecoderFile() {
    try {
        ShowTextFile(DecoderFileToShow(session_));
    } catch (const std::exception&) {
        // Viewing commands ignore their failures.
    }
}

void MainWindow::AnnotateDrive() {
    ApplyTool(DriveAnnotationTool(session_.settings.DriveLegend), "Antrieb/Filter");
}

void MainWindow::ClearView() {
    // One undo step, and unsaved work is kept as the previous view as well.
    if (KeepPreviousView()) editor_->ClearAsEdit();
    editor_->setFocus();  // for what is typed next
}

void MainWindow::ShiftLinesWithText() {
    editor_->SwitchToPlainText();
    const QString search = searchText_->text();
    // Such a character reaches the tool as "?", which would match other lines.
    if (FirstUnstorableIdx(search.toStdString()) != std::string::npos) {
        ReportFailure(QString("Shift Text: der Suchtext enth\u00E4lt Zeichen, die eine Liste nicht halten kann; "
                              "nichts ge\u00E4ndert"));
        return;
    }
    // No line holds a line end: said, as nothing else would show why nothing moved.
    if (search.contains('\n') || search.contains('\r')) {
        statusBar()->showMessage("Suchtext enth\u00E4lt ein Zeilenende: keine Zeile verschoben", 10000);
        return;
    }
    ApplyTool(ShiftTextTool(ToCp1252(search), shiftBlanks_->WholeNumber()), "Shift Text");
}

void MainWindow::CopySelectionToSearchText() {
    searchText_->setText(QString::fromStdString(editor_->SelectedUtf8()));
}

void MainWindow::AnnotateDoors() {
    editor_->SwitchToPlainText();
    ApplyTool(DoorStatesTool(), "PORT-C3/TUEREN");
}

void MainWindow::ApplyTool(const LineTool& tool, const char* name) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BeginLongRun();
    try {
        editor_->ApplyTool(tool, [this, name](int percent) {
            ShowRunProgress(QString("%1 \u2026 %2 %").arg(name).arg(percent));
        });
    } catch (const std::exception& e) {
        EndLongRun();
        QApplication::restoreOverrideCursor();
        ReportFailure(e);  // the view is as it was
        editor_->setFocus();
        return;
    }
    EndLongRun();
    QApplication::restoreOverrideCursor();
    // So that Ctrl+Z takes the step back at once, not the button clicked.
    editor_->setFocus();
}

void MainWindow::GoToLineNumber() {
    const int line = askLineNumber(editor_->CurrentLine() + 1, editor_->LineCount());
    if (line > 0) editor_->GoToLine(line - 1);
    editor_->setFocus();
}

namespace {

ScreenRect ScreenRectOf(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

}  // namespace

void MainWindow::ShowHelp() {
    if (help_ == nullptr) {
        help_ = new HelpWindow();
        // Whole on the screen, and not under "Port C3", which stays above all windows.
        const QScreen* screen = this->screen();
        const ScreenRect keepClear = portC3_ != nullptr && portC3_->isVisible() ? ScreenRectOf(portC3_->frameGeometry())
                                                                                : ScreenRect{};
        // Placed with room for the frame and title bar the window manager
        // adds; a window's position is its frame's.
        constexpr int kFrameWidth = 16;
        constexpr int kFrameHeight = 40;
        const ScreenRect place = PlaceWindow(ScreenRectOf(screen ? screen->availableGeometry() : geometry()),
                                             ScreenRectOf(frameGeometry()), keepClear, help_->width() + kFrameWidth,
                                             help_->height() + kFrameHeight);
        help_->resize(place.width - kFrameWidth, place.height - kFrameHeight);
        help_->move(place.x, place.y);
    }
    try {
        help_->ShowTopic(HelpFileName(), kHelpTopic);
    } catch (const std::exception& e) {
        ReportFailure(SystemText(e.what()) + "\n\nDie Hilfedatei fehlt.");
    }
}

void MainWindow::ShowSignalChart() {
    if (signalChart_ == nullptr) {
        signalChart_ = new SignalChartWindow(editor_, this);
        signalChart_->listingName = [this] { return ShownFileName; };
    }
    ShowRestored(signalChart_);
    signalChart_->raise();
    signalChart_->activateWindow();
}

void MainWindow::SelectAllEventTypes() {
    EventFilter = kDefaultEventTypes;
    for (QCheckBox* box : filterBoxes_) box->setChecked(true);
}

void MainWindow::SelectNoEventTypes() {
    EventFilter = EventTypeSet();
    for (QCheckBox* box : filterBoxes_) box->setChecked(false);
}

void MainWindow::ToggleEventType(QCheckBox* box) {
    const unsigned type = box->property("tag").toUInt();
    EventFilter = box->isChecked() ? EventFilter.With(type) : EventFilter.Without(type);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fileList_ && event->type() == QEvent::KeyPress && FileListKeyPressed(event)) return true;
    if (watched == fileList_->viewport() && FileListMouseEvent(event)) return true;
    if (watched == editor_->viewport() && ListingDragEvent(event)) return true;
    return QMainWindow::eventFilter(watched, event);
}

// A key that moves the selection decodes the newly selected file; focus
// alone, which may set a current entry, does not.
bool MainWindow::FileListKeyPressed(QEvent* event) {
    QListWidgetItem* before = fileList_->currentItem();
    static_cast<QObject*>(fileList_)->event(event);
    QListWidgetItem* after = fileList_->currentItem();
    if (after != nullptr && after != before) DecodeListedFile(after);
    return true;
}

// Only the left button selects, and it selects the entry pressed: a drag,
// a release elsewhere or Ctrl would leave an entry selected that was not
// decoded.
bool MainWindow::FileListMouseEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return true;
        const QPoint at = mouse->position().toPoint();
        if (event->type() != QEvent::MouseButtonRelease) listPressedAt_ = at;
        // Below the entries a press would only take the selection away.
        if (fileList_->itemAt(listPressedAt_) == nullptr) return true;
        const QPoint to = event->type() == QEvent::MouseButtonRelease ? listPressedAt_ : at;
        if (mouse->modifiers() == Qt::NoModifier && fileList_->itemAt(to) == fileList_->itemAt(at)) return false;
        QMouseEvent plain(event->type(), to, fileList_->viewport()->mapToGlobal(to), mouse->button(), mouse->buttons(),
                          Qt::NoModifier);
        QCoreApplication::sendEvent(fileList_->viewport(), &plain);
        return true;
    }
    case QEvent::MouseMove:
        return static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
    default:
        return false;
    }
}

// A capture file dropped onto the listing decodes like a "Dekode" choice.
bool MainWindow::ListingDragEvent(QEvent* event) {
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove && event->type() != QEvent::Drop) {
        return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    // A run repainting the window still gets drops (X11 does not count
    // them as user input): a second run, or text dropped into the view,
    // would cut into the one going.
    if (runDepth_ > 0) {
        drop->ignore();
        return true;
    }
    const QList<QUrl> urls = drop->mimeData()->urls();
    // The path's own bytes: a name that is not UTF-8 comes percent-encoded.
    std::string path;
    if (urls.size() == 1 && urls.front().isLocalFile()) {
        path = QByteArray::fromPercentEncoding(urls.front().path(QUrl::FullyEncoded).toLatin1()).toStdString();
    }
    // Text dragged within the view is the view's.
    if (!drop->mimeData()->hasUrls()) return false;
    // A file is taken only as a copy: after a move a file manager deletes
    // it. A capture is decoded, any other file (a saved listing) shown.
    if (path.empty() || !(drop->possibleActions() & Qt::CopyAction)) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() != QEvent::Drop) return true;
    if (IsCaptureName(path)) {
        DecodeChosenFile(path);
    } else {
        ShowChosenListing(path);
    }
    return true;
}

}  // namespace capdecode
