#pragma once
// Number fields of listing lines: decimal without leading zeros, right-aligned
// and filled with blanks, or hexadecimal with upper-case digits and zeros.

#include <string>

namespace capdecode {

void AppendDecimal(std::string& out, unsigned value);
// value in decimal, right-aligned in width columns, filled with blanks; a
// wider number takes the columns it needs.
void AppendRightAligned(std::string& out, unsigned value, unsigned width);
// "first:second,third" in decimal: the bare numbers of an event.
void AppendPlainNumbers(std::string& out, unsigned first, unsigned second, unsigned third);
// A byte as two upper-case hexadecimal digits.
void AppendHex2(std::string& out, unsigned char value);

std::string DecimalText(unsigned value);

}  // namespace capdecode
