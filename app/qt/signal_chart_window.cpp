#include "app/qt/signal_chart_window.h"

#include "app/decode_run.h"
#include "app/signal_vcd.h"
#include "app/port_bit_names.h"
#include "app/qt/cp1252_codec.h"
#include "app/qt/error_report.h"
#include "app/qt/file_names.h"
#include "app/qt/listing_view.h"
#include "app/qt/plain_text.h"
#include "app/view_text.h"
#include "env/output_file.h"
#include "env/text_file.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <span>

namespace capdecode {
namespace {

constexpr int kNameWidth = 330;
constexpr int kAxisHeight = 24;
constexpr double kMaxPixelsPerLine = 40;
constexpr int kRefreshDelayMs = 300;  // typing pauses this long before the chart follows

// The tracks below the bits.
enum class Track { Panic, Events, Malformed };
constexpr Track kTracks[] = {Track::Panic, Track::Events, Track::Malformed};
constexpr int kTrackCount = 3;

// The marks each track shows.
std::span<const MarkKind> TrackMarks(Track track) {
    static constexpr MarkKind kPanic[] = {MarkKind::Panic};
    static constexpr MarkKind kEvents[] = {MarkKind::Rd, MarkKind::Kb, MarkKind::Ta};
    static constexpr MarkKind kMalformed[] = {MarkKind::Malformed};
    switch (track) {
    case Track::Panic: return kPanic;
    case Track::Events: return kEvents;
    default: return kMalformed;
    }
}

QColor PortColor(PortId port) {
    switch (port) {
    case PortId::A1: return {0, 130, 70};
    case PortId::B2: return {30, 80, 200};
    default: return {190, 100, 0};
    }
}

QColor MarkColor(MarkKind kind) {
    switch (kind) {
    case MarkKind::Panic: return {215, 0, 0};
    case MarkKind::Rd: return {30, 80, 200};
    case MarkKind::Kb: return {0, 130, 70};
    case MarkKind::Ta: return {140, 40, 170};
    case MarkKind::Malformed: return {200, 120, 0};
    case MarkKind::Time: break;
    }
    return {150, 150, 150};
}

std::vector<int> PortChannels(PortId port) {
    std::vector<int> channels;
    for (int bit = 0; bit < 8; ++bit) channels.push_back(ChannelIndex(port, bit));
    return channels;
}

}  // namespace

SignalChartView::SignalChartView(QWidget* parent) : QWidget(parent) {
    setObjectName("SignalChartView");
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(kNameWidth + 200, kAxisHeight + (kChannelCount + kTrackCount) * 14);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont small("Arial");
    small.setPixelSize(12);
    setFont(small);
}

void SignalChartView::SetChart(const SignalChart* chart, std::function<QString(int idx)> shownLine) {
    chart_ = chart;
    shownLine_ = std::move(shownLine);
    if (fitted_) {
        FitAll();
    } else {
        ClampView();
        update();
        emit ViewMoved();
    }
}

void SignalChartView::SetChannels(const std::vector<int>& channels) {
    channels_ = channels;
    update();
}

int SignalChartView::PlotLeft() const {
    return kNameWidth;
}

int SignalChartView::PlotWidth() const {
    return std::max(1, width() - kNameWidth);
}

int SignalChartView::RowCount() const {
    return static_cast<int>(channels_.size()) + kTrackCount;
}

SignalChartView::Row SignalChartView::RowAt(int row) const {
    const int height = std::clamp((this->height() - kAxisHeight) / std::max(1, RowCount()), 14, 26);
    return {kAxisHeight + row * height, height};
}

std::pair<int, int> SignalChartView::ColumnLines(int col) const {
    const double from = firstLine_ + col * linesPerPixel_;
    const int first = static_cast<int>(std::floor(from));
    const int end = std::max(first + 1, static_cast<int>(std::ceil(from + linesPerPixel_)));
    return {first, std::min(end, chart_ ? chart_->lineCount : 0)};
}

int SignalChartView::LineAt(int x) const {
    if (chart_ == nullptr || x < PlotLeft()) return -1;
    const int line = static_cast<int>(std::floor(firstLine_ + (x - PlotLeft()) * linesPerPixel_));
    return line >= 0 && line < chart_->lineCount ? line : -1;
}

int SignalChartView::XOfLine(int idx) const {
    return PlotLeft() + static_cast<int>(std::lround((idx - firstLine_) / linesPerPixel_));
}

void SignalChartView::ClampView() {
    const int lines = chart_ ? chart_->lineCount : 0;
    const double fit = std::max(1, lines) / static_cast<double>(PlotWidth());
    linesPerPixel_ = std::clamp(linesPerPixel_, std::min(fit, 1 / kMaxPixelsPerLine), std::max(fit, 1 / kMaxPixelsPerLine));
    const double shown = PlotWidth() * linesPerPixel_;
    firstLine_ = std::clamp(firstLine_, 0.0, std::max(0.0, lines - shown));
}

void SignalChartView::SetFirstLine(double line) {
    firstLine_ = line;
    ClampView();
    update();
    emit ViewMoved();
}

void SignalChartView::ZoomBy(double factor, int atX) {
    const double offset = std::clamp(atX - PlotLeft(), 0, PlotWidth());
    const double anchor = firstLine_ + offset * linesPerPixel_;
    linesPerPixel_ /= factor;
    ClampView();
    firstLine_ = anchor - offset * linesPerPixel_;
    fitted_ = false;
    SetFirstLine(firstLine_);
}

void SignalChartView::FitAll() {
    linesPerPixel_ = std::max(1, chart_ ? chart_->lineCount : 1) / static_cast<double>(PlotWidth());
    fitted_ = true;
    SetFirstLine(0);
}

void SignalChartView::SetCursorLine(int idx) {
    cursorLine_ = idx;
    const double shown = PlotWidth() * linesPerPixel_;
    if (idx < firstLine_ || idx + 1 > firstLine_ + shown) {
        SetFirstLine(idx - shown / 2);
    } else {
        update();
    }
}

QString SignalChartView::HoverText(QPoint pos) const {
    int line = LineAt(pos.x());
    if (line < 0 || !shownLine_) return {};
    // Where a column spans many lines, the line of the row's own change or mark tells most.
    const auto [first, end] = ColumnLines(pos.x() - PlotLeft());
    for (int row = 0; row < RowCount(); ++row) {
        const Row r = RowAt(row);
        if (pos.y() < r.top || pos.y() >= r.top + r.height) continue;
        if (row < static_cast<int>(channels_.size())) {
            const auto& changes = chart_->traces[static_cast<size_t>(channels_[static_cast<size_t>(row)])].changes;
            const auto found = std::lower_bound(changes.begin(), changes.end(), first,
                                                [](const LevelChange& c, int idx) { return c.lineIdx < idx; });
            if (found != changes.end() && found->lineIdx < end) line = found->lineIdx;
        } else {
            int best = -1;
            for (MarkKind kind : TrackMarks(kTracks[row - static_cast<int>(channels_.size())])) {
                const int idx = chart_->FirstMarkIn(kind, first, end);
                if (idx >= 0 && (best < 0 || idx < best)) best = idx;
            }
            if (best >= 0) line = best;
        }
    }
    // As the view shows it: a long line (a binary file decoded as a capture) cut.
    return QString("Zeile %1: %2").arg(line + 1).arg(shownLine_(line));
}

void SignalChartView::DrawTrace(QPainter& painter, const SignalTrace& trace, Row row, QColor color) const {
    const int yHigh = row.top + 4;
    const int yLow = row.top + row.height - 4;
    QColor fill = color;
    fill.setAlpha(45);
    const QBrush unknown(QColor(150, 150, 150), Qt::BDiagPattern);
    const unsigned low = 1u << static_cast<unsigned>(BitLevel::Low);
    const unsigned high = 1u << static_cast<unsigned>(BitLevel::High);
    const unsigned unknownBit = 1u << static_cast<unsigned>(BitLevel::Unknown);
    painter.setPen(QPen(color, 1));

    auto drawRun = [&](int x0, int x1, unsigned mask, unsigned before) {
        const int w = x1 - x0;
        if (mask == low) {
            painter.drawLine(x0, yLow, x1 - 1, yLow);
        } else if (mask == high) {
            painter.fillRect(x0, yHigh, w, yLow - yHigh, fill);
            painter.drawLine(x0, yHigh, x1 - 1, yHigh);
        } else if (mask == unknownBit) {
            painter.fillRect(x0, yHigh, w, yLow - yHigh + 1, unknown);
        } else {
            painter.fillRect(x0, yHigh, w, yLow - yHigh + 1, color);  // changes within a column
        }
        const bool single = mask == low || mask == high || mask == unknownBit;
        const bool singleBefore = before == low || before == high || before == unknownBit;
        if (single && singleBefore && before != mask) painter.drawLine(x0, yHigh, x0, yLow);
    };

    std::vector<unsigned> masks;
    trace.LevelsInRanges(columns_, masks);
    const int columns = static_cast<int>(masks.size());
    int runStart = 0;
    unsigned runMask = 0;
    unsigned before = 0;
    int col = 0;
    for (; col < columns; ++col) {
        const unsigned mask = masks[static_cast<size_t>(col)];
        if (mask == 0) break;
        if (col > 0 && mask != runMask) {
            drawRun(PlotLeft() + runStart, PlotLeft() + col, runMask, before);
            before = runMask;
            runStart = col;
        }
        runMask = mask;
    }
    if (col > runStart) drawRun(PlotLeft() + runStart, PlotLeft() + col, runMask, before);
}

void SignalChartView::DrawMarks(QPainter& painter, MarkKind kind, Row row, QColor color) const {
    const int top = row.top + 3;
    const int height = row.height - 6;
    if (linesPerPixel_ < 1) {
        // Zoomed in: one block per line, apart from its neighbours.
        const std::vector<int>& lines = chart_->Marks(kind);
        const int last = static_cast<int>(firstLine_ + PlotWidth() * linesPerPixel_) + 1;
        for (auto it = std::lower_bound(lines.begin(), lines.end(), static_cast<int>(firstLine_));
             it != lines.end() && *it <= last; ++it) {
            const int x0 = XOfLine(*it);
            const int x1 = XOfLine(*it + 1);
            painter.fillRect(std::max(x0, PlotLeft()), top, std::max(1, x1 - x0 - 1), height, color);
        }
        return;
    }
    std::vector<int> firsts;
    chart_->FirstMarksInRanges(kind, columns_, firsts);
    int runStart = -1;
    const int columns = static_cast<int>(firsts.size());
    for (int col = 0; col <= columns; ++col) {
        const bool marked = col < columns && firsts[static_cast<size_t>(col)] >= 0;
        if (marked && runStart < 0) runStart = col;
        if (!marked && runStart >= 0) {
            painter.fillRect(PlotLeft() + runStart, top, col - runStart, height, color);
            runStart = -1;
        }
    }
}

void SignalChartView::DrawTimeAxis(QPainter& painter) const {
    const QFontMetrics metrics(font());
    const int bottom = RowAt(RowCount()).top;
    int freeX = PlotLeft();
    const QPen tick(QColor(110, 110, 110));
    const QPen grid(QColor(215, 215, 215), 1, Qt::DotLine);
    std::vector<int> firsts;
    chart_->FirstMarksInRanges(MarkKind::Time, columns_, firsts);
    const int columns = static_cast<int>(firsts.size());
    int previous = -1;
    for (int col = 0; col < columns; ++col) {
        const int idx = firsts[static_cast<size_t>(col)];
        if (idx < 0 || idx == previous) continue;  // zoomed in, a line spans many columns
        previous = idx;
        const int x = PlotLeft() + col;
        painter.setPen(tick);
        painter.drawLine(x, kAxisHeight - 6, x, kAxisHeight - 1);
        if (x < freeX || !shownLine_) continue;
        const std::string shown = shownLine_(idx).toStdString();  // a time line is ASCII
        const std::string_view mark = TimeMarkText(shown);
        const QString label = QString::fromLatin1(mark.data(), static_cast<qsizetype>(mark.size()));
        // A label that would run past the right edge is left out, as one that would overlap.
        if (x + 2 + metrics.horizontalAdvance(label) > PlotLeft() + PlotWidth()) continue;
        painter.drawText(x + 2, kAxisHeight - 9, label);
        painter.setPen(grid);
        painter.drawLine(x, kAxisHeight, x, bottom);
        freeX = x + metrics.horizontalAdvance(label) + 10;
    }
}

void SignalChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(0, 0, kNameWidth, height(), QColor(244, 244, 240));
    painter.fillRect(0, 0, width(), kAxisHeight, QColor(236, 236, 232));
    painter.setPen(QColor(80, 80, 80));
    painter.drawText(QRect(6, 0, kNameWidth - 12, kAxisHeight), Qt::AlignVCenter, "Kanal / Zeile \u2192");

