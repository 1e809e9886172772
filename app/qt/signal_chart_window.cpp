/*
 * Builds the window that plots the listing's port bits: a button bar with presets and a channel
 * menu, the plot, and a scroll bar below it. An edit in the listing only marks the chart stale;
 * the rebuild waits for a pause in typing, for the window to be shown, or for a VCD export.
 * Refresh replaces chart_ and gives the view a pointer to it, and the view in turn reports its
 * moves to the scroll bar. Both exports ask for a name first, make their bytes in memory and only
 * then replace the target file.
 */
#include "app/qt/signal_chart_window.h"

#include "app/decode_run.h"
#include "app/signal_vcd.h"
#include "app/port_bit_names.h"
#include "app/qt/cp1252_codec.h"
#include "app/qt/error_report.h"
#include "app/qt/file_names.h"
#include "app/qt/listing_view.h"
#include "app/view_text.h"
#include "env/output_file.h"
#include "env/text_file.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace capdecode {
namespace {

constexpr int kRefreshDelayMs = 300;  // typing pauses this long before the chart follows

// Gives the channel indices of one port from bit 0 to bit 7. ChannelIndex does the mapping, so the
// presets hold no channel numbers of their own.
std::vector<int> PortChannels(PortId port) {
    std::vector<int> channels;
    for (int bit = 0; bit < 8; ++bit) channels.push_back(ChannelIndex(port, bit));
    return channels;
}

}  // namespace

std::vector<int> SignalChartWindow::DriveChannels() {
    return PortChannels(PortId::B2);
}

std::vector<int> SignalChartWindow::DoorChannels() {
    return PortChannels(PortId::C3);
}

std::vector<int> SignalChartWindow::A1Channels() {
    return PortChannels(PortId::A1);
}

std::vector<int> SignalChartWindow::AllChannels() {
    std::vector<int> channels;
    for (int channel = 0; channel < kChannelCount; ++channel) channels.push_back(channel);
    return channels;
}

