/*
 * Paints port bit levels and line marks along the lines of a listing, and turns wheel, mouse and
 * keys into scrolling, zooming and clicks on a line. viewport_ maps lines to pixel columns; the
 * methods that scroll or zoom it end in Moved, which repaints and tells listeners. At each paint
 * of a loaded chart, paintEvent fills columns_ from the viewport before the axis, traces and marks
 * read it. The chart is borrowed, not copied, so it must stay alive until SetChart replaces it.
 */
#include "app/qt/signal_chart_view.h"

#include "app/port_bit_names.h"
#include "app/qt/cp1252_codec.h"
#include "app/qt/plain_text.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace capdecode {
namespace {

constexpr int kNameWidth = 330;
constexpr int kAxisHeight = 24;
constexpr int kTrackCount = static_cast<int>(std::size(kChartTracks));
constexpr double kScrollShare = 0.1;  // a wheel step or an arrow key

QColor PortColor(PortId port) {
    switch (port) {
    case PortId::A1: return {0, 130, 70};
    case PortId::B2: return {30, 80, 200};
    default: return {190, 100, 0};
    }
}

// There is no default label, so a compiler that checks enum switches can point out a kind missing
// here. Time leaves the switch and gets the grey below it.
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

}  // namespace

SignalChartView::SignalChartView(QWidget* parent) : QWidget(parent) {
    setObjectName("SignalChartView");
    setFocusPolicy(Qt::StrongFocus);
    // 14 is also the smallest row height RowAt gives, so at the minimum height kChannelCount
    // channels and the tracks still fit.
    setMinimumSize(kNameWidth + 200, kAxisHeight + (kChannelCount + kTrackCount) * 14);
    // Qt no longer clears the background before a paint, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont small("Arial");
    small.setPixelSize(12);
    setFont(small);
}

void SignalChartView::Moved() {
    update();
    emit ViewMoved();
}

// A null chart empties the view: the line count becomes 0 and paintEvent stops after the names.
// shownLine may be empty too; hover texts and time labels are then left out.
void SignalChartView::SetChart(const SignalChart* chart, std::function<QString(int idx)> shownLine) {
    chart_ = chart;
    shownLine_ = std::move(shownLine);
    viewport_.SetLineCount(chart_ ? chart_->lineCount : 0);
    Moved();
}

// The numbers index the chart's traces without a check, so they must be valid channels. Rows
// change but the shown lines do not, hence a repaint without ViewMoved.
void SignalChartView::SetChannels(const std::vector<int>& channels) {
    channels_ = channels;
    update();
}

int SignalChartView::PlotLeft() const {
    return kNameWidth;
}

// Gives -1 without a chart and over the name column. Callers test for a negative result before
// they use the line.
int SignalChartView::LineAt(int x) const {
    return chart_ == nullptr || x < PlotLeft() ? -1 : viewport_.LineAtColumn(x - PlotLeft());
}

void SignalChartView::SetFirstLine(double line) {
    viewport_.SetFirstLine(line);
    Moved();
}

// atX is a widget coordinate, while the viewport counts columns from the plot's left edge: 430
// becomes column 100.
void SignalChartView::ZoomBy(double factor, int atX) {
    viewport_.ZoomBy(factor, atX - PlotLeft());
    Moved();
}

void SignalChartView::FitAll() {
    viewport_.FitAll();
    Moved();
}

// True from the viewport is passed on as a move; otherwise a repaint is enough to show the cursor
// at its new line.
void SignalChartView::SetCursorLine(int idx) {
    if (viewport_.SetCursorLine(idx)) {
        Moved();
    } else {
        update();
    }
}

int SignalChartView::RowCount() const {
    return static_cast<int>(channels_.size()) + kTrackCount;
}

// Rows share the height below the axis, within 14 to 26 pixels: 444 pixels and 20 rows give (444 -
// 24) / 20 = 21. With 40 rows the share of 10 is raised to 14, and the lowest rows run off the
// widget. Passing RowCount() is allowed: its top is the lower edge of the last row, which the time
// axis and the cursor use.
SignalChartView::Row SignalChartView::RowAt(int row) const {
    const int height = std::clamp((this->height() - kAxisHeight) / std::max(1, RowCount()), 14, 26);
    return {kAxisHeight + row * height, height};
}

