#include "port_events.h"

#include "number_text.h"

namespace capdecode {

std::string LastCopyText;

std::string BitText(uint8_t value) {
    std::string text = "[";
    for (int bit = 7; bit >= 0; --bit) text.push_back((value >> bit & 1) ? '1' : '0');
    text.push_back(']');
    return text;
}

std::string FormatPortEvent(uint8_t b1, uint8_t b2) {
    std::string text = "  PORT[";
    AppendHex2(text, b1);
    text += "]   ";
    text += BitText(b2);
    return text;
}

std::string FormatShaftCopy(uint8_t b1, uint8_t b2) {
    static constexpr char kLetters[] = "aBbFOU";  // bits 5 down to 0
    std::string text(12, ' ');
    text += ">[";
    AppendRightAligned(text, b1, 2);
    text += "]< ";
    for (int i = 0; i < 6; ++i) text.push_back((b2 >> (5 - i) & 1) ? kLetters[i] : '-');
    if (text == LastCopyText) return {};
    LastCopyText = text;
    return text;
}

std::string FormatApproach(uint8_t b2) {
    std::string text = "  EINFAHRT  >[";
    AppendRightAligned(text, b2 & 63u, 2);
    text += "]< ";
    if (b2 & 0x80) text += "<AB>";
    if (b2 & 0x40) text += "<AUF>";
    return text;
}

}  // namespace capdecode
