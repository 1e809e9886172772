/*
 * Builds the main window and connects its buttons, shortcuts and status bar to what they do. The
 * constructor puts the parts together in a fixed order, starts the decoding session and then
 * offers recoveries, since the session and the offers report into widgets that must exist by then.
 * The listing view is the centre: find bar, summary pane and signal chart are each handed it, and
 * their signals come back here to drive the status bar and the mark strip. The check boxes write
 * the chosen event types to EventFilter. Long work is bracketed by BeginLongRun and EndLongRun,
 * and progress texts appear only between the two.
 */
#include "app/qt/main_window.h"

#include "app/program_version.h"
#include "app/qt/error_report.h"
#include "app/qt/file_names.h"
#include "app/qt/find_bar.h"
#include "app/qt/help_window.h"
#include "app/qt/line_mark_strip.h"
#include "app/qt/listing_view.h"
#include "app/qt/plain_text.h"
#include "app/qt/show_window.h"
#include "app/qt/signal_chart_window.h"
#include "app/qt/summary_pane.h"
#include "app/qt/whole_number_box.h"
#include "app/window_place.h"
#include "decoder/decoder_startup.h"
#include "decoder/line_decoder.h"
#include "env/environment.h"
#include "env/full_path.h"
#include "env/warnings.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace capdecode {
namespace {

constexpr const char* kInitialCaption = "QEl Corvan55 Decode";
constexpr const char* kHelpTopic = "Contents";
constexpr int kStatusPanelWidths[] = {200, 100, 0};  // the least; 0: the rest of the bar

// A status bar label too narrow for its text shows as much as fits, with
// "…" where text is left out; text() stays the whole text.
class ElidedLabel : public QLabel {
public:
    // The least width of 1 and the Ignored policy let the layout make the label narrower than its
    // text. Otherwise a long path or warning would set a least width for the whole window.
    ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
        setTextFormat(Qt::PlainText);  // file names and warnings, never HTML
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
protected:
    // Goes past QLabel's own painting, which would draw the whole text, and has QFrame draw only
    // the border. The text is shortened anew at each paint to the width inside the frame, so a
    // resize needs no other handling.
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
    // The text comes first because the size hint is worked out from it. With a least width of 200,
    // a text needing 240 makes the panel 240 wide, and one needing 150 leaves it at 200.
    panel->setText(text);
    panel->setFixedWidth(std::max(leastWidth, panel->sizeHint().width()));
}

// The parent owns the button, so callers keep the pointer only to place and connect it.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int width, int height) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFixedSize(width, height);
    return button;
}

}  // namespace

// The listing area comes before the side panel, because eventFilter takes a set fileList_ as the
// sign that editor_ exists too. The status bar comes before StartSession, which writes to its
// panels. The handler for ShownLinesChanged uses showAllLines_, made in BuildStatusBar, so no
// lines may be hidden or shown again before that.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("Form1");
    setWindowTitle(kInitialCaption);
    QFont windowFont("Arial");
    // The size is in pixels, as the fixed sizes of the buttons and panels are; a size in points
    // would grow with the screen's resolution while the buttons did not.
    windowFont.setPixelSize(13);
    setFont(windowFont);
    move(155, 129);
    resize(1040, 764);
    setAcceptDrops(true);

    UseStandardDialogs();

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
    // Only the listing area has a stretch, so it takes all the width the window gains; the side
    // panel keeps its fixed 147 pixels.
    middle->addWidget(BuildListingArea(central), 1);
    middle->addWidget(BuildSidePanel());
    outer->addLayout(middle, 1);
    setCentralWidget(central);

    BuildStatusBar();

    // Until the data folder is known the list shows the working folder; one
    // that cannot be listed leaves it empty.
    try {
        PointFileListAt(CurrentDirectory());
    } catch (const std::exception&) {
    }
    // Reports its own failure and returns, so the window opens even when decoding could not be
    // started.
    StartSession();
    offeredRecoveries_ = OfferableRecoveries();
    OfferNextRecovery();
}

MainWindow::~MainWindow() {
    // The help window is made without a parent, so nothing else deletes it; if help was never
    // opened the pointer is null and this does nothing. The signal chart has this window as its
    // parent and goes with it.
    delete help_;
}