// Starts from the line at the pointer's x, then lets the row under the pointer choose a line from
// those its pixel column covers. On the axis or below the last row no row matches, and the first
// line stands. The early return also covers a null chart, as LineAt gives -1 for it.
QString SignalChartView::HoverText(QPoint pos) const {
    int line = LineAt(pos.x());
    if (line < 0 || !shownLine_) return {};
    const LineRange column = viewport_.ColumnLines(pos.x() - PlotLeft());
    const int channelRows = static_cast<int>(channels_.size());
    for (int row = 0; row < RowCount(); ++row) {
        const Row r = RowAt(row);
        // The bottom edge is excluded, so a pixel on a border belongs to one row.
        if (pos.y() < r.top || pos.y() >= r.top + r.height) continue;
        line = row < channelRows
                   ? HoverLineOfTrace(chart_->traces[static_cast<size_t>(channels_[static_cast<size_t>(row)])], column, line)
                   : HoverLineOfTrack(*chart_, kChartTracks[row - channelRows], column, line);
    }
    // As the view shows it: a long line (a binary file decoded as a capture) cut.
    return QString("Zeile %1: %2").arg(LineNumber::OfIndex(line).Value()).arg(shownLine_(line));
}

// Needs no chart, so the names also appear in an empty view. It paints the row stripes and
// separators across the plot as well, and must therefore run before the traces and before the clip
// is set.
void SignalChartView::DrawNames(QPainter& painter) const {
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
            // Whatever is neither Panic nor Events is labelled as the error track, so a track
            // added to kChartTracks needs its own name and detail here.
            const ChartTrack track = kChartTracks[row - static_cast<int>(channels_.size())];
            name = track == ChartTrack::Panic ? "PANIC" : track == ChartTrack::Events ? "RD/KB/TA" : "Fehler";
            detail = track == ChartTrack::Panic    ? "PANIC-Zeilen"
                     : track == ChartTrack::Events ? "RD blau, KB gr\u00FCn, TA violett"
                                                   : "fehlerhafte Zeilen (??, --)";
            painter.setPen(track == ChartTrack::Panic ? MarkColor(MarkKind::Panic) : QColor(60, 60, 60));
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
}

void SignalChartView::DrawTimeAxis(QPainter& painter) const {
    const QFontMetrics metrics(font());
    // A time line is ASCII.
    const auto label = [this](int idx) {
        // The text is held in a local because the mark is a view; fromLatin1 copies the characters
        // before the local goes.
        const std::string shown = shownLine_ ? shownLine_(idx).toStdString() : std::string();
        const std::string_view mark = TimeMarkText(shown);
        return QString::fromLatin1(mark.data(), static_cast<qsizetype>(mark.size()));
    };
    // The callback measures a label in this widget's font, which TimeTicks cannot know by itself;
    // without a source of line text it gives -1.
    const std::vector<TimeTick> ticks = TimeTicks(*chart_, columns_, [&](int idx) {
        return shownLine_ ? metrics.horizontalAdvance(label(idx)) : -1;
    });
    const int bottom = RowAt(RowCount()).top;
    const QPen tick(QColor(110, 110, 110));
    const QPen grid(QColor(215, 215, 215), 1, Qt::DotLine);
    for (const TimeTick& each : ticks) {
        const int x = PlotLeft() + each.col;
        painter.setPen(tick);
        painter.drawLine(x, kAxisHeight - 6, x, kAxisHeight - 1);
        // A tick without a label keeps its short stroke on the axis but gets no grid line.
        if (!each.labelled) continue;
        painter.drawText(x + kTimeLabelIndent, kAxisHeight - 9, label(each.lineIdx));
        painter.setPen(grid);
        painter.drawLine(x, kAxisHeight, x, bottom);
    }
}