SignalChartWindow::SignalChartWindow(ListingView* listing, QWidget* parent)
    : QWidget(parent, Qt::Window), listing_(listing) {
    setObjectName("SignalChartWindow");
    setWindowTitle("Signalverlauf");
    resize(1100, 720);

    chooseExportFile_ = [this](const QString& title, const QString& filter, const QString& proposed) {
        QFileDialog dialog(this, title, proposed, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without the extension gets it: the filter shows only such files.
        dialog.setDefaultSuffix(QFileInfo(proposed).suffix());
        // value(0) gives an empty string for an empty list instead of reading past its end. Both
        // exports take an empty name as cancelled.
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    auto* bar = new QHBoxLayout();
    bar->setSpacing(2);
    column->addLayout(bar);
    // view_ and scroll_ have no initialiser in the header, so they are made before anything that
    // uses them: showChannels below already calls view_ during construction.
    view_ = new SignalChartView(this);
    column->addWidget(view_, 1);
    scroll_ = new QScrollBar(Qt::Horizontal, this);
    scroll_->setObjectName("SignalScroll");
    column->addWidget(scroll_);

    // Each call appends to the bar, so the buttons stand in the order of the calls.
    auto button = [&](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        bar->addWidget(b);
        return b;
    };

    auto* channelMenu = new QMenu(this);
    channelMenu->setObjectName("ChannelMenu");
    // The position in this vector is the channel number. showChannels and the toggled handler both
    // count on it, so the loop must push one action per channel, in order.
    std::vector<QAction*> channelActions;
    for (int channel = 0; channel < kChannelCount; ++channel) {
        const PortId port = ChannelPort(channel);
        const int bit = ChannelBit(channel);
        QAction* action = channelMenu->addAction(QString("%1.%2  %3").arg(FromCp1252(PortName(port))).arg(bit).arg(
            FromCp1252(PortBitNames(port)[static_cast<size_t>(bit)].meaning)));
        action->setCheckable(true);
        channelActions.push_back(action);
        // With 24 channels in ports of eight, separators follow channels 7 and 15; the second test
        // keeps one from trailing after 23.
        if (bit == 7 && channel + 1 < kChannelCount) channelMenu->addSeparator();
    }
    // Sets ticks and view together. The vector is captured by value because the handlers that call
    // this outlive the constructor.
    auto showChannels = [this, channelActions](const std::vector<int>& channels) {
        for (size_t channel = 0; channel < channelActions.size(); ++channel) {
            // Without the blocker each changed tick would run the toggled handler, which would
            // hand the view a half-set selection.
            const QSignalBlocker quiet(channelActions[channel]);
            channelActions[channel]->setChecked(std::count(channels.begin(), channels.end(), static_cast<int>(channel)) > 0);
        }
        view_->SetChannels(channels);
    };
    for (QAction* action : channelActions) {
        // One tick changes one channel, but the list is gathered anew from all actions, so the
        // view gets it in ascending order whatever order the user ticked in.
        connect(action, &QAction::toggled, this, [this, channelActions] {
            std::vector<int> channels;
            for (size_t channel = 0; channel < channelActions.size(); ++channel) {
                if (channelActions[channel]->isChecked()) channels.push_back(static_cast<int>(channel));
            }
            view_->SetChannels(channels);
        });
    }

    const struct {
        const char* name;
        const char* text;
        const char* tip;
        std::vector<int> (*channels)();
    } presets[] = {
        {"PresetDrive", "Antrieb", "Port B2: die Antriebssignale", &DriveChannels},
        {"PresetDoors", "T\u00FCren", "Port C3: die T\u00FCrsignale", &DoorChannels},
        {"PresetA1", "A1", "Port A1", &A1Channels},
        {"PresetAll", "Alle", "alle 24 Bits", &AllChannels},
    };
    for (const auto& preset : presets) {
        QToolButton* b = button(preset.name, QString::fromUtf8(preset.text), QString::fromUtf8(preset.tip));
        // The function pointer is copied into the handler, since the presets array is gone when
        // the constructor returns.
        connect(b, &QToolButton::clicked, this, [showChannels, channels = preset.channels] { showChannels(channels()); });
    }
    QToolButton* choice = button("ChannelChoice", "Kan\u00E4le", "einzelne Bits ein- und ausblenden");
    choice->setMenu(channelMenu);
    choice->setPopupMode(QToolButton::InstantPopup);
    bar->addSpacing(16);
    // ZoomBy wants a widget column, hence PlotLeft is added to half the plot's width. The two
    // buttons use reciprocal factors, 1.5 and 1/1.5, so one step in and one out multiply to 1.
    auto zoomAtMiddle = [this](double factor) { view_->ZoomBy(factor, view_->PlotLeft() + view_->PlotWidth() / 2); };
    connect(button("ZoomIn", "+", "hineinzoomen (Mausrad, +)"), &QToolButton::clicked, this,
            [zoomAtMiddle] { zoomAtMiddle(1.5); });
    connect(button("ZoomOut", "\u2212", "herauszoomen (Mausrad, -)"), &QToolButton::clicked, this,
            [zoomAtMiddle] { zoomAtMiddle(1 / 1.5); });
    connect(button("ZoomFit", "Alles", "ganze Liste zeigen (0)"), &QToolButton::clicked, view_, &SignalChartView::FitAll);
    bar->addSpacing(16);
    connect(button("ExportVcd", "VCD\u2026", "Portbits als VCD-Datei speichern"), &QToolButton::clicked, this,
            &SignalChartWindow::ExportVcd);
    connect(button("ExportPng", "PNG\u2026", "das Bild als PNG-Datei speichern"), &QToolButton::clicked, this,
            &SignalChartWindow::ExportPng);
    bar->addStretch(1);
    showChannels(AllChannels());

    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshDelayMs);
    // Both conditions are tested again here: in the 300 ms the window may have been hidden, or an
    // export may already have refreshed the chart.
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        if (stale_ && isVisible()) Refresh();
    });
    connect(listing_, &ListingView::LinesChanged, this, &SignalChartWindow::LinesChanged);
    connect(listing_, &ListingView::CurrentLineChanged, view_, &SignalChartView::SetCursorLine);
    connect(view_, &SignalChartView::LineClicked, listing_, &ListingView::GoToLine);
    connect(view_, &SignalChartView::ViewMoved, this, &SignalChartWindow::UpdateScrollBar);
    // The bar counts whole lines while the view's first line may be a fraction. At 12.4 a bar
    // value of 12 is no move; passing it on would pull the view back to 12.0.
    connect(scroll_, &QScrollBar::valueChanged, view_, [this](int value) {
        if (value != static_cast<int>(view_->FirstLine())) view_->SetFirstLine(value);
    });
}

SignalChart ChartOfListing(const ListingView& listing) {
    return ChartOfShownText(listing.Utf8Text(), static_cast<size_t>(listing.HeaderLines()),
                            [&listing](std::string_view shown, std::string& buffer) {
                                return listing.LineBytes(shown, buffer);
                            });
}

