#include "app/listing_tools.h"

#include "annotate/drive_annotation.h"
#include "annotate/text_tools.h"
#include "env/date_time.h"

#include <memory>

namespace capdecode {

LineTool DriveAnnotationTool(const std::string& driveLegend) {
    const auto stamp = DriveStampLines(driveLegend, DateTimeText());
    LineTool tool;
    tool.topLines.assign(stamp.begin(), stamp.end());
    tool.firstIdx = kFirstAnnotatedIndex;
    auto annotator = std::make_shared<DriveAnnotator>(ReadDriveLetters(), LastB2Bits, LastA1Bits);
    auto before = std::make_shared<std::string>();  // one buffer for the whole walk
    tool.edit = [annotator, before](std::string& line) {
        *before = line;
        annotator->AnnotateLine(line);
        return line != *before;
    };
    return tool;
}

LineTool ShiftTextTool(const std::string& search, int blanks) {
    LineTool tool;
    tool.edit = [search, blanks](std::string& line) {
        if (search.empty() || blanks <= 0 || line.find(search) == std::string::npos) return false;
        line.insert(0, static_cast<size_t>(blanks), ' ');
        return true;
    };
    return tool;
}

LineTool DoorStatesTool() {
    LineTool tool;
    tool.edit = [](std::string& line) { return AppendDoorStates(line); };
    return tool;
}

}  // namespace capdecode
