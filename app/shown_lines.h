#pragma once
// "Nur diese Zeilen": which lines of a listing the view shows, the lines
// asked for with some lines of context above and below each, and which runs
// it hides between them. Lines are 0-based view indexes.

#include "app/listing_summary.h"
#include "app/view_text.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace capdecode {

// Lines [first, end).
struct LineRun {
    size_t first = 0;
    size_t end = 0;

    bool operator==(const LineRun&) const = default;
};

// The runs that show lines (ascending, below lineCount) with context lines
// above and below each; runs that touch are one.
std::vector<LineRun> RunsWithContext(const std::vector<size_t>& lines, size_t context, size_t lineCount);

// The runs of lines [0, lineCount) that shown leaves out.
std::vector<LineRun> HiddenRuns(const std::vector<LineRun>& shown, size_t lineCount);

// The body lines of a view's text (read as ChartOfShownText reads it) that
// are in any of the groups, ascending; read in parts side by side.
std::vector<size_t> LinesInGroups(std::string_view text, size_t headerLines, const ShownLineCodec::BytesOf& bytesOf,
                                  const std::vector<SummaryGroupKey>& keys, unsigned parts = 0);

// The first (or, with backwards, the last) body line of group key among a
// view's text's lines [firstIdx, endIdx), line firstIdx starting at byte
// start of text; nullopt for none.
std::optional<size_t> LineInGroupBetween(std::string_view text, size_t start, size_t firstIdx, size_t endIdx,
                                         const ShownLineCodec::BytesOf& bytesOf, const SummaryGroupKey& key,
                                         bool backwards = false);

// The lines that hold matches (each match's line, ascending), once each.
std::vector<size_t> LinesOfMatches(const std::vector<size_t>& matchLines);

}  // namespace capdecode
