#pragma once
// The three port picture windows: each shows what the eight bits of one
// controller port mean and where they are wired.

#include <QWidget>

namespace capdecode {

struct PortBitRow {
    const char* terminal;     // Klemme
    const char* explanation;  // Erklärung
};

// The bit table of a port, bit 0 in the top row; drawn, not editable.
class PortPicture : public QWidget {
    Q_OBJECT
public:
    PortPicture(const PortBitRow (&rows)[8], QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const PortBitRow* rows_;
};

// A fixed-size window with a title bar holding only the system menu and the
// close box; closing hides it.
class PortWindow : public QWidget {
    Q_OBJECT
public:
    PortWindow(const QString& objectName, const QString& caption, QSize clientSize, QSize pictureSize,
               QPoint position, const PortBitRow (&rows)[8], bool hideOnDeactivate, bool stayOnTop);

protected:
    void changeEvent(QEvent* event) override;

private:
    bool hideOnDeactivate_;
};

// "PORT A1": hides when another window of the program takes the focus.
class TForm2 : public PortWindow {
    Q_OBJECT
public:
    TForm2();
};

// "PORT A2 (B2)": hides when another window of the program takes the focus.
class TForm3 : public PortWindow {
    Q_OBJECT
public:
    TForm3();
};

// "Port C3": stays above all other windows until closed.
class TForm6 : public PortWindow {
    Q_OBJECT
public:
    TForm6();
};

}  // namespace capdecode
