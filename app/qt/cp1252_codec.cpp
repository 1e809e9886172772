/*
 * Converts between Windows-1252 bytes and QString one unit at a time, so the result has as many
 * units as the input.
 */
#include "app/qt/cp1252_codec.h"

#include "app/view_text.h"

namespace capdecode {

QString FromCp1252(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    // Every Windows-1252 character lies in the Basic Multilingual Plane.
    for (size_t i = 0; i < bytes.size(); ++i) {
        out[i] = QChar(static_cast<char16_t>(Cp1252CodePoint(static_cast<unsigned char>(bytes[i]))));
    }
    return text;
}

std::string ToCp1252(const QString& text) {
    std::string bytes(static_cast<size_t>(text.size()), '\0');
    const QChar* in = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = Cp1252ByteOf(in[i].unicode());
        bytes[static_cast<size_t>(i)] = static_cast<char>(b >= 0 ? b : '?');
    }
    return bytes;
}

}  // namespace capdecode
