/*
 * Converts text between Windows-1252 bytes and UTF-8 and builds the text a view loads. One set of
 * tables, made on first use and only read afterwards, serves both directions: WriteUtf8 looks
 * bytes up in it, and the code points from DecodeAt go through Cp1252ByteOf. A malformed sequence
 * decodes to a value above 0xFFFF, so callers treat it like a character without a byte.
 * PrepareViewText and PrepareViewUtf8 walk the lines, pass long ones through ShownLine and return
 * their full bytes by line index beside the text.
 */
#include "app/view_text.h"

#include "app/line_walker.h"

#include <algorithm>
#include <array>

namespace capdecode {
namespace {

// 0x80 to 0x9F; the other bytes equal their code points.
constexpr char16_t kHighControlRange[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Lookup tables for both directions, filled in one loop so that they agree: byte 0x80 gives U+20AC
// with the UTF-8 bytes E2 82 AC, and U+20AC gives 0x80 back. The code point U+0080 itself stays
// unmapped.
struct Tables {
    std::array<char32_t, 256> toCodePoint{};
    // UTF-8 of each byte: length, then up to three bytes.
    std::array<std::array<char, 4>, 256> toUtf8{};
    std::array<unsigned char, 0x10000> fromCodePoint{};  // 0 where unmapped (except for U+0000)

    Tables() {
        for (int b = 0; b < 256; ++b) {
            const char32_t cp = (b >= 0x80 && b < 0xA0) ? kHighControlRange[b - 0x80] : static_cast<char32_t>(b);
            toCodePoint[b] = cp;
            fromCodePoint[cp] = static_cast<unsigned char>(b);
            auto& u = toUtf8[b];
            if (cp < 0x80) {
                u = {1, static_cast<char>(cp)};
            } else if (cp < 0x800) {
                u = {2, static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
            } else {
                u = {3, static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (cp & 0x3F))};
            }
        }
    }
};

const Tables& CodecTables() {
    // A function-local static is initialised once, even when several threads come here first, so
    // threads may convert at the same time.
    static const Tables tables;
    return tables;
}

}  // namespace

char32_t Cp1252CodePoint(unsigned char byte) {
    return CodecTables().toCodePoint[byte];
}

int Cp1252ByteOf(char32_t codePoint) {
    if (codePoint > 0xFFFF) return -1;
    const unsigned char b = CodecTables().fromCodePoint[codePoint];
    // 0 is both the byte 0 and the mark for "no byte", so only code point 0 may return it. The
    // range check has to come before the lookup: the table ends at 0xFFFF, and DecodeAt's 0x110000
    // lies beyond it.
    return b != 0 || codePoint == 0 ? b : -1;
}

namespace {

// Writes the UTF-8 of bytes at out, which has room for 3 bytes each; returns the end.
char* WriteUtf8(std::string_view bytes, char* out) {
    const auto& table = CodecTables().toUtf8;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            *out++ = c;
            continue;
        }
        const auto& u = table[b];
        for (int i = 1; i <= u[0]; ++i) *out++ = u[i];
    }
    return out;
}

// Decodes the character at utf8[idx]; sets len to its byte count. Returns a
// value above 0xFFFF for a malformed sequence.
char32_t DecodeAt(std::string_view utf8, size_t idx, size_t& len) {
    const auto b = static_cast<unsigned char>(utf8[idx]);
    // Gives the six payload bits of the byte k places on, or -1 when it is past the end or no
    // continuation byte; a sequence cut off by the end of the text thus reads as malformed.
    const auto cont = [&](size_t k) -> int {
        if (idx + k >= utf8.size()) return -1;
        const auto c = static_cast<unsigned char>(utf8[idx + k]);
        return (c & 0xC0) == 0x80 ? (c & 0x3F) : -1;
    };
    if (b < 0x80) {
        len = 1;
        return b;
    }
    // C0 and C1 fall through to the last case, as they could only begin overlong forms.
    if (b >= 0xC2 && b < 0xE0) {
        const int c1 = cont(1);
        if (c1 < 0) { len = 1; return 0x110000; }
        len = 2;
        return static_cast<char32_t>(((b & 0x1F) << 6) | c1);
    }
    if (b >= 0xE0 && b < 0xF0) {
        const int c1 = cont(1);
        const int c2 = c1 < 0 ? -1 : cont(2);
        // Skips only the lead and the continuation byte that did fit, so the next character is not
        // swallowed: E2 82 41 gives one malformed character of length 2, then "A".
        if (c2 < 0) { len = c1 < 0 ? 1 : 2; return 0x110000; }
        len = 3;
        return static_cast<char32_t>(((b & 0x0F) << 12) | (c1 << 6) | c2);
    }
    if (b >= 0xF0 && b < 0xF5) {
        // Takes in the continuation bytes that are there, so a whole four-byte character becomes
        // one "?" and not four.
        len = 1;
        while (len < 4 && cont(len) >= 0) ++len;
        return 0x110000;  // beyond the Basic Multilingual Plane: no byte for it anyway
    }
    len = 1;
    return 0x110000;
}

}  // namespace

