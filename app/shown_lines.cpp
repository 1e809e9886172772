/*
 * Finds the lines of a view that belong to groups or hold matches, and turns such lines into runs
 * to show and runs to hide. The results fit together: ascending line indexes go into
 * RunsWithContext, and its merged runs into HiddenRuns, which returns the gaps. Both rely on
 * ascending input and do not sort. Long texts are searched in parts, whose line numbers are
 * shifted when they are joined.
 */
#include "app/shown_lines.h"

#include "app/line_walker.h"
#include "app/text_parts.h"

#include <algorithm>

namespace capdecode {
namespace {

// The lines of one part, numbered from its first.
struct PartLines {
    std::vector<size_t> lines;
    size_t count = 0;
};

PartLines ReadPart(std::string_view piece, size_t headerLines, const ShownLineCodec::BytesOf& bytesOf,
                   const std::vector<SummaryGroupKey>& keys) {
    PartLines part;
    std::string buffer;
    for (LineWalker walk(piece); walk.Next(); ++part.count) {
        // Header lines are not tested but still counted, so the indexes stay those of the view.
        if (part.count < headerLines) continue;
        const std::string_view line = bytesOf(walk.Line(), buffer);
        for (const SummaryGroupKey& key : keys) {
            if (!LineInGroup(line, key)) continue;
            part.lines.push_back(part.count);
            // One matching group is enough; going on would list a line in two groups twice.
            break;
        }
    }
    return part;
}

}  // namespace

std::vector<LineRun> RunsWithContext(const std::vector<size_t>& lines, size_t context, size_t lineCount) {
    std::vector<LineRun> runs;
    for (const size_t line : lines) {
        if (line >= lineCount) break;
        const LineRun run{line > context ? line - context : 0, std::min(lineCount, line + context + 1)};
        if (!runs.empty() && run.first <= runs.back().end) {
            runs.back().end = std::max(runs.back().end, run.end);
        } else {
            runs.push_back(run);
        }
    }
    return runs;
}

std::vector<LineRun> HiddenRuns(const std::vector<LineRun>& shown, size_t lineCount) {
    std::vector<LineRun> hidden;
    size_t from = 0;
    for (const LineRun& run : shown) {
        if (run.first > from) hidden.push_back({from, run.first});
        from = std::max(from, run.end);
    }
    // Lines after the last run: [8, 13) of 20 lines hides [0, 8) and [13, 20). With nothing shown,
    // all lines are hidden.
    if (from < lineCount) hidden.push_back({from, lineCount});
    return hidden;
}

std::vector<size_t> LinesInGroups(std::string_view text, size_t headerLines, const ShownLineCodec::BytesOf& bytesOf,
                                  const std::vector<SummaryGroupKey>& keys, unsigned parts) {
    std::vector<size_t> lines;
    if (text.empty() || keys.empty()) return lines;
    size_t offset = 0;
    // Parts must be joined in text order, as offset is the number of lines in the parts before.
    const auto join = [&](PartLines&& part) {
        for (const size_t line : part.lines) lines.push_back(offset + line);
        offset += part.count;
    };
    ReadInParts<PartLines>(
        SplitAtLineEnds(text, headerLines, TextPartCount(text, parts)),
        [&](std::string_view piece) { join(ReadPart(piece, headerLines, bytesOf, keys)); },
        [&](std::string_view piece) { return ReadPart(piece, 0, bytesOf, keys); }, join);
    return lines;
}

std::optional<size_t> LineInGroupBetween(std::string_view text, size_t start, size_t firstIdx, size_t endIdx,
                                         const ShownLineCodec::BytesOf& bytesOf, const SummaryGroupKey& key,
                                         bool backwards) {
    std::optional<size_t> found;
    std::string buffer;
    for (LineWalker walk(text, start, firstIdx); walk.Index() < endIdx && walk.Next();) {
        // Next has moved on since the loop condition was tested, so the index is checked again.
        if (walk.Index() >= endIdx) break;
        if (!LineInGroup(bytesOf(walk.Line(), buffer), key)) continue;
        found = walk.Index();
        // Backwards still walks forwards and keeps the last hit, so it reads the whole range.
        if (!backwards) break;
    }
    return found;
}

std::vector<size_t> LinesOfMatches(const std::vector<size_t>& matchLines) {
    std::vector<size_t> lines;
    for (const size_t line : matchLines) {
        if (lines.empty() || lines.back() != line) lines.push_back(line);
    }
    return lines;
}

}  // namespace capdecode
