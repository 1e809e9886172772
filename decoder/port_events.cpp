#include "decoder/port_events.h"

#include "decoder/number_text.h"

using namespace std::string_view_literals;  // literal appends need no strlen

namespace capdecode {

void BitText(std::string& out, uint8_t value) {
    char text[10];
    text[0] = '[';
    for (int bit = 7; bit >= 0; --bit) text[8 - bit] = (value >> bit & 1) ? '1' : '0';
    text[9] = ']';
    out.append(text, sizeof text);
}

void FormatPortEvent(std::string& out, uint8_t b1, uint8_t b2) {
    out += "  PORT["sv;
    AppendHex2(out, b1);
    out += "]   "sv;
    BitText(out, b2);
}

bool FormatShaftCopy(std::string& out, uint8_t b1, uint8_t b2, std::string& lastCopyText) {
    static constexpr char kLetters[] = "aBbFOU";  // bits 5 down to 0
    const size_t start = out.size();
    out.append(12, ' ');
    out += ">["sv;
    AppendRightAligned(out, b1, 2);
    out += "]< "sv;
    for (int i = 0; i < 6; ++i) out.push_back((b2 >> (5 - i) & 1) ? kLetters[i] : '-');
    const std::string_view text = std::string_view(out).substr(start);
    if (text == lastCopyText) {
        out.resize(start);
        return false;
    }
    lastCopyText.assign(text);
    return true;
}

void FormatApproach(std::string& out, uint8_t b2) {
    out += "  EINFAHRT  >["sv;
    AppendRightAligned(out, b2 & 63u, 2);
    out += "]< "sv;
    if (b2 & 0x80) out += "<AB>"sv;
    if (b2 & 0x40) out += "<AUF>"sv;
}

}  // namespace capdecode
