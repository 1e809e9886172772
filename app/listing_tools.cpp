/*
 * Builds line-editing tools and runs a given one over a shown text, giving the new text and the
 * byte ranges of the changed lines. RewriteShownText drives a ToolRun to the end in one go, while
 * a caller that wants pauses can call Continue with small slices. Each line passes from the walker
 * through the codec into the tool's edit, and sizes and indexes carry over between slices in the
 * run's members.
 */
#include "app/listing_tools.h"

#include "annotate/drive_annotation.h"
#include "annotate/text_tools.h"
#include "app/view_text.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace capdecode {

LineTool DriveAnnotationTool(const std::string& driveLegend) {
    // Shared by both callbacks, so that done reads the bits the edits left behind.
    auto walk = std::make_shared<DriveWalk>(driveLegend, LastB2Bits, LastA1Bits);
    LineTool tool;
    tool.topLines.assign(walk->StampLines().begin(), walk->StampLines().end());
    tool.firstIdx = kFirstAnnotatedIndex;
    tool.edit = [walk](std::string& line, size_t idx) { return walk->AnnotateLine(line, idx); };
    tool.done = [walk] {
        LastB2Bits = walk->B2Bits();
        LastA1Bits = walk->A1Bits();
    };
    return tool;
}

LineTool ShiftTextTool(const std::string& search, int blanks) {
    LineTool tool;
    // Copies of the tool share this total, and a second run with the same tool counts on from the
    // first.
    auto added = std::make_shared<size_t>(0);
    tool.edit = [search, blanks, added](std::string& line, size_t) {
        if (blanks <= 0 || !ShiftMatches(line, search)) return false;
        // Counted before the blanks go in: one line may ask for two gigabytes.
        *added += static_cast<size_t>(blanks);
        // With 1000000 blanks, 268 matching lines pass (268000000 of 268435456 bytes) and the next
        // one throws.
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
    tool.edit = [](std::string& line, size_t) { return AppendDoorStates(line); };
    return tool;
}

// Text, tool and codec are held by view or reference, so they must outlive the run.
ToolRun::ToolRun(std::string_view text, const LineTool& tool, const ShownLineCodec& codec)
    : text_(text), tool_(tool), codec_(codec), lines_(text, 0, tool.topLines.size()) {
    for (const std::string& line : tool.topLines) {
        rewrite_.topText += codec.shownOf(line);
        rewrite_.topText += '\n';
    }
    // The last top line's end only where a line follows it.
    if (!rewrite_.topText.empty() && text.empty()) rewrite_.topText.pop_back();
}

int ToolRun::Percent() const {
    // An empty text counts as complete, which also keeps the division below from a zero size.
    if (done_ || text_.empty()) return 100;
    return static_cast<int>(static_cast<double>(lines_.Start()) * 100 / static_cast<double>(text_.size()));
}

bool ToolRun::Continue(size_t sliceBytes, std::string& out) {
    if (done_) return true;
    const size_t outStart = out.size();
    if (!started_) {
        started_ = true;
        out += rewrite_.topText;
    }
    const size_t sliceEnd = lines_.Start() + sliceBytes;
    // The walk counts the top lines in.
    while (!done_ && lines_.Next()) {
        const std::string_view shown = lines_.Line();
        const size_t idx = lines_.Index();
        bool changed = false;
        std::string_view before;
        if (idx >= tool_.firstIdx && !text_.empty()) {
            before = codec_.bytesOf(shown, bytes_);
            // The edit works on a copy, so before keeps the old length to measure growth against.
            line_.assign(before);
            changed = tool_.edit(line_, idx);
        }
        // Offsets count from the start of the whole new text, so out may be emptied between
        // slices: 1000 bytes from earlier slices and 40 from this one give 1040.
        const size_t newStart = rewrite_.newSize + (out.size() - outStart);
        if (changed) {
            if (line_.size() <= kShownLineLimit && FirstUnstorableIdx(shown) != std::string_view::npos) {
                // Typed characters the file cannot hold stay in the view, for the save to ask about.
                const size_t grown = line_.size() > before.size() ? line_.size() - before.size() : 0;
                // Four blanks put in front move the line's characters by 4; text added behind
                // moves them by 0.
                const size_t movedBy = tool_.putsTextInFront ? grown : 0;
                AppendEditedLineAsUtf8(shown, line_, movedBy, out);
            } else {
                out += codec_.shownOf(line_);
            }
            // Taken before the line end is added, so the range covers the line's text alone.
            const size_t newEnd = rewrite_.newSize + (out.size() - outStart);
            // Past the few, their places are no longer kept: the view takes the new text whole.
            if (++rewrite_.changeCount <= ToolRewrite::kMostChanges) {
                rewrite_.changes.push_back({lines_.Start(), lines_.End(), newStart, newEnd});
            } else {
                // Swapping releases the memory, which clear would keep; the count goes on rising.
                std::vector<ToolRewrite::Change>().swap(rewrite_.changes);
            }
        } else {
            out += shown;
        }
        out += lines_.LineEnd();
        if (lines_.Last()) {
            done_ = true;
            // With 2 top lines and a last index of 11, the old text had 10 lines.
            rewrite_.lineCount = idx - tool_.topLines.size() + 1;
        }
        if (lines_.End() >= sliceEnd) break;
    }
    rewrite_.newSize += out.size() - outStart;
    return done_;
}

ToolRewrite RewriteShownText(std::string_view text, const LineTool& tool, const ShownLineCodec& codec) {
    ToolRun run(text, tool, codec);
    std::string newText;
    newText.reserve(text.size() + text.size() / 8 + 64);
    // Half of SIZE_MAX leaves room to add the line's start without wrapping round.
    while (!run.Continue(SIZE_MAX / 2, newText)) {
    }
    ToolRewrite rewrite = std::move(run.Result());
    rewrite.newText = std::move(newText);
    return rewrite;
}

}  // namespace capdecode