    QFont bold = font();
    bold.setBold(true);
    for (int row = 0; row < RowCount(); ++row) {
        const Row r = RowAt(row);
        if (row % 2 == 1) painter.fillRect(PlotLeft(), r.top, PlotWidth(), r.height, QColor(248, 248, 250));
        painter.setPen(QColor(225, 225, 225));
        painter.drawLine(0, r.top + r.height - 1, width(), r.top + r.height - 1);
        QString name;
        QString detail;
        if (row < static_cast<int>(channels_.size())) {
            const int channel = channels_[static_cast<size_t>(row)];
            const PortId port = ChannelPort(channel);
            const PortBitName& bitName = PortBitNames(port)[static_cast<size_t>(ChannelBit(channel))];
            name = QString("%1.%2").arg(FromCp1252(PortName(port))).arg(ChannelBit(channel));
            detail = FromCp1252(bitName.terminal) + "  " + FromCp1252(bitName.meaning);
            painter.setPen(PortColor(port));
        } else {
            const Track track = kTracks[row - static_cast<int>(channels_.size())];
            name = track == Track::Panic ? "PANIC" : track == Track::Events ? "RD/KB/TA" : "Fehler";
            detail = track == Track::Panic    ? "PANIC-Zeilen"
                     : track == Track::Events ? "RD blau, KB gr\u00FCn, TA violett"
                                              : "fehlerhafte Zeilen (??, --)";
            painter.setPen(track == Track::Panic ? MarkColor(MarkKind::Panic) : QColor(60, 60, 60));
        }
        painter.setFont(bold);
        painter.drawText(QRect(6, r.top, 70, r.height), Qt::AlignVCenter, name);
        painter.setFont(font());
        painter.setPen(QColor(60, 60, 60));
        painter.drawText(QRect(78, r.top, kNameWidth - 82, r.height), Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(detail, Qt::ElideRight, kNameWidth - 82));
    }
    painter.setPen(QColor(160, 160, 160));
    painter.drawLine(kNameWidth - 1, 0, kNameWidth - 1, height());
    if (chart_ == nullptr || chart_->lineCount == 0) return;

