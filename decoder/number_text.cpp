#include "number_text.h"

#include <cstddef>

namespace capdecode {

void AppendDecimal(std::string& out, unsigned value) {
    char digits[10];
    char* first = digits + sizeof digits;
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.append(first, static_cast<size_t>(digits + sizeof digits - first));
}

void AppendRightAligned(std::string& out, unsigned value, unsigned width) {
    // Digits from the right into blanks, then one append.
    char field[16];
    char* const end = field + sizeof field;
    char* first = end;
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (end - first < static_cast<std::ptrdiff_t>(width) && first > field) *--first = ' ';
    out.append(first, static_cast<size_t>(end - first));
}

void AppendHex2(std::string& out, unsigned char value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back(kHex[value >> 4]);
    out.push_back(kHex[value & 15]);
}

std::string DecimalText(unsigned value) {
    std::string out;
    AppendDecimal(out, value);
    return out;
}

}  // namespace capdecode
