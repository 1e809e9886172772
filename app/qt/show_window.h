#pragma once

#include <QWidget>

namespace capdecode {

// Shows a window, also one the user minimised: show() alone leaves it an
// icon, which a window manager without a task bar never gives back.
inline void ShowRestored(QWidget* window) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
}

}  // namespace capdecode
