#pragma once
// File names are the system's bytes in every layer; a widget turns them into
// a QString only to show them, and a name from a dialog back into bytes.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace capdecode {

// A name typed or picked in a dialog, as the system's bytes.
inline std::string LocalPath(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

// A name as shown; bytes that are not UTF-8 show as "\uFFFD".
inline QString DisplayPath(const std::string& fileName) {
    return QFile::decodeName(QByteArray::fromStdString(fileName));
}

}  // namespace capdecode
