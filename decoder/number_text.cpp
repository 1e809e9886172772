/*
 * Appends numbers to a string by building their digits in a local buffer first, and reads decimal
 * keys back into byte values.
 */
#include "decoder/number_text.h"

#include <cstddef>

namespace capdecode {

void AppendLongDecimal(std::string& out, unsigned value) {
    // Ten places hold 4294967295, the largest 32-bit value; they are filled from the back, lowest
    // digit first.
    char digits[10];
    char* first = digits + sizeof digits;
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.append(first, static_cast<size_t>(digits + sizeof digits - first));
}

void AppendPlainNumbers(std::string& out, unsigned first, unsigned second, unsigned third) {
    // The OR reaches 65536 exactly when one of the numbers does, so past this test each has at
    // most five digits.
    if ((first | second | third) >= 65536) {
        AppendLongDecimal(out, first);
        out += ':';
        AppendLongDecimal(out, second);
        out += ',';
        AppendLongDecimal(out, third);
        return;
    }
    char text[20];  // three numbers of five places, two signs, room for the last write
    char* at = PutDecimal(text, first);
    *at++ = ':';
    at = PutDecimal(at, second);
    *at++ = ',';
    at = PutDecimal(at, third);
    out.append(text, static_cast<size_t>(at - text));
}

void AppendHex2(std::string& out, unsigned char value) {
    char text[2];
    PutHex2(text, value);
    out.append(text, 2);
}

unsigned DecimalByteKey(std::string_view key) {
    // At most three digits bound value at 999, so it cannot overflow; "0" passes but "00" does
    // not.
    if (key.empty() || key.size() > 3 || (key.size() > 1 && key[0] == '0')) return 256;
    unsigned value = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return 256;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value < 256 ? value : 256;
}

std::string DecimalText(unsigned value) {
    std::string out;
    AppendDecimal(out, value);
    return out;
}

}  // namespace capdecode
