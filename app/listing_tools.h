#pragma once
// The annotation tools as line edits, so that a view can run them over its
// own lines without handing over a copy of the whole listing.

#include "app/line_walker.h"
#include "app/view_text.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace capdecode {

struct LineTool {
    // Lines put on top before the walk (at indexes 0, 1, ...).
    std::vector<std::string> topLines;
    // The walk edits the lines from this 0-based index on, after the top
    // lines are in, top to bottom, in one pass.
    size_t firstIdx = 0;
    // Edits one line, at 0-based index idx of the text with the top lines
    // in; returns false when it left the line as it was.
    std::function<bool(std::string& line, size_t idx)> edit;
    // The edit puts its text in front of the line's own characters; else
    // they keep their columns.
    bool putsTextInFront = false;
    // Called once the edits are in; a tool that failed leaves what it keeps
    // between runs as it was.
    std::function<void()> done;
};

// "Antrieb/Filter": the stamp on top, then the drive letters; reads the
// letters now, walks from LastB2Bits and LastA1Bits, and sets them when done.
LineTool DriveAnnotationTool(const std::string& driveLegend);
// "Shift Text". The blank count has no bounds, so the tool throws
// std::runtime_error before it adds more than this to a listing: the view
// would run out of memory.
inline constexpr size_t kMaxShiftedBytes = size_t{256} << 20;
LineTool ShiftTextTool(const std::string& search, int blanks);
// "PORT-C3/TUEREN".
LineTool DoorStatesTool();

// What a tool's run over a view's text made of it, worked out in full before
// the view changes, so that a tool that fails (out of memory, say) changes
// nothing.
struct ToolRewrite {
    // Byte ranges of a changed line: in the old text and in the new one.
    struct Change {
        size_t oldStart, oldEnd, newStart, newEnd;
    };
    std::string topText;  // the top lines as shown, each ended by LF where a line follows
    std::string newText;  // the whole text after the run, topText first (RewriteShownText only)
    size_t newSize = 0;
    // The changed lines, while they are few (at most kMostChanges): a view
    // edits those in place and takes a text of more changes whole.
    std::vector<Change> changes;
    size_t changeCount = 0;
    size_t lineCount = 0;  // of the old text
    static constexpr size_t kMostChanges = 100000;
    bool ManyChanges() const { return changeCount > kMostChanges || changeCount > (lineCount - 1) / 8; }
};

// A tool's run over text (shown UTF-8, lines ended as LineWalker ends them)
// in slices, its new text given as it comes, topText first. The tool's done
// is not called: the view calls it once the edits are in.
class ToolRun {
public:
    ToolRun(std::string_view text, const LineTool& tool, const ShownLineCodec& codec);
    // Runs on through at least sliceBytes more of text, appending to out
    // what follows of the new text; true once the whole text is done.
    bool Continue(size_t sliceBytes, std::string& out);
    // How far it got, 0 to 100.
    int Percent() const;
    // What it made; complete once Continue has returned true.
    ToolRewrite& Result() { return rewrite_; }

private:
    std::string_view text_;
    const LineTool& tool_;
    const ShownLineCodec& codec_;
    LineWalker lines_;
    bool started_ = false;
    bool done_ = false;
    ToolRewrite rewrite_;
    std::string line_;
    std::string bytes_;
};

// The whole run at once, the new text in memory.
ToolRewrite RewriteShownText(std::string_view text, const LineTool& tool, const ShownLineCodec& codec);

}  // namespace capdecode
