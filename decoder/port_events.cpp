#include "decoder/port_events.h"

#include "decoder/number_text.h"

#include <string_view>

using namespace std::string_view_literals;  // literal appends need no strlen

namespace capdecode {

char* PutBitText(char* at, uint8_t value) {
    at[0] = '[';
    for (int bit = 7; bit >= 0; --bit) at[8 - bit] = (value >> bit & 1) ? '1' : '0';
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

bool FormatShaftCopy(std::string& out, uint8_t b1, uint8_t b2, std::string& lastCopyText) {
    static constexpr char kLetters[] = "aBbFOU";  // bits 5 down to 0
    // Built aside: a repeat is found before anything is appended.
    char text[26];
    char* at = PutText(text, "            >[");
    at = PutRightAligned(at, b1, 2);
    at = PutText(at, "]< ");
    for (int i = 0; i < 6; ++i) *at++ = (b2 >> (5 - i) & 1) ? kLetters[i] : '-';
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
