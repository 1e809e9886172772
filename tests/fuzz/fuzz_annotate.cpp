// The annotation tools on arbitrary listing lines.
#include "annotate/drive_annotation.h"
#include "annotate/text_tools.h"
#include "env/environment.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace capdecode;
    if (size < 1) return 0;
    SettingsFileFound = (data[0] & 1) != 0;
    const int blanks = static_cast<int>(data[0] >> 1) - 32;
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(data[i]));
        }
    }
    lines.push_back(line);
    const std::string search = lines.front().substr(0, 8);

    AnnotateDrive(lines, "leer");
    AnnotateDoors(lines);
    ShiftLines(lines, search, blanks);
    return 0;
}
