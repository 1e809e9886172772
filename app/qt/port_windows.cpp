/*
 * Draws the bit table of a controller port and wraps it in a fixed-size top-level window. The
 * window's constructor creates the picture as its child and, if asked, ties hiding to focus
 * changes; the picture looks up the bit names at paint time, so nothing is cached. The windows for
 * the ports differ in their constructor arguments alone.
 */
#include "app/qt/port_windows.h"

#include "app/port_bit_names.h"
#include "app/qt/cp1252_codec.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QWindow>

namespace capdecode {
namespace {

// CustomizeWindowHint switches off the default title bar, so the minimise and maximise buttons are
// absent because they are not listed.
constexpr Qt::WindowFlags kPortWindowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

}  // namespace

PortPicture::PortPicture(PortId port, QWidget* parent) : QWidget(parent), port_(port) {}

void PortPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 252, 230));
    painter.setPen(Qt::black);
    QFont font("Arial");
    font.setPixelSize(13);
    painter.setFont(font);

    // One heading row and eight bit rows. The division rounds down: a height of 265 gives rows of
    // 29, and the 4 pixels left over stay background.
    const int rowHeight = height() / 9;
    const int bitWidth = 24;
    const int bitsWidth = 8 * bitWidth;
    const int terminalWidth = 120;
    const int left = 4;
    // drawRect with this pen covers one pixel more than the box's width and height, so the box is
    // reduced by one to keep the border inside its cell.
    auto cell = [&](int x, int row, int w, const QString& text, Qt::Alignment align) {
        const QRect box(x, row * rowHeight, w, rowHeight);
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.drawText(box.adjusted(4, 0, -4, 0), align | Qt::AlignVCenter, text);
    };
    const int explanationWidth = width() - left - bitsWidth - terminalWidth - 4;

    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    for (int col = 0; col < 8; ++col) cell(left + col * bitWidth, 0, bitWidth, QString::number(7 - col), Qt::AlignHCenter);
    cell(left + bitsWidth, 0, terminalWidth, "Klemme", Qt::AlignLeft);
    cell(left + bitsWidth + terminalWidth, 0, explanationWidth, "Erklärung", Qt::AlignLeft);
    painter.setFont(font);

    const auto& names = PortBitNames(port_);
    for (int bit = 0; bit < 8; ++bit) {
        const int row = bit + 1;
        for (int col = 0; col < 8; ++col) {
            // The heading counts down from 7, so bit 0 has its "1" in the rightmost column and the
            // ones run down to the left.
            cell(left + col * bitWidth, row, bitWidth, 7 - col == bit ? "1" : "", Qt::AlignHCenter);
        }
        cell(left + bitsWidth, row, terminalWidth, FromCp1252(names[bit].terminal), Qt::AlignLeft);
        cell(left + bitsWidth + terminalWidth, row, explanationWidth, FromCp1252(names[bit].meaning),
             Qt::AlignLeft);
    }
}

// The widget has no parent, so its creator owns it; the picture belongs to the window.
PortPictureWindow::PortPictureWindow(const QString& objectName, const QString& caption, QSize clientSize, QSize pictureSize,
                       QPoint position, PortId port, bool hideOnDeactivate, bool stayOnTop)
    : QWidget(nullptr, kPortWindowFlags | (stayOnTop ? Qt::WindowStaysOnTopHint : Qt::WindowFlags())) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setFixedSize(clientSize);
    move(position);
    auto* picture = new PortPicture(port, this);
    picture->setObjectName("Image1");
    picture->setGeometry(QRect(QPoint(0, 0), pictureSize));
    // Another window of this program taking the focus hides it, also when
    // the user went to another program in between; that switch alone (no
    // window of ours has the focus) does not.
    if (hideOnDeactivate) {
        // With this as the context object, Qt drops the connection when the window is destroyed.
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
            if (focus != nullptr && focus != windowHandle() && isVisible()) hide();
        });
    }
}

PortA1Window::PortA1Window()
    : PortPictureWindow("Form2", "PORT A1", {638, 269}, {633, 265}, {181, 136}, PortId::A1, true, false) {}

PortA2Window::PortA2Window()
    : PortPictureWindow("Form3", "PORT A2 (B2)", {637, 285}, {633, 281}, {158, 209}, PortId::B2, true, false) {}

PortC3Window::PortC3Window() : PortPictureWindow("Form6", "Port C3", {615, 236}, {615, 236}, {246, 190}, PortId::C3, false, true) {}

}  // namespace capdecode