    painter.setClipRect(PlotLeft(), 0, PlotWidth(), height());
    columns_.clear();
    for (int col = 0; col < PlotWidth(); ++col) columns_.push_back(ColumnLines(col));
    DrawTimeAxis(painter);
    for (size_t row = 0; row < channels_.size(); ++row) {
        const int channel = channels_[row];
        DrawTrace(painter, chart_->traces[static_cast<size_t>(channel)], RowAt(static_cast<int>(row)),
                  PortColor(ChannelPort(channel)));
    }
    const int trackRow = static_cast<int>(channels_.size());
    for (int track = 0; track < kTrackCount; ++track) {
        for (MarkKind kind : TrackMarks(kTracks[track])) DrawMarks(painter, kind, RowAt(trackRow + track), MarkColor(kind));
    }

    if (cursorLine_ >= 0 && cursorLine_ < chart_->lineCount) {
        const int x0 = XOfLine(cursorLine_);
        const int x = linesPerPixel_ < 1 ? (x0 + XOfLine(cursorLine_ + 1)) / 2 : x0;
        painter.setPen(QPen(QColor(0, 120, 215), 2));
        painter.drawLine(x, 0, x, RowAt(RowCount()).top);
    }
}

void SignalChartView::resizeEvent(QResizeEvent*) {
    if (fitted_) {
        FitAll();
    } else {
        ClampView();
        emit ViewMoved();
    }
}

