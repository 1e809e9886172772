#include "app/listing_tools.h"

#include "annotate/drive_annotation.h"
#include "annotate/text_tools.h"
#include "env/date_time.h"

#include <memory>
#include <stdexcept>

namespace capdecode {

LineTool DriveAnnotationTool(const std::string& driveLegend) {
    const auto stamp = DriveStampLines(driveLegend, FullDateTimeText());
    LineTool tool;
    tool.topLines.assign(stamp.begin(), stamp.end());
    tool.firstIdx = kFirstAnnotatedIndex;
    auto bits = std::make_shared<std::pair<std::string, std::string>>(LastB2Bits, LastA1Bits);
    auto annotator = std::make_shared<DriveAnnotator>(ReadDriveLetters(), bits->first, bits->second);
    auto before = std::make_shared<std::string>();  // one buffer for the whole walk
    tool.edit = [bits, annotator, before](std::string& line) {  // the annotator writes into bits
        *before = line;
        annotator->AnnotateLine(line);
        return line != *before;
    };
    tool.done = [bits] {
        LastB2Bits = bits->first;
        LastA1Bits = bits->second;
    };
    return tool;
}

LineTool ShiftTextTool(const std::string& search, int blanks) {
    LineTool tool;
    auto added = std::make_shared<size_t>(0);
    tool.edit = [search, blanks, added](std::string& line) {
        if (blanks <= 0 || !ShiftMatches(line, search)) return false;
        // Counted before the blanks go in: one line may ask for two gigabytes.
        *added += static_cast<size_t>(blanks);
        if (*added > kMaxShiftedBytes) {
            throw std::runtime_error("Shift Text: so viele Leerzeichen machten die Liste um mehr als " +
                                     std::to_string(kMaxShiftedBytes >> 20) + " MB länger; nichts geändert");
        }
        return ShiftLine(line, search, blanks);
    };
    tool.putsTextInFront = true;
    return tool;
}

LineTool DoorStatesTool() {
    LineTool tool;
    tool.edit = [](std::string& line) { return AppendDoorStates(line); };
    return tool;
}

}  // namespace capdecode
