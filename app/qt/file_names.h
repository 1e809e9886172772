#pragma once
// File names are the system's bytes in every layer; a widget turns them into
// a QString only to show them, and a name from a dialog back into bytes.

#include "app/qt/cp1252_codec.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <string>
#include <string_view>

namespace capdecode {

// A name typed or picked in a dialog, as the system's bytes.
inline std::string LocalPath(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

// Text that may hold file names as their bytes (a name, a message naming
// one) as shown: UTF-8 as the system writes names, and where it is not
// UTF-8, the name of a Windows machine's copy, as its Windows-1252
// characters rather than "\uFFFD".
inline QString SystemText(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return utf8.hasError() ? FromCp1252(bytes) : text;
}

// A name as shown (SystemText); the bytes stay beside it to open the file.
inline QString DisplayPath(const std::string& fileName) {
    return SystemText(fileName);
}

}  // namespace capdecode
