#pragma once
// Number fields of listing lines: decimal without leading zeros, right-aligned
// and filled with blanks, or hexadecimal with upper-case digits and zeros.

#include <string>

namespace capdecode {

// Wider numbers than the inline forms below take.
void AppendLongDecimal(std::string& out, unsigned value);
void AppendLongRightAligned(std::string& out, unsigned value, unsigned width);

// Inline: nearly every line has a byte value, a step value or a time field,
// and a call would cost more than the digits.
inline void AppendDecimal(std::string& out, unsigned value) {
    if (value >= 1000) {
        AppendLongDecimal(out, value);
        return;
    }
    if (value >= 100) {
        out.push_back(static_cast<char>('0' + value / 100));
        value %= 100;
        out.push_back(static_cast<char>('0' + value / 10));
    } else if (value >= 10) {
        out.push_back(static_cast<char>('0' + value / 10));
    }
    out.push_back(static_cast<char>('0' + value % 10));
}

// value in decimal, right-aligned in width columns, filled with blanks; a
// wider number takes the columns it needs.
inline void AppendRightAligned(std::string& out, unsigned value, unsigned width) {
    if (width > 4 || value >= 10000) {
        AppendLongRightAligned(out, value, width);
        return;
    }
    const unsigned places = 1u + (value >= 10) + (value >= 100) + (value >= 1000);
    for (unsigned i = places; i < width; ++i) out.push_back(' ');
    if (places >= 4) out.push_back(static_cast<char>('0' + value / 1000));
    if (places >= 3) out.push_back(static_cast<char>('0' + value / 100 % 10));
    if (places >= 2) out.push_back(static_cast<char>('0' + value / 10 % 10));
    out.push_back(static_cast<char>('0' + value % 10));
}
// "first:second,third" in decimal: the bare numbers of an event.
void AppendPlainNumbers(std::string& out, unsigned first, unsigned second, unsigned third);
// A byte as two upper-case hexadecimal digits.
void AppendHex2(std::string& out, unsigned char value);

std::string DecimalText(unsigned value);

}  // namespace capdecode
