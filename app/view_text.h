#pragma once
// The listing view's text: the view holds UTF-8, files and tools hold
// Windows-1252 bytes. Converting, line ends and the shortening of lines too
// long to lay out quickly happen here, without a toolkit.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace capdecode {

// The character a Windows-1252 byte stands for; the five bytes it leaves
// undefined stand for the control characters of the same value.
char32_t Cp1252CodePoint(unsigned char byte);
// The byte that stands for a character; -1 when Windows-1252 has none.
int Cp1252ByteOf(char32_t codePoint);

// Appends the UTF-8 form of Windows-1252 bytes; every byte has one.
void AppendCp1252AsUtf8(std::string_view bytes, std::string& out);
std::string Cp1252ToUtf8(std::string_view bytes);

// True when bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);
// A name or text for a reader of UTF-8: as it is where it is UTF-8 already
// (a Linux file name), else read as Windows-1252 bytes.
std::string AsUtf8(std::string_view bytes);

// Appends the Windows-1252 bytes of UTF-8 text. A character without one
// becomes "?"; returns how many did.
size_t AppendUtf8AsCp1252(std::string_view utf8, std::string& out);
std::string Utf8ToCp1252(std::string_view utf8);
// The 0-based byte index into utf8 of the first character without a
// Windows-1252 byte; npos when all have one.
size_t FirstUnstorableIdx(std::string_view utf8);

// How a view turns the lines it shows (UTF-8) into their Windows-1252 bytes
// and back; it keeps the full bytes of the lines it shows shortened.
struct ShownLineCodec {
    // The bytes of a shown line, in buffer where they had to be converted.
    using BytesOf = std::function<std::string_view(std::string_view shown, std::string& buffer)>;
    BytesOf bytesOf;
    std::function<std::string(const std::string& line)> shownOf;
};

// Appends the UTF-8 form of a line a tool edited as Windows-1252 bytes.
// shownBefore is the line the tool was given; its characters without a
// byte reached the tool as "?" and are put back where the edit left them:
// movedBy columns to the right, and lost where the edit wrote over them
// (unless it wrote a "?" there itself).
void AppendEditedLineAsUtf8(std::string_view shownBefore, std::string_view edited, size_t movedBy, std::string& out);

// A file name as a listing's text holds it: Linux names are UTF-8, a
// listing is Windows-1252. A name that is not UTF-8, or holds a character
// without a byte, stays as its bytes, so that it still names its file.
std::string FileNameAsCp1252(const std::string& name);

inline bool IsAscii(std::string_view text) {
    // Eight bytes at a time, with no exit on the way: asked of every line
    // when the chart is built, and most lines are short.
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    uint64_t seen = 0;
    size_t idx = 0;
    for (; idx + sizeof seen <= text.size(); idx += sizeof seen) {
        uint64_t word;
        std::memcpy(&word, text.data() + idx, sizeof word);
        seen |= word;
    }
    for (; idx < text.size(); ++idx) seen |= static_cast<unsigned char>(text[idx]);
    return (seen & kHighBits) == 0;
}

// Lines longer than this are shown shortened: laying out a line takes time
// in proportion to its length, and a binary file decoded as a capture gives
// lines of many megabytes.
inline constexpr size_t kShownLineLimit = 10000;

// What the view shows for a line of more than kShownLineLimit bytes: its
// first kShownLineLimit bytes and a mark with the full length
// ("… [123456 Zeichen]"); shorter lines as they are.
std::string ShownLine(std::string_view line);

// A file's bytes as the view loads them: CR LF, CR and LF each end a line,
// the line end after the last line opens no empty line, lines are joined by
// "\n", converted to UTF-8 and long lines shortened (ShownLine).
struct ViewText {
    std::string utf8;
    // 0-based line index and full bytes of each shortened line.
    std::vector<std::pair<size_t, std::string>> longLines;
};
ViewText PrepareViewText(std::string_view bytes);

// A view's text kept as UTF-8 with its long lines whole (a recovered view),
// as the view loads it: long lines shortened (ShownLine).
ViewText PrepareViewUtf8(std::string_view utf8);

// A line the view shows shortened, where it stands in the view's text.
struct ShortenedLine {
    size_t start = 0;  // byte offset of the line in the view's UTF-8 text
    size_t shownSize = 0;
    const std::string* full = nullptr;  // its Windows-1252 bytes
};

}  // namespace capdecode
