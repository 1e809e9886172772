/*
 * Shows the HTML help in its own window and locates its file. HelpFileName returns a path even if
 * no help is installed; ShowTopic then throws a FileError naming it, before the window changes.
 */
#include "app/qt/help_window.h"

#include "app/qt/file_names.h"
#include "app/qt/show_window.h"
#include "env/text_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cerrno>

namespace capdecode {

HelpWindow::HelpWindow() : browser_(new QTextBrowser(this)) {
    setObjectName("HelpWindow");
    setWindowTitle("capdecode – Hilfe");
    // An open help window must not keep the program running once its other windows are closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(720, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    browser_->setOpenExternalLinks(false);
}

void HelpWindow::ShowTopic(const QString& fileName, const QString& topic) {
    if (!QFileInfo(fileName).isFile()) throw FileError(ENOENT, LocalPath(fileName));
    // The page is loaded first, since the anchor is looked up in the current document.
    browser_->setSource(QUrl::fromLocalFile(fileName));
    browser_->scrollToAnchor(topic);
    ShowRestored(this);
    raise();
    activateWindow();
}

QString HelpFileName() {
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString candidates[] = {
        programDir + "/help/capdecode-hilfe.html",
        programDir + "/../share/capdecode/help/capdecode-hilfe.html",
    };
    for (const QString& candidate : candidates) {
        // The canonical path has the ".." of the second candidate resolved.
        if (QFileInfo(candidate).isFile()) return QFileInfo(candidate).canonicalFilePath();
    }
    return candidates[0];
}

}  // namespace capdecode