// The new chart is complete before it is assigned, so a throw while building leaves the old one on
// show. stale_ then stays true, and the next edit, showing or VCD export tries again.
bool SignalChartWindow::Refresh() {
    try {
        chart_ = ChartOfListing(*listing_);
    } catch (const std::exception& e) {
        // Out of memory, say: the program, and the listing's unsaved edits, go on.
        ReportFailure("Signalverlauf: " + SystemText(FailureText(e)) +
                      ". Er zeigt weiter den Stand vor der letzten \u00C4nderung.");
        return false;
    }
    stale_ = false;
    // Until the next refresh the listing may have fewer lines than the chart.
    view_->SetChart(&chart_, [this](int idx) {
        // With 1000 lines charted and 990 left in the listing, index 995 gives an empty text
        // instead of asking for a line that is gone.
        return stale_ && idx >= listing_->LineCount() ? QString() : listing_->ShownLineText(idx);
    });
    // Comes after SetChart, because setting the cursor scrolls its line into view and that has to
    // happen on the new chart.
    view_->SetCursorLine(listing_->CurrentLine());
    return true;
}

void SignalChartWindow::LinesChanged() {
    // Set for a hidden window too, which is how showEvent knows there is work. Starting a running
    // timer begins its interval anew, so a burst of edits costs one rebuild.
    stale_ = true;
    // Only an open window does the work; it catches up when shown.
    if (isVisible()) refreshTimer_.start();
}

void SignalChartWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // stale_ starts out true, so the first showing builds the first chart.
    if (stale_) Refresh();
}

void SignalChartWindow::UpdateScrollBar() {
    const ChartViewport& viewport = view_->Viewport();
    // setRange and setValue can emit valueChanged, which would send the view a whole line number
    // while it is itself reporting its position.
    const QSignalBlocker quiet(scroll_);
    scroll_->setRange(0, viewport.ScrollMaximum());
    scroll_->setPageStep(viewport.PageLines());
    // A tenth of a page per step: 250 lines give 25, while 8 lines would give 0 and a dead arrow
    // button, hence the minimum of 1.
    scroll_->setSingleStep(std::max(1, viewport.PageLines() / 10));
    scroll_->setValue(static_cast<int>(viewport.FirstLine()));
}

QString SignalChartWindow::PictureCaption() const {
    // An unset std::function throws when called, so a window without SetListingName counts as
    // having no file.
    const std::string listing = listingName_ ? listingName_() : std::string();
    const auto [first, last] = view_->Viewport().ShownLineNumbers();
    return QString("%1, Zeilen %2 bis %3")
        .arg(listing.empty() ? QString("ohne Datei") : DisplayPath(listing))
        .arg(first.Value())
        .arg(last.Value());
}

QImage SignalChartWindow::ChartPicture() const {
    // The chart with a line above it that says what it shows: a picture
    // passed on without its listing still tells where it came from.
    const QPixmap chart = view_->grab();
    // The band is the font height plus 8: at 16 pixels it is 24, and the chart is drawn from row
    // 24 down.
    const int band = view_->fontMetrics().height() + 8;
    QImage picture(chart.width(), chart.height() + band, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setFont(view_->font());
    painter.setPen(QColor(40, 40, 40));
    const QString caption = PictureCaption();
    painter.drawText(QRect(6, 0, chart.width() - 12, band), Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(caption, Qt::ElideMiddle, chart.width() - 12));
    painter.drawPixmap(0, band, chart);
    painter.end();
    // The PNG text holds the full caption, while the drawn one may be shortened in the middle.
    picture.setText("Title", caption);
    return picture;
}

QString SignalChartWindow::ProposedName(const char* extension) const {
    const std::string listing = listingName_ ? listingName_() : std::string();
    if (listing.empty()) return QString("signale.") + extension;
    // Relies on VcdNameFor ending its result in a three-letter extension: run.vcd is cut to "run."
    // and becomes run.png.
    const std::string vcd = VcdNameFor(listing);
    return DisplayPath(vcd.substr(0, vcd.size() - 3) + extension);
}

void SignalChartWindow::ExportVcd() {
    const QString name = chooseExportFile_("VCD speichern", "VCD (*.vcd)", ProposedName("vcd"));
    if (name.isEmpty()) return;
    // The file has to hold the latest edits, so a failed refresh ends the export; Refresh has
    // already reported it. The whole chart is written, not just the ticked channels.
    if (stale_ && !Refresh()) return;
    try {
        ReplaceFileAtomically(LocalPath(name), SignalVcd(chart_));
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void SignalChartWindow::ExportPng() {
    const QString name = chooseExportFile_("Bild speichern", "PNG (*.png)", ProposedName("png"));
    if (name.isEmpty()) return;
    // Made in memory, then written like every file of the program: a failure
    // says why and leaves an old file whole.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!ChartPicture().save(&buffer, "PNG")) {
        ReportFailure(name + ": Das Bild kann nicht erzeugt werden.");
        return;
    }
    try {
        // The size is passed along because PNG data contains zero bytes, and a string made from
        // the pointer alone would end at the first.
        ReplaceFileAtomically(LocalPath(name), std::string(png.constData(), static_cast<size_t>(png.size())));
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

}  // namespace capdecode