void AppendCp1252AsUtf8(std::string_view bytes, std::string& out) {
    const size_t start = out.size();
    // Grows for the worst case and trims after writing, since WriteUtf8 checks no bounds. The
    // resize can move the buffer of out, so bytes must not point into it.
    out.resize(start + bytes.size() * 3);
    char* end = WriteUtf8(bytes, out.data() + start);
    out.resize(static_cast<size_t>(end - out.data()));
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    AppendCp1252AsUtf8(bytes, out);
    return out;
}

size_t AppendUtf8AsCp1252(std::string_view utf8, std::string& out) {
    size_t unstorable = 0;
    // Enough for the whole result: a character takes at least one byte of UTF-8 and gives exactly
    // one here.
    out.reserve(out.size() + utf8.size());
    for (size_t idx = 0; idx < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[idx]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++idx;
            continue;
        }
        size_t len = 1;
        const int byte = Cp1252ByteOf(DecodeAt(utf8, idx, len));
        if (byte < 0) ++unstorable;
        out.push_back(static_cast<char>(byte < 0 ? '?' : byte));
        idx += len;
    }
    return unstorable;
}

bool IsUtf8(std::string_view bytes) {
    for (size_t idx = 0; idx < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[idx]);
        const size_t size = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                           : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
        if (size == 0 || idx + size > bytes.size()) return false;
        for (size_t k = 1; k < size; ++k) {
            if ((static_cast<unsigned char>(bytes[idx + k]) & 0xC0) != 0x80) return false;
        }
        // An ASCII lead matches none of the four tests below, so the 0x80 given for it has no
        // effect.
        const auto second = size > 1 ? static_cast<unsigned char>(bytes[idx + 1]) : 0x80;
        // No overlong forms, no surrogates, nothing beyond U+10FFFF.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
            (lead == 0xF4 && second >= 0x90)) {
            return false;
        }
        idx += size;
    }
    return true;
}

std::string AsUtf8(std::string_view bytes) {
    return IsUtf8(bytes) ? std::string(bytes) : Cp1252ToUtf8(bytes);
}

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    AppendUtf8AsCp1252(utf8, out);
    return out;
}

size_t FirstUnstorableIdx(std::string_view utf8) {
    for (size_t idx = 0; idx < utf8.size();) {
        if (static_cast<unsigned char>(utf8[idx]) < 0x80) {
            ++idx;
            continue;
        }
        size_t len = 1;
        if (Cp1252ByteOf(DecodeAt(utf8, idx, len)) < 0) return idx;
        idx += len;
    }
    return std::string_view::npos;
}

