#pragma once
// Qt takes a text that looks like HTML for HTML, in tooltips, labels and
// message boxes alike. File names and listing lines are outside input: one
// holding "<img src=...>" would make Qt load that file as a picture.

#include <QString>
#include <QTextDocument>

namespace capdecode {

// A tooltip that shows text as it stands: text Qt would take for HTML is
// escaped, any other left as it is.
inline QString PlainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

}  // namespace capdecode
