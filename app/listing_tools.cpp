#include "app/listing_tools.h"

#include "annotate/drive_annotation.h"
#include "annotate/text_tools.h"
#include "app/view_text.h"
#include "env/date_time.h"

#include <algorithm>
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

ToolRewrite RewriteShownText(std::string_view text, const LineTool& tool, const ShownLineCodec& codec) {
    ToolRewrite rewrite;
    for (const std::string& line : tool.topLines) {
        rewrite.topText += codec.shownOf(line);
        rewrite.topText += '\n';
    }
    // The last top line's end only where a line follows it.
    if (!rewrite.topText.empty() && text.empty()) rewrite.topText.pop_back();

    std::string& newText = rewrite.newText;
    newText.reserve(rewrite.topText.size() + text.size() + text.size() / 8);
    newText += rewrite.topText;
    std::string line;
    std::string bytes;
    size_t idx = tool.topLines.size();  // the walk counts the top lines in
    for (size_t pos = 0; pos <= text.size(); ++idx) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view shown = text.substr(pos, end - pos);
        bool changed = false;
        std::string_view before;
        if (idx >= tool.firstIdx && !text.empty()) {
            before = codec.bytesOf(shown, bytes);
            line.assign(before);
            changed = tool.edit(line);
        }
        if (changed) {
            const size_t newStart = newText.size();
            if (line.size() <= kShownLineLimit && FirstUnstorableIdx(shown) != std::string_view::npos) {
                // Typed characters the file cannot hold stay in the view, for the save to ask about.
                const size_t grown = line.size() > before.size() ? line.size() - before.size() : 0;
                const size_t movedBy = tool.putsTextInFront ? grown : 0;
                AppendEditedLineAsUtf8(shown, line, movedBy, newText);
            } else {
                newText += codec.shownOf(line);
            }
            rewrite.changes.push_back({pos, end, newStart, newText.size()});
        } else {
            newText += shown;
        }
        if (end == text.size()) break;
        newText += '\n';
        pos = end + 1;
    }
    rewrite.lineCount = idx - tool.topLines.size() + 1;
    return rewrite;
}

}  // namespace capdecode