// Widgets added with addWidget are covered while the bar shows a temporary message, such as a
// run's progress; those added with addPermanentWidget stay in sight. That is why the two buttons
// for restoring a view and showing all lines are permanent, while the panels, the warning and the
// recovery offer are not.
void MainWindow::BuildStatusBar() {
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
        // A panel with a width of its own gets no stretch; the third, listed as 0, gets stretch 1
        // and fills what the other two leave.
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
    showAllLines_ = new QToolButton(status);
    showAllLines_->setObjectName("StatusShowAllLines");
    showAllLines_->setText("Alle Zeilen");
    showAllLines_->setToolTip("Die Liste zeigt nur einige Zeilen; wieder alle zeigen");
    showAllLines_->hide();
    connect(showAllLines_, &QToolButton::clicked, this, [this] { editor_->ShowAllLines(); });
    status->addPermanentWidget(showAllLines_);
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
        // A structured binding cannot be captured by its plain name before C++20, hence the copy
        // "restore = restore". It also gives each button its own value: true restores, false
        // declines.
        connect(button, &QToolButton::clicked, this, [this, restore = restore] { TakeOfferedRecovery(restore); });
        offerRow->addWidget(button);
    }
    recoveryOffer_->hide();
    // Stretch 2 against 1 for the file name and 1 for the warning: with all three showing, the
    // offer gets about half of the free room, as it holds two buttons beside its text.
    status->addWidget(recoveryOffer_, 2);
}

void MainWindow::BuildToolBar(QWidget* bar) {
    auto* row = new QHBoxLayout(bar);
    // The margins fit the bar's fixed height exactly: 3 above, 28 for a button and 4 below make
    // 35. A taller button needs a higher bar in the constructor.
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
    // The shortcut works in the whole window, whichever widget has the focus, and runs the same
    // slot as the button.
    connect(new QShortcut(QKeySequence("Ctrl+Shift+S"), this), &QShortcut::activated, this, &MainWindow::ShowSignalChart);
    auto* summary = MakeButton(bar, "SummaryButton", "\u00DCBERSICHT", 95, 28);
    // The F7 named in the tooltip is bound in BuildListingArea; the two must be changed together.
    summary->setToolTip("\u00DCbersicht der Liste ein- und ausblenden (F7)");
    connect(summary, &QPushButton::clicked, this, &MainWindow::ToggleSummary);

    // The order of these calls, not that of the making above, sets the places from left to right.
    // The stretch at the end takes the spare width, so the buttons stay together at the left.
    // Widths and gaps add up to 1060 pixels, and a wider button raises the least width of the bar
    // by as much.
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
    row->addWidget(summary);
    row->addStretch(1);
}

// The panel is made without a parent; it gets one when the constructor's layouts take it into the
// central widget, which then owns it.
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
        // ToggleEventType reads the event type back from this property, so the box itself carries
        // all that its handler needs. The boxes start unchecked; SelectAllEventTypes checks them
        // once the session has started.
        box->setProperty("tag", filterType.type);
        // "toggled" also fires when code changes a box, not just on a click, so SET and RES pass
        // through ToggleEventType as well.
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
    // The buttons are found again by the names given in the loop above. A name changed in one
    // place only gives a null sender here, and that button then does nothing.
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
    // Mouse events of a scrolling widget arrive at its viewport and key events at the widget
    // itself, so the filter is installed on both.
    fileList_->viewport()->installEventFilter(this);
    column->addWidget(fileList_);

    // The children of this frame are placed by hand, without a layout, so they must fit its 122 by
    // 96 pixels: the search text ends at 4 + 113 = 117 across, and the lowest controls end at 62 +
    // 25 = 87 and 61 + 26 = 87 down.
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

