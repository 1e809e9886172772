#pragma once
// The help viewer of "PORT HELP": our German help page in a window of its own.

#include <QWidget>

class QTextBrowser;

namespace capdecode {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    HelpWindow();
    // Opens fileName at its contents and jumps to the topic anchor. Throws
    // FileError when fileName names no file.
    void ShowTopic(const QString& fileName, const QString& topic);

private:
    QTextBrowser* browser_;
};

// Where the help page lies: beside the program in the build, or under the
// installed data folder.
QString HelpFileName();

}  // namespace capdecode