// Walks shownBefore by character, since each became exactly one byte for the tool; column is
// therefore its byte index there. With "aΩb" given as "a?b" and edited to "xxa?b", movedBy is 2: Ω
// from column 1 is looked for at 3, found as "?", and the result is "xxaΩb".
void AppendEditedLineAsUtf8(std::string_view shownBefore, std::string_view edited, size_t movedBy, std::string& out) {
    size_t done = 0;  // edited[0, done) is out
    size_t column = 0;
    for (size_t idx = 0; idx < shownBefore.size(); ++column) {
        size_t len = 1;
        const bool storable = static_cast<unsigned char>(shownBefore[idx]) < 0x80 ||
                              Cp1252ByteOf(DecodeAt(shownBefore, idx, len)) >= 0;
        const size_t at = column + movedBy;
        if (!storable && at < edited.size() && edited[at] == '?') {
            AppendCp1252AsUtf8(edited.substr(done, at - done), out);
            out.append(shownBefore.substr(idx, len));
            done = at + 1;
        }
        idx += len;
    }
    AppendCp1252AsUtf8(edited.substr(std::min(done, edited.size())), out);
}

std::string FileNameAsCp1252(const std::string& name) {
    // All or nothing, because a name with "?" in place of a character would name another file.
    // Malformed UTF-8 counts as unstorable, so such a name comes back unchanged.
    return FirstUnstorableIdx(name) == std::string_view::npos ? Utf8ToCp1252(name) : name;
}

// Counts and cuts in Windows-1252 bytes, one per character, so no character is split. The mark
// comes on top of the limit: a line of 10001 bytes gives 10018, and passing a result in again
// would shorten it again.
std::string ShownLine(std::string_view line) {
    if (line.size() <= kShownLineLimit) return std::string(line);
    std::string shown(line.substr(0, kShownLineLimit));
    shown += " \x85 [" + std::to_string(line.size()) + " Zeichen]";  // 0x85 is the ellipsis
    return shown;
}

ViewText PrepareViewText(std::string_view bytes) {
    ViewText view;
    std::string& out = view.utf8;
    out.resize(bytes.size() + bytes.size() / 8 + 64);
    size_t used = 0;
    for (FileLines lines(bytes); lines.Next();) {
        std::string_view line = lines.Line();
        // Declared outside the if because line views it until WriteUtf8 has run.
        std::string shortened;
        if (line.size() > kShownLineLimit) {
            view.longLines.emplace_back(lines.Index(), std::string(line));
            shortened = ShownLine(line);
            line = shortened;
        }
        // WriteUtf8 writes unchecked, so room for the worst case and the line end is made first;
        // at least doubling keeps reallocations rare.
        if (used + line.size() * 3 + 2 > out.size()) out.resize(std::max(out.size() * 2, used + line.size() * 3 + 2));
        if (lines.Index() > 0) out[used++] = '\n';
        used = static_cast<size_t>(WriteUtf8(line, out.data() + used) - out.data());
    }
    out.resize(used);
    return view;
}

ViewText PrepareViewUtf8(std::string_view utf8) {
    ViewText view;
    view.utf8.reserve(utf8.size());
    for (LineWalker lines(utf8); lines.Next();) {
        const std::string_view line = lines.Line();
        // A character takes at least one byte either way: only a line this
        // long in UTF-8 can be too long to show.
        std::string bytes = line.size() > kShownLineLimit ? Utf8ToCp1252(line) : std::string();
        // The limit counts characters, not UTF-8 bytes: 6000 times "ä" takes 12000 bytes of UTF-8
        // but 6000 here, so that line is shown whole, in its own UTF-8.
        if (bytes.size() > kShownLineLimit) {
            // ShownLine has to read bytes before the next line moves them away.
            AppendCp1252AsUtf8(ShownLine(bytes), view.utf8);
            view.longLines.emplace_back(lines.Index(), std::move(bytes));
        } else {
            view.utf8 += line;
        }
        view.utf8 += lines.LineEnd();
    }
    return view;
}

}  // namespace capdecode
