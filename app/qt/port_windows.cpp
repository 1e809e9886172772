#include "app/qt/port_windows.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace capdecode {
namespace {

constexpr PortBitRow kPortA1[8] = {
    {"X300.28 [334]", "Innendrücker Freigabe"},
    {"FP.5", "Fahrtprog/UMFP Umgehung"},
    {"FP.6", "Fahrtprog/TUFP Tür Umgehung"},
    {"FP.7", "Fahrtprog/INRU Inspektion/Rückholung"},
    {"FP.8", "Fahrtprog/V0FP V0"},
    {"FP.9", "Fahrtprog/V1FP V1"},
    {"108 K107", "Laufzeit Überwachung ein"},
    {"203", "24V enable"},
};

constexpr PortBitRow kPortA2[8] = {
    {"104 K103 FP.10", "Antrieb/Schnell (verknüpft mit KO+KU)"},
    {"113 K106", "Kurve"},
    {"105 K102", "Antrieb/AB"},
    {"106 K101", "Antrieb/AUF"},
    {"110 K113", "Umgehung"},
    {"103 K104", "Antrieb/Seil: Langsam, Hydr: Stern"},
    {"102 K105", "Antrieb/Seil: Bremse, Hydr: Dreieck"},
    {"107 K100", "Antrieb/Schütze, Hydr: Freigabe"},
};

constexpr PortBitRow kPortC3[8] = {
    {"117 K109", "Tür-A: AUF"},
    {"118 K108", "Tür-A: ZU"},
    {"120 K111", "Tür-B: AUF"},
    {"121 K110", "Tür-B: ZU"},
    {"231", "Zonen Freigabe"},
    {"X401.04", "EWG-Gong Trigger"},
    {"228 X300.40", "Kabinen Licht"},
    {"X300.08 [363]", "Gong+Zwangsschliessung"},
};

constexpr Qt::WindowFlags kPortWindowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

}  // namespace

PortPicture::PortPicture(const PortBitRow (&rows)[8], QWidget* parent) : QWidget(parent), rows_(rows) {}

void PortPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 252, 230));
    painter.setPen(Qt::black);
    QFont font("Arial");
    font.setPixelSize(13);
    painter.setFont(font);

    const int rowHeight = height() / 9;
    const int bitWidth = 24;
    const int bitsWidth = 8 * bitWidth;
    const int terminalWidth = 120;
    const int left = 4;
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

    for (int bit = 0; bit < 8; ++bit) {
        const int row = bit + 1;
        for (int col = 0; col < 8; ++col) {
            cell(left + col * bitWidth, row, bitWidth, 7 - col == bit ? "1" : "", Qt::AlignHCenter);
        }
        cell(left + bitsWidth, row, terminalWidth, QString::fromUtf8(rows_[bit].terminal), Qt::AlignLeft);
        cell(left + bitsWidth + terminalWidth, row, explanationWidth, QString::fromUtf8(rows_[bit].explanation),
             Qt::AlignLeft);
    }
}

PortPictureWindow::PortPictureWindow(const QString& objectName, const QString& caption, QSize clientSize, QSize pictureSize,
                       QPoint position, const PortBitRow (&rows)[8], bool hideOnDeactivate, bool stayOnTop)
    : QWidget(nullptr, kPortWindowFlags | (stayOnTop ? Qt::WindowStaysOnTopHint : Qt::WindowFlags())),
      hideOnDeactivate_(hideOnDeactivate) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setFixedSize(clientSize);
    move(position);
    auto* picture = new PortPicture(rows, this);
    picture->setObjectName("Image1");
    picture->setGeometry(QRect(QPoint(0, 0), pictureSize));
}

void PortPictureWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // FormDeactivate: only another window of this program hides it, not a
    // switch to another program (then no window of ours is active).
    if (hideOnDeactivate_ && event->type() == QEvent::ActivationChange && !isActiveWindow() &&
        QApplication::activeWindow() != nullptr) {
        hide();
    }
}

PortA1Window::PortA1Window()
    : PortPictureWindow("Form2", "PORT A1", {638, 269}, {633, 265}, {181, 136}, kPortA1, true, false) {}

PortA2Window::PortA2Window()
    : PortPictureWindow("Form3", "PORT A2 (B2)", {637, 285}, {633, 281}, {158, 209}, kPortA2, true, false) {}

PortC3Window::PortC3Window() : PortPictureWindow("Form6", "Port C3", {615, 236}, {615, 236}, {246, 190}, kPortC3, false, true) {}

}  // namespace capdecode
