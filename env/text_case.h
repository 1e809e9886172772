#pragma once
// Letter case of 8-bit Windows-1252 text, as the controller's platform compares names.

#include <string>
#include <string_view>

namespace capdecode {

// Lower-case form of one Windows-1252 byte (A-Z, À-Þ except ×, Š Œ Ž Ÿ).
char LowerCp1252(char c);
// Upper-case form of one Windows-1252 byte (a-z, à-þ except ÷, š œ ž ÿ).
char UpperCp1252(char c);

std::string LowerText(std::string_view text);
std::string UpperText(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// Position (0-based) of the first occurrence of needle ignoring case, or npos.
size_t FindIgnoringCase(std::string_view text, std::string_view needle);

}  // namespace capdecode