// The nesting from outside in: a column holds the horizontal splitter and the find bar; that
// splitter holds the vertical one and the summary pane; the vertical one holds the listing with
// its mark strip above the search results. The view must be made first, since the find bar and the
// summary pane are constructed with it.
QWidget* MainWindow::BuildListingArea(QWidget* parent) {
    // The view, the results pane of a search under it, the find bar at the bottom.
    auto* area = new QWidget(parent);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Beside them, "Übersicht" when shown.
    auto* beside = new QSplitter(Qt::Horizontal, area);
    beside->setObjectName("SummarySplitter");
    beside->setChildrenCollapsible(false);
    auto* split = new QSplitter(Qt::Vertical, beside);
    split->setObjectName("ListingSplitter");
    split->setChildrenCollapsible(false);
    auto* withMarks = new QWidget(split);
    auto* marksRow = new QHBoxLayout(withMarks);
    marksRow->setContentsMargins(0, 0, 0, 0);
    marksRow->setSpacing(0);
    editor_ = new ListingView(withMarks);
    // Drag events over the text reach the view's viewport and not this window, so eventFilter
    // picks them up there.
    editor_->viewport()->installEventFilter(this);
    markStrip_ = new LineMarkStrip(withMarks);
    markStrip_->hide();
    marksRow->addWidget(editor_, 1);
    marksRow->addWidget(markStrip_);
    findBar_ = new FindBar(editor_, area);
    split->addWidget(withMarks);
    split->addWidget(findBar_->ResultsPane());
    // Stretches of 3 and 1 share out extra height: of 400 pixels gained, the listing takes about
    // 300 and the results pane 100.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    summaryPane_ = new SummaryPane(editor_, beside);
    summaryPane_->hide();
    beside->addWidget(split);
    beside->addWidget(summaryPane_);
    beside->setStretchFactor(0, 3);
    beside->setStretchFactor(1, 1);
    column->addWidget(beside, 1);
    column->addWidget(findBar_);
    // The strip gets its marks from the summary the pane has just made, so both speak of the same
    // state of the listing.
    connect(summaryPane_, &SummaryPane::SummaryChanged, this, [this] {
        const ListingSummary& summary = summaryPane_->Summary();
        markStrip_->SetMarks(static_cast<int>(summary.lines), summary.panicLines, summary.malformedLines);
    });
    connect(summaryPane_, &SummaryPane::Told, this, [this](const QString& text) { statusBar()->showMessage(text, 8000); });
    connect(markStrip_, &LineMarkStrip::LineClicked, editor_, &ListingView::GoToLine);
    connect(findBar_, &FindBar::ShowOnlyMatches, summaryPane_, &SummaryPane::ShowOnly);
    // The button follows the view's own state rather than keeping one. A click on it calls
    // ShowAllLines, which emits this signal after the lines are back, and so the button hides
    // itself.
    connect(editor_, &ListingView::ShownLinesChanged, this, [this] { showAllLines_->setVisible(editor_->LinesHidden()); });
    // Progress is passed on for every load, but ShowRunProgress drops it outside a long run and
    // during the run's first half second.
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
    shortcut(QKeySequence(Qt::Key_F7), [this] { ToggleSummary(); });
    // F8 and Shift+F8 step through a group of the summary, so they do nothing while the pane is
    // hidden.
    shortcut(QKeySequence(Qt::Key_F8), [this] {
        if (summaryPane_->isVisible()) summaryPane_->GoToNextInGroup();
    });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8), [this] {
        if (summaryPane_->isVisible()) summaryPane_->GoToPreviousInGroup();
    });
    return area;
}

// A throw at any step skips the steps after it, is reported, and leaves the window open. If
// StartDecoding fails, the version texts stay empty and the filter boxes unchecked; if only the
// data folder cannot be listed, both are already set. Warnings are shown in either case, since
// they may explain the failure.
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

// The panel shows the warnings on one line, cut at the right when too long; the tooltip has each
// on a line of its own, in full. With no new warnings it returns early, so an earlier text stays
// up.
void MainWindow::ShowWarnings() {
    const std::vector<std::string> warnings = TakeWarnings();
    if (warnings.empty()) return;
    QStringList texts;
    for (const std::string& warning : warnings) texts << SystemText(warning);  // system messages, file names
    warningPanel_->setText(texts.join("  |  "));
    warningPanel_->setToolTip(PlainToolTip(texts.join("\n")));
    warningPanel_->show();
}

// The windows are not owned: main keeps them on its stack and destroys them before this window, so
// the destructor must not use them. Until this is called, the three PORT buttons do nothing.
void MainWindow::SetPortWindows(QWidget* portA1, QWidget* portA2, QWidget* portC3) {
    portA1_ = portA1;
    portA2_ = portA2;
    portC3_ = portC3;
}

// Runs may nest, and only the outermost starts the clock: an inner run begun after 400 ms does not
// delay the first progress text by another 500. Each call needs its EndLongRun, also when the work
// fails; otherwise the depth never returns to 0 and a pending close is never carried out.
void MainWindow::BeginLongRun() {
    if (runDepth_++ == 0) runClock_.start();
}