void SignalChartView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ShiftModifier || delta.x() != 0) {
        const int steps = (delta.x() != 0 ? delta.x() : delta.y()) / 120;
        SetFirstLine(firstLine_ - steps * PlotWidth() * linesPerPixel_ / 10);
    } else if (delta.y() != 0) {
        ZoomBy(delta.y() > 0 ? 1.25 : 0.8, static_cast<int>(event->position().x()));
    }
    event->accept();
}

void SignalChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressPos_ = event->pos();
    pressFirstLine_ = firstLine_;
    dragging_ = false;
}

void SignalChartView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const int dx = event->pos().x() - pressPos_.x();
    if (!dragging_ && std::abs(dx) <= 3) return;
    dragging_ = true;
    fitted_ = false;
    SetFirstLine(pressFirstLine_ - dx * linesPerPixel_);
}

void SignalChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || dragging_) return;
    const int line = LineAt(event->pos().x());
    if (line >= 0) emit LineClicked(line);
}

void SignalChartView::keyPressEvent(QKeyEvent* event) {
    const int centre = PlotLeft() + PlotWidth() / 2;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: ZoomBy(1.5, centre); break;
    case Qt::Key_Minus: ZoomBy(1 / 1.5, centre); break;
    case Qt::Key_0:
    case Qt::Key_Home: FitAll(); break;
    case Qt::Key_Left: SetFirstLine(firstLine_ - PlotWidth() * linesPerPixel_ / 10); break;
    case Qt::Key_Right: SetFirstLine(firstLine_ + PlotWidth() * linesPerPixel_ / 10); break;
    default: QWidget::keyPressEvent(event);
    }
}

