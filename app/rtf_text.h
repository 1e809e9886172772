#pragma once
// Reading a rich-text (RTF) file as text, for the listing view while its
// plain-text mode is off: paragraphs become lines, formatting is dropped.

#include <string>
#include <string_view>

namespace capdecode {

// True when bytes start like an RTF document ("{\rtf").
bool LooksLikeRtf(std::string_view bytes);

// The text of an RTF document in 8-bit bytes, lines ended by "\n". Groups
// that hold no text (font and colour tables, pictures, "\*" destinations)
// are skipped; "\'hh" gives the byte hh.
std::string RtfToPlainText(std::string_view rtf);

}  // namespace capdecode
