#pragma once
// The three port picture windows: each shows what the eight bits of one
// controller port mean and where they are wired.

#include "app/line_classifier.h"

#include <QWidget>

namespace capdecode {

// The bit table of a port, bit 0 in the top row; drawn, not editable.
class PortPicture : public QWidget {
    Q_OBJECT
public:
    PortPicture(PortId port, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PortId port_;
};

// A fixed-size window with a title bar holding only the system menu and the
// close box; closing hides it.
class PortPictureWindow : public QWidget {
    Q_OBJECT
public:
    PortPictureWindow(const QString& objectName, const QString& caption, QSize clientSize, QSize pictureSize,
               QPoint position, PortId port, bool hideOnDeactivate, bool stayOnTop);
};

// "PORT A1": hides when another window of the program takes the focus.
class PortA1Window : public PortPictureWindow {
    Q_OBJECT
public:
    PortA1Window();
};

// "PORT A2 (B2)": hides when another window of the program takes the focus.
class PortA2Window : public PortPictureWindow {
    Q_OBJECT
public:
    PortA2Window();
};

// "Port C3": stays above all other windows until closed.
class PortC3Window : public PortPictureWindow {
    Q_OBJECT
public:
    PortC3Window();
};

}  // namespace capdecode