bool SignalChartView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = HoverText(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), PlainToolTip(text), this);
        }
        return true;
    }
    return QWidget::event(event);
}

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

    chooseExportFile = [this](const QString& title, const QString& filter, const QString& proposed) {
        QFileDialog dialog(this, title, proposed, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without the extension gets it: the filter shows only such files.
        dialog.setDefaultSuffix(QFileInfo(proposed).suffix());
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    auto* bar = new QHBoxLayout();
    bar->setSpacing(2);
    column->addLayout(bar);
    view_ = new SignalChartView(this);
    column->addWidget(view_, 1);
    scroll_ = new QScrollBar(Qt::Horizontal, this);
    scroll_->setObjectName("SignalScroll");
    column->addWidget(scroll_);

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
    std::vector<QAction*> channelActions;
    for (int channel = 0; channel < kChannelCount; ++channel) {
        const PortId port = ChannelPort(channel);
        const int bit = ChannelBit(channel);
        QAction* action = channelMenu->addAction(QString("%1.%2  %3").arg(FromCp1252(PortName(port))).arg(bit).arg(
            FromCp1252(PortBitNames(port)[static_cast<size_t>(bit)].meaning)));
        action->setCheckable(true);
        channelActions.push_back(action);
        if (bit == 7 && channel + 1 < kChannelCount) channelMenu->addSeparator();
    }
    auto showChannels = [this, channelActions](const std::vector<int>& channels) {
        for (size_t channel = 0; channel < channelActions.size(); ++channel) {
            const QSignalBlocker quiet(channelActions[channel]);
            channelActions[channel]->setChecked(std::count(channels.begin(), channels.end(), static_cast<int>(channel)) > 0);
        }
        view_->SetChannels(channels);
    };
    for (QAction* action : channelActions) {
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
        connect(b, &QToolButton::clicked, this, [showChannels, channels = preset.channels] { showChannels(channels()); });
    }
    QToolButton* choice = button("ChannelChoice", "Kan\u00E4le", "einzelne Bits ein- und ausblenden");
    choice->setMenu(channelMenu);
    choice->setPopupMode(QToolButton::InstantPopup);
    bar->addSpacing(16);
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
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        if (stale_ && isVisible()) Refresh();
    });
    connect(listing_, &ListingView::LinesChanged, this, &SignalChartWindow::LinesChanged);
    connect(listing_, &ListingView::CurrentLineChanged, view_, &SignalChartView::SetCursorLine);
    connect(view_, &SignalChartView::LineClicked, listing_, &ListingView::GoToLine);
    connect(view_, &SignalChartView::ViewMoved, this, &SignalChartWindow::UpdateScrollBar);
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
        return stale_ && idx >= listing_->LineCount() ? QString() : listing_->ShownLineText(idx);
    });
    view_->SetCursorLine(listing_->CurrentLine());
    return true;
}