// Runs shorter than half a second show nothing, which avoids a flicker in the status bar.
void MainWindow::ShowRunProgress(const QString& text) {
    if (runDepth_ == 0 || runClock_.elapsed() < 500) return;
    statusBar()->showMessage(text);
    // Lets the text be painted while the work still holds the event loop. Keys and clicks wait
    // until later, but timers and socket notifiers run in here, among them the one through which
    // main closes the window on a signal. Callers must therefore expect other code of the program
    // to run during this call.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Only the outermost end clears the message and looks at the pending close; an inner one just
// lowers the depth, as from 2 to 1.
void MainWindow::EndLongRun() {
    if (--runDepth_ > 0) return;
    statusBar()->clearMessage();
    if (closePending_) {
        closePending_ = false;
        // Queued, so that the window closes from the event loop after the code that ran the work
        // has returned, not underneath it. The flag is cleared first, so one request leads to one
        // close.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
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

// The view counts lines by index, the dialog by line number, and LineNumber converts both ways. An
// answer of 0 or less means no jump; the focus returns to the view in either case.
void MainWindow::GoToLineNumber() {
    const int asked = askLineNumber_(static_cast<int>(LineNumber::OfIndex(editor_->CurrentLine()).Value()), editor_->LineCount());
    if (asked > 0) editor_->GoToLine(static_cast<int>(LineNumber(asked).Index()));
    editor_->setFocus();
}

namespace {

ScreenRect ScreenRectOf(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

}  // namespace

// The window is made and placed on the first call only; later calls leave it where the user has
// moved it and just show the topic.
void MainWindow::ShowHelp() {
    if (help_ == nullptr) {
        help_ = new HelpWindow();
        // Whole on the screen, and not under "Port C3", which stays above all windows.
        const QScreen* screen = this->screen();
        // An empty rectangle stands for nothing to keep clear of, when "Port C3" has not been set
        // or is not showing.
        const ScreenRect keepClear = portC3_ != nullptr && portC3_->isVisible() ? ScreenRectOf(portC3_->frameGeometry())
                                                                                : ScreenRect{};
        // Placed with room for the frame and title bar the window manager
        // adds; a window's position is its frame's.
        constexpr int kFrameWidth = 16;
        constexpr int kFrameHeight = 40;
        const ScreenRect place = PlaceWindow(ScreenRectOf(screen ? screen->availableGeometry() : geometry()),
                                             ScreenRectOf(frameGeometry()), keepClear, help_->width() + kFrameWidth,
                                             help_->height() + kFrameHeight);
        // Takes off again what was added for the frame. A help window 600 wide asks for a place of
        // 616 and, if it gets that, is 600 once more; a smaller place makes it smaller.
        help_->resize(place.width - kFrameWidth, place.height - kFrameHeight);
        help_->move(place.x, place.y);
    }
    try {
        // A failure here leaves the help window in being, so the next call only tries the topic
        // again.
        help_->ShowTopic(HelpFileName(), kHelpTopic);
    } catch (const std::exception& e) {
        ReportFailure(SystemText(e.what()) + "\n\nDie Hilfedatei fehlt.");
    }
}

void MainWindow::ShowSignalChart() {
    if (signalChart_ == nullptr) {
        signalChart_ = new SignalChartWindow(editor_, this);
        // The chart gets a function and not the name itself, so it sees the file shown at the time
        // it asks, also after another listing has been loaded.
        signalChart_->SetListingName([this] { return shownFileName_; });
    }
    ShowRestored(signalChart_);
    // The chart may already be open behind this window; raising and activating it brings it to the
    // front with the focus.
    signalChart_->raise();
    signalChart_->activateWindow();
}

void MainWindow::ToggleSummary() {
    const bool show = !summaryPane_->isVisible();
    summaryPane_->setVisible(show);
    markStrip_->setVisible(show);
}

void MainWindow::SelectAllEventTypes() {
    // The set is assigned before the boxes change because a box that is already checked emits
    // nothing: its type comes back through this line alone. Boxes that do change add their type
    // once more, which alters nothing when the set already holds it.
    EventFilter = kDefaultEventTypes;
    for (QCheckBox* box : filterBoxes_) box->setChecked(true);
}

void MainWindow::SelectNoEventTypes() {
    // Emptying the set directly also removes types that have no check box, which unchecking the
    // boxes could not do.
    EventFilter = EventTypeSet();
    for (QCheckBox* box : filterBoxes_) box->setChecked(false);
}

void MainWindow::ToggleEventType(QCheckBox* box) {
    const unsigned type = box->property("tag").toUInt();
    EventFilter = box->isChecked() ? EventFilter.With(type) : EventFilter.Without(type);
}

// Returning true keeps the event from the watched widget; whatever the three handlers do not take
// goes on as usual. The null test relies on BuildSidePanel running after BuildListingArea: once
// fileList_ is set, editor_ is as well.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The listing's events come while the window is still being built.
    if (fileList_ == nullptr) return QMainWindow::eventFilter(watched, event);
    if (watched == fileList_ && event->type() == QEvent::KeyPress && FileListKeyPressed(event)) return true;
    if (watched == fileList_->viewport() && FileListMouseEvent(event)) return true;
    if (watched == editor_->viewport() && ListingDragEvent(event)) return true;
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace capdecode
