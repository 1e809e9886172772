#pragma once
// The listing text tools: indent lines that contain a search text, and append
// the door states to port C3 lines.

#include <array>
#include <string>
#include <string_view>

namespace capdecode {

// "Shift Text" moves a line that contains search (with case); an empty
// search text matches no line.
bool ShiftMatches(std::string_view line, std::string_view search);
// "Shift Text" on one line: a matching line gets blanks blanks in front;
// blanks <= 0 adds none. Returns false when the line was left as it was.
bool ShiftLine(std::string& line, std::string_view search, int blanks);

// The door texts in the order the door tool appends them: door A open and
// closed, door B open and closed (port C3 bits 0 to 3).
inline constexpr std::array<std::string_view, 4> kDoorStateTexts{"A.AUF---", "A.ZU---", "B.AUF---", "B.ZU---"};

// Appends " ---" and the door texts whose bits are set to a line that holds
// "PORT[C3]", read at fixed offsets from the first tag. Returns false, with
// the line untouched, when it holds no tag.
bool AppendDoorStates(std::string& line);

}  // namespace capdecode