// Draws neighbouring columns with the same set of levels as one run. For low, low, high, empty,
// the loop draws columns 0 to 1 as low when it meets the high, then stops at the empty one; the
// call after the loop draws column 2 as high, with an edge since the run before it was low.
void SignalChartView::DrawTrace(QPainter& painter, const SignalTrace& trace, Row row, QColor color) const {
    const int yHigh = row.top + 4;
    const int yLow = row.top + row.height - 4;
    QColor fill = color;
    fill.setAlpha(45);
    const QBrush unknown(QColor(150, 150, 150), Qt::BDiagPattern);
    // Each level is the bit at its enum value, so a mask is the set of levels that occur in one
    // column. A mask with more than one bit means the signal changes inside that pixel.
    const unsigned low = 1u << static_cast<unsigned>(BitLevel::Low);
    const unsigned high = 1u << static_cast<unsigned>(BitLevel::High);
    const unsigned unknownBit = 1u << static_cast<unsigned>(BitLevel::Unknown);
    painter.setPen(QPen(color, 1));

    // Covers x0 up to but not including x1; the lines end at x1 - 1 because drawLine includes its
    // end point.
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
        // An edge is drawn between two different single levels. A mixed block already fills the
        // height, and the first run has a before of 0, so neither gets one.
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
        // A column without levels ends the trace; what lies to its right stays blank.
        if (mask == 0) break;
        // At column 0 runMask is still 0 and belongs to no run, so there is nothing to draw yet.
        if (col > 0 && mask != runMask) {
            drawRun(PlotLeft() + runStart, PlotLeft() + col, runMask, before);
            before = runMask;
            runStart = col;
        }
        runMask = mask;
    }
    // The loop draws a run when the next one starts, so the last is still open here. If the first
    // column was empty, col equals runStart and nothing is drawn.
    if (col > runStart) drawRun(PlotLeft() + runStart, PlotLeft() + col, runMask, before);
}

void SignalChartView::DrawTraces(QPainter& painter) const {
    for (size_t row = 0; row < channels_.size(); ++row) {
        const int channel = channels_[row];
        DrawTrace(painter, chart_->traces[static_cast<size_t>(channel)], RowAt(static_cast<int>(row)),
                  PortColor(ChannelPort(channel)));
    }
}

void SignalChartView::DrawMarks(QPainter& painter, MarkKind kind, Row row, QColor color) const {
    const int top = row.top + 3;
    const int height = row.height - 6;
    if (viewport_.LinesPerPixel() < 1) {
        // Zoomed in: one block per line, apart from its neighbours.
        const std::vector<int>& lines = chart_->Marks(kind);
        // Rounding down keeps a line that is partly scrolled off at the left, and the extra line
        // in last does the same at the right. The binary search relies on the marks being in
        // ascending order.
        const int first = static_cast<int>(viewport_.FirstLine());
        const int last = static_cast<int>(viewport_.FirstLine() + viewport_.ShownLines()) + 1;
        for (auto it = std::lower_bound(lines.begin(), lines.end(), first); it != lines.end() && *it <= last; ++it) {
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
    // Runs one column past the end, where marked is false, so that a run reaching the right edge
    // is drawn too. Firsts of 5, -1, 9, 12 give a block at column 0 and one over columns 2 and 3.
    for (int col = 0; col <= columns; ++col) {
        const bool marked = col < columns && firsts[static_cast<size_t>(col)] >= 0;
        if (marked && runStart < 0) runStart = col;
        if (!marked && runStart >= 0) {
            painter.fillRect(PlotLeft() + runStart, top, col - runStart, height, color);
            runStart = -1;
        }
    }
}

void SignalChartView::DrawTracks(QPainter& painter) const {
    const int trackRow = static_cast<int>(channels_.size());
    for (int track = 0; track < kTrackCount; ++track) {
        // Kinds on the same track share a row, so where they meet in a column the one drawn later
        // covers the earlier.
        for (MarkKind kind : TrackMarks(kChartTracks[track])) {
            DrawMarks(painter, kind, RowAt(trackRow + track), MarkColor(kind));
        }
    }
}

void SignalChartView::DrawCursor(QPainter& painter) const {
    const int line = viewport_.CursorLine();
    // A negative line means no cursor, and one past the end of the chart has no place to be drawn.
    if (line < 0 || line >= chart_->lineCount) return;
    const int x = PlotLeft() + viewport_.CursorColumn(line);
    painter.setPen(QPen(QColor(0, 120, 215), 2));
    painter.drawLine(x, 0, x, RowAt(RowCount()).top);
}

void SignalChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    DrawNames(painter);
    // The drawing methods below dereference chart_ without a check of their own and rely on this
    // return.
    if (chart_ == nullptr || chart_->lineCount == 0) return;

    painter.setClipRect(PlotLeft(), 0, PlotWidth(), height());
    // Must come before the axis, traces and tracks, which would otherwise draw with the columns of
    // an earlier paint. The cursor comes last to lie on top.
    viewport_.ColumnRanges(columns_);
    DrawTimeAxis(painter);
    DrawTraces(painter);
    DrawTracks(painter);
    DrawCursor(painter);
}

// Qt repaints after a resize by itself, so the signal is sent without going through Moved.
void SignalChartView::resizeEvent(QResizeEvent*) {
    viewport_.SetPlotWidth(width() - kNameWidth);
    emit ViewMoved();
}

void SignalChartView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ShiftModifier || delta.x() != 0) {
        // A usual wheel notch is 120 units. One notch towards the user gives -1 step, which the
        // sign below turns into a scroll forward by kScrollShare.
        const int steps = (delta.x() != 0 ? delta.x() : delta.y()) / 120;
        viewport_.ScrollBy(-steps * kScrollShare);
        Moved();
    } else if (delta.y() != 0) {
        // Just the direction counts here, not the amount. 1.25 and 0.8 are reciprocal, so one step
        // in and one out cancel.
        ZoomBy(delta.y() > 0 ? 1.25 : 0.8, static_cast<int>(event->position().x()));
    }
    event->accept();
}

