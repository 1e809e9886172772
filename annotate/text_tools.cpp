#include "annotate/text_tools.h"


namespace capdecode {
namespace {

// Where bit 0 of port C3's bit text stands, from the tag's first character
// (0-based); bits 1 to 3 stand before it.
constexpr size_t kBit0Offset = 19;

}  // namespace

bool ShiftMatches(std::string_view line, std::string_view search) {
    return !search.empty() && line.find(search) != std::string_view::npos;
}

bool ShiftLine(std::string& line, std::string_view search, int blanks) {
    if (blanks <= 0 || !ShiftMatches(line, search)) return false;
    line.insert(0, static_cast<size_t>(blanks), ' ');
    return true;
}

bool AppendDoorStates(std::string& line) {
    const size_t tagIdx = line.find("PORT[C3]");
    if (tagIdx == std::string::npos) return false;
    std::string suffix = " ---";
    for (size_t bit = 0; bit < kDoorStateTexts.size(); ++bit) {
        const size_t idx = tagIdx + kBit0Offset - bit;
        if (idx < line.size() && line[idx] == '1') suffix += kDoorStateTexts[bit];
    }
    line += suffix;
    return true;
}


}  // namespace capdecode
