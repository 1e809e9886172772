#pragma once
// Where 8-bit Windows-1252 text meets Qt's Unicode strings outside the
// listing view (which converts through app/view_text, on the same table).
// Every byte maps to one character and back; the five bytes that
// Windows-1252 leaves undefined map to the control characters of the same
// value, so a round trip of all 256 bytes is lossless.

#include <QString>

#include <string>
#include <string_view>

namespace capdecode {

QString FromCp1252(std::string_view bytes);
// Characters outside Windows-1252 become "?".
std::string ToCp1252(const QString& text);

}  // namespace capdecode