// A press only notes where it began; whether it is a click or a drag is settled by the moves that
// follow and by the release.
void SignalChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressPos_ = event->pos();
    pressFirstLine_ = viewport_.FirstLine();
    dragging_ = false;
}

void SignalChartView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const int dx = event->pos().x() - pressPos_.x();
    // Up to 3 pixels of movement still count as a click. Once dragging has begun the test is
    // skipped, so the view also follows the pointer back to its start.
    if (!dragging_ && std::abs(dx) <= 3) return;
    dragging_ = true;
    // The distance is taken from the press, together with the first line at that time, so rounding
    // does not add up over many small moves.
    viewport_.DragFrom(pressFirstLine_, dx);
    Moved();
}

void SignalChartView::mouseReleaseEvent(QMouseEvent* event) {
    // The end of a drag is no click, so it reports no line.
    if (event->button() != Qt::LeftButton || dragging_) return;
    const int line = LineAt(event->pos().x());
    if (line >= 0) emit LineClicked(line);
}

void SignalChartView::keyPressEvent(QKeyEvent* event) {
    // Keys have no pointer position, so they zoom about the middle of the plot.
    const int centre = PlotLeft() + PlotWidth() / 2;
    switch (event->key()) {
    case Qt::Key_Plus:
    // On many layouts plus shares its key with the equals sign, so zooming in works without Shift.
    case Qt::Key_Equal: ZoomBy(1.5, centre); break;
    case Qt::Key_Minus: ZoomBy(1 / 1.5, centre); break;
    case Qt::Key_0:
    case Qt::Key_Home: FitAll(); break;
    case Qt::Key_Left:
        viewport_.ScrollBy(-kScrollShare);
        Moved();
        break;
    case Qt::Key_Right:
        viewport_.ScrollBy(kScrollShare);
        Moved();
        break;
    // The base class ignores keys it does not use, which lets them travel on to the parent widget.
    default: QWidget::keyPressEvent(event);
    }
}

bool SignalChartView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = HoverText(help->pos());
        // Hides a tooltip still open from another spot when the pointer is where there is no text.
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), PlainToolTip(text), this);
        }
        return true;
    }
    return QWidget::event(event);
}

}  // namespace capdecode
