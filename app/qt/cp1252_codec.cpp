#include "app/qt/cp1252_codec.h"

#include <array>

namespace capdecode {
namespace {

// 0x80 to 0x9F; the rest of the bytes equal their Unicode code points.
constexpr char16_t kHighControlRange[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct Tables {
    std::array<char16_t, 256> toUnicode{};
    std::array<unsigned char, 0x10000> fromUnicode{};  // 0 where unmapped (except for U+0000)

    Tables() {
        for (int b = 0; b < 256; ++b) {
            toUnicode[b] = (b >= 0x80 && b < 0xA0) ? kHighControlRange[b - 0x80] : static_cast<char16_t>(b);
            fromUnicode[toUnicode[b]] = static_cast<unsigned char>(b);
        }
    }
};

const Tables& CodecTables() {
    static const Tables tables;
    return tables;
}

}  // namespace

QString FromCp1252(std::string_view bytes) {
    const auto& table = CodecTables().toUnicode;
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = QChar(table[static_cast<unsigned char>(bytes[i])]);
    return text;
}

std::string ToCp1252(const QString& text) {
    const auto& table = CodecTables().fromUnicode;
    std::string bytes(static_cast<size_t>(text.size()), '\0');
    const QChar* in = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unicode = in[i].unicode();
        const unsigned char b = table[unicode];
        bytes[static_cast<size_t>(i)] = static_cast<char>(b != 0 || unicode == 0 ? b : '?');
    }
    return bytes;
}

}  // namespace capdecode
