#include "decoder/port_events.h"

#include "decoder/number_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

using namespace std::string_view_literals;  // literal appends need no strlen

namespace capdecode {

char* PutBitText(char* at, uint8_t value) {
    static_assert(std::endian::native == std::endian::little, "the first byte written is the lowest");
    // The byte in all eight places, each place keeping one bit, the highest
    // first; then each place to '0' or '1' at once.
    uint64_t places = (value * 0x0101010101010101u) & 0x0102040810204080u;
    places = ((places + 0x7F7F7F7F7F7F7F7Fu) >> 7 & 0x0101010101010101u) + 0x3030303030303030u;
    at[0] = '[';
    std::memcpy(at + 1, &places, 8);
    at[9] = ']';
    return at + 10;
}

void BitText(std::string& out, uint8_t value) {
    char text[10];
    out.append(text, static_cast<size_t>(PutBitText(text, value) - text));
}

void FormatPortEvent(std::string& out, uint8_t b1, uint8_t b2) {
    // The frame from a literal, the port and bits written in place.
    out += "  PORT[..]   [........]"sv;
    char* const text = out.data() + out.size() - 23;
    PutHex2(text + 7, b1);
    PutBitText(text + 13, b2);
}

namespace {

// The letters of the shaft-copying flags (bits 5 down to 0, '-' for a clear
// bit) for each value of the six bits: one copy, no branch per bit.
constexpr std::array<std::array<char, 6>, 64> kCopyFlags = [] {
    constexpr char kLetters[] = "aBbFOU";
    std::array<std::array<char, 6>, 64> table{};
    for (unsigned bits = 0; bits < 64; ++bits) {
        for (unsigned i = 0; i < 6; ++i) table[bits][i] = (bits >> (5 - i) & 1) ? kLetters[i] : '-';
    }
    return table;
}();

}  // namespace

bool FormatShaftCopy(std::string& out, uint8_t b1, uint8_t b2, std::string& lastCopyText) {
    // Built aside: a repeat is found before anything is appended.
    char text[26];
    char* at = PutText(text, "            >[");
    at = PutRightAligned(at, b1, 2);
    at = PutText(at, "]< ");
    std::memcpy(at, kCopyFlags[b2 & 63].data(), 6);
    at += 6;
    const std::string_view copyText(text, static_cast<size_t>(at - text));
    if (copyText == lastCopyText) return false;
    lastCopyText.assign(copyText);
    out += copyText;
    return true;
}

void FormatApproach(std::string& out, uint8_t b2) {
    char text[28];
    char* at = PutText(text, "  EINFAHRT  >[");
    at = PutRightAligned(at, b2 & 63u, 2);
    at = PutText(at, "]< ");
    if (b2 & 0x80) at = PutText(at, "<AB>");
    if (b2 & 0x40) at = PutText(at, "<AUF>");
    out.append(text, static_cast<size_t>(at - text));
}

}  // namespace capdecode
