#pragma once
// The listing text tools: indent lines that contain a search text, and append
// the door states to port C3 lines.

#include <string>
#include <string_view>
#include <vector>

namespace capdecode {

// The number a spin field's text stands for; a text that is not a whole
// number counts as 0.
int SpinValue(std::string_view text);

// "Shift Text": every line that contains search (with case) gets blanks
// blanks in front. An empty search text matches no line; blanks <= 0 adds none.
// Returns the number of lines changed.
size_t ShiftLines(std::vector<std::string>& lines, std::string_view search, int blanks);

// Appends " ---" and the door texts whose bits are set to a line that holds
// "PORT[C3]", read at fixed offsets from the first tag. Returns false, with
// the line untouched, when it holds no tag.
bool AppendDoorStates(std::string& line);

// "PORT-C3/TUEREN" over all lines; returns the number of lines changed.
size_t AnnotateDoors(std::vector<std::string>& lines);

}  // namespace capdecode
