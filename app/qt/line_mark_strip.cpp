/*
 * Scales line indexes to pixel rows and back, so that marks and clicks share one mapping. SetMarks
 * stores the two lists and requests a repaint; paintEvent draws them through YOfLine. A left click
 * searches the same lists for a nearby mark and emits LineClicked, leaving the move itself to the
 * receiver.
 */
#include "app/qt/line_mark_strip.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace capdecode {
namespace {

constexpr int kWidth = 10;
constexpr int kMarkHeight = 3;

}  // namespace

LineMarkStrip::LineMarkStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("LineMarkStrip");
    setFixedWidth(kWidth);
    setToolTip("PANIC-Zeilen (rot) und fehlerhafte Zeilen (gelb) der Liste; Klick: dorthin");
}

void LineMarkStrip::SetMarks(int lineCount, std::vector<int> panics, std::vector<int> malformed) {
    lineCount_ = lineCount;
    panics_ = std::move(panics);
    malformed_ = std::move(malformed);
    update();
}

int LineMarkStrip::YOfLine(int idx) const {
    if (lineCount_ <= 0) return 0;
    return static_cast<int>(static_cast<long long>(idx) * std::max(1, height() - kMarkHeight) / lineCount_);
}

int LineMarkStrip::LineAt(int y) const {
    if (lineCount_ <= 0) return 0;
    const int usable = std::max(1, height() - kMarkHeight);
    // Clamped because a click in the bottom kMarkHeight pixels would otherwise give lineCount_ or
    // more.
    return std::clamp(static_cast<int>(static_cast<long long>(y) * lineCount_ / usable), 0, lineCount_ - 1);
}

void LineMarkStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xf4, 0xf4, 0xf0));
    // Malformed first: where both fall on one pixel, the panic shows.
    const struct {
        const std::vector<int>& lines;
        QColor color;
    } layers[] = {{malformed_, QColor(0xe0, 0xa0, 0x00)}, {panics_, QColor(0xd0, 0x10, 0x10)}};
    for (const auto& layer : layers) {
        int lastY = -1;
        for (const int line : layer.lines) {
            const int y = YOfLine(line);
            if (y == lastY) continue;  // thousands of lines on one pixel row paint once
            painter.fillRect(1, y, kWidth - 2, kMarkHeight, layer.color);
            lastY = y;
        }
    }
}

void LineMarkStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || lineCount_ <= 0) return;
    // The marked line nearest the click, if one is within a few pixels.
    const int y = static_cast<int>(event->position().y());
    int best = LineAt(y);
    int bestDistance = kMarkHeight + 2;
    for (const std::vector<int>* lines : {&panics_, &malformed_}) {
        // The binary search and the early loop end rely on ascending indexes.
        const auto near = std::lower_bound(lines->begin(), lines->end(), LineAt(std::max(0, y - bestDistance)));
        for (auto it = near; it != lines->end() && YOfLine(*it) <= y + bestDistance; ++it) {
            const int distance = std::abs(YOfLine(*it) + kMarkHeight / 2 - y);
            // Strictly nearer wins, so a tie keeps the panic, searched first. Clicking at 100 with
            // a mark at 97 gives |97 + 1 - 100| = 2.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = *it;
            }
        }
    }
    emit LineClicked(best);
}

}  // namespace capdecode
