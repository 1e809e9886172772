#pragma once
// Number fields of listing lines: decimal without leading zeros, right-aligned
// and filled with blanks, or hexadecimal with upper-case digits and zeros.

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace capdecode {

// Wider numbers than the inline forms below take.
void AppendLongDecimal(std::string& out, unsigned value);

// Writers into a caller's char buffer, each returning the place after what it
// wrote: a formatter builds its fixed part aside and appends it once, as each
// append to a string pays a capacity check and a length update.

// value in exactly places digits (the lowest ones).
constexpr char* PutDigits(char* at, unsigned value, unsigned places) {
    char* const end = at + places;
    char* digit = end;
    do {
        *--digit = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (digit != at);
    return end;
}

constexpr unsigned DecimalPlaces(unsigned value) {
    return 1u + (value >= 10) + (value >= 100) + (value >= 1000) + (value >= 10000);
}

// Every byte value's decimal places, then their count: nearly every number
// of a listing is a byte, and a copy from here is the cheapest way to it.
inline constexpr std::array<std::array<char, 4>, 256> kByteDecimals = [] {
    std::array<std::array<char, 4>, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        const unsigned count = DecimalPlaces(value);
        PutDigits(table[value].data(), value, count);
        table[value][3] = static_cast<char>(count);
    }
    return table;
}();

// value (below 100000) in decimal without leading zeros. Writes four bytes
// or more: the caller has room for four.
inline char* PutDecimal(char* at, unsigned value) {
    if (value < 256) {
        std::memcpy(at, kByteDecimals[value].data(), 4);
        return at + kByteDecimals[value][3];
    }
    return PutDigits(at, value, DecimalPlaces(value));
}

// value (below 100000) right-aligned in width columns, filled with blanks;
// a wider number takes the columns it needs. Writes four bytes or more: the
// caller has room for four.
inline char* PutRightAligned(char* at, unsigned value, unsigned width) {
    for (unsigned i = DecimalPlaces(value); i < width; ++i) *at++ = ' ';
    return PutDecimal(at, value);
}

// A byte as two upper-case hexadecimal digits.
inline char* PutHex2(char* at, unsigned char value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    at[0] = kHex[value >> 4];
    at[1] = kHex[value & 15];
    return at + 2;
}

// A literal's characters without its terminating zero.
template <size_t N>
inline char* PutText(char* at, const char (&text)[N]) {
    for (size_t i = 0; i + 1 < N; ++i) at[i] = text[i];
    return at + N - 1;
}

// Inline: nearly every line has a byte value, a step value or a time field,
// and a call would cost more than the digits.
inline void AppendDecimal(std::string& out, unsigned value) {
    if (value >= 100000) {
        AppendLongDecimal(out, value);
        return;
    }
    char text[8];
    out.append(text, static_cast<size_t>(PutDecimal(text, value) - text));
}

// "first:second,third" in decimal: the bare numbers of an event.
void AppendPlainNumbers(std::string& out, unsigned first, unsigned second, unsigned third);
// A byte as two upper-case hexadecimal digits.
void AppendHex2(std::string& out, unsigned char value);

std::string DecimalText(unsigned value);

// The byte a key names in decimal without leading zeros, as events name
// their keys, or 256 for any other key ("07", "256", "x").
unsigned DecimalByteKey(std::string_view key);

}  // namespace capdecode