void SignalChartWindow::LinesChanged() {
    stale_ = true;
    // Only an open window does the work; it catches up when shown.
    if (isVisible()) refreshTimer_.start();
}

void SignalChartWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale_) Refresh();
}

void SignalChartWindow::UpdateScrollBar() {
    const int shown = static_cast<int>(view_->PlotWidth() * view_->LinesPerPixel());
    const QSignalBlocker quiet(scroll_);
    scroll_->setRange(0, std::max(0, chart_.lineCount - shown));
    scroll_->setPageStep(std::max(1, shown));
    scroll_->setSingleStep(std::max(1, shown / 10));
    scroll_->setValue(static_cast<int>(view_->FirstLine()));
}

QString SignalChartWindow::PictureCaption() const {
    const std::string listing = listingName ? listingName() : std::string();
    const int first = static_cast<int>(view_->FirstLine());
    const int last = std::min(chart_.lineCount, first + static_cast<int>(view_->PlotWidth() * view_->LinesPerPixel()));
    return QString("%1, Zeilen %2 bis %3")
        .arg(listing.empty() ? QString("ohne Datei") : DisplayPath(listing))
        .arg(std::min(first + 1, std::max(chart_.lineCount, 1)))
        .arg(std::max(last, 1));
}

QImage SignalChartWindow::ChartPicture() const {
    // The chart with a line above it that says what it shows: a picture
    // passed on without its listing still tells where it came from.
    const QPixmap chart = view_->grab();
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
    picture.setText("Title", caption);
    return picture;
}

QString SignalChartWindow::ProposedName(const char* extension) const {
    const std::string listing = listingName ? listingName() : std::string();
    if (listing.empty()) return QString("signale.") + extension;
    const std::string vcd = VcdNameFor(listing);
    return DisplayPath(vcd.substr(0, vcd.size() - 3) + extension);
}

void SignalChartWindow::ExportVcd() {
    const QString name = chooseExportFile("VCD speichern", "VCD (*.vcd)", ProposedName("vcd"));
    if (name.isEmpty()) return;
    if (stale_ && !Refresh()) return;
    try {
        ReplaceFileAtomically(LocalPath(name), SignalVcd(chart_));
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void SignalChartWindow::ExportPng() {
    const QString name = chooseExportFile("Bild speichern", "PNG (*.png)", ProposedName("png"));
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
        ReplaceFileAtomically(LocalPath(name), std::string(png.constData(), static_cast<size_t>(png.size())));
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

}  // namespace capdecode
