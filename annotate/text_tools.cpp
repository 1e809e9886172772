#include "annotate/text_tools.h"

#include <charconv>
#include <climits>

namespace capdecode {
namespace {

struct DoorTest {
    size_t offset;  // from the tag's first character: bit 0 of the bit text is offset 19
    const char* text;
};

// The door bits of port C3: bit 0 door A open, bit 1 door A close, bit 2 door
// B open, bit 3 door B close.
constexpr DoorTest kDoorTests[] = {
    {19, "A.AUF---"},
    {18, "A.ZU---"},
    {17, "B.AUF---"},
    {16, "B.ZU---"},
};

}  // namespace

int SpinValue(std::string_view text) {
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || first == last) return 0;
    if (value > INT_MAX || value < INT_MIN) return 0;
    return static_cast<int>(value);
}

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
    for (const DoorTest& test : kDoorTests) {
        const size_t idx = tagIdx + test.offset;
        if (idx < line.size() && line[idx] == '1') suffix += test.text;
    }
    line += suffix;
    return true;
}

size_t AnnotateDoors(std::vector<std::string>& lines) {
    size_t changed = 0;
    for (std::string& line : lines) changed += AppendDoorStates(line) ? 1 : 0;
    return changed;
}

}  // namespace capdecode
