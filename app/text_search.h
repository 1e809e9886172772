#pragma once
// Finding a text, or lines of a kind, in the listing view's UTF-8 text, in
// slices, so that a search over millions of lines can give the window its
// turn in between.

#include "app/line_classifier.h"
#include "app/view_text.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capdecode {

struct SearchMatches {
    std::vector<size_t> pos;    // byte offsets of the matches, ascending, not overlapping
    std::vector<size_t> lines;  // the 0-based line of each match ("\n" ends a line)
};

class TextSearch {
public:
    // Without matchCase, ASCII and Latin-1 letters match either case. An
    // empty needle matches nothing.
    TextSearch(std::string_view needle, bool matchCase);

    // Searches on from where the last call stopped, through at least
    // sliceBytes more of text (the same text each call); returns true once
    // the whole text is searched.
    bool Continue(std::string_view text, size_t sliceBytes);
    const SearchMatches& Matches() const { return matches_; }

private:
    std::string needle_;
    bool matchCase_;
    size_t searchedTo_ = 0;  // matches starting before this are found
    size_t lineAt_ = 0;      // the line searchedTo_ lies in
    std::string folded_;     // a slice in one case
    SearchMatches matches_;
};

// The match "find next" goes to, as an index into pos (ascending): the one
// after current when the caret stands at current's end (the match was just
// shown), else the first that starts at or after the caret (after it, for
// matches of no length: lines found by kind); past the last, the first.
size_t NextMatchIdx(const std::vector<size_t>& pos, size_t matchSize, std::optional<size_t> current, size_t caret);
// The match "find previous" goes to: the one before current, else the last
// that starts before the caret; before the first, the last.
size_t PreviousMatchIdx(const std::vector<size_t>& pos, std::optional<size_t> current, size_t caret);

// Searches the whole text at once.
SearchMatches FindAllMatches(std::string_view text, std::string_view needle, bool matchCase);

// matches, the matches of needle in the view's text, with those in the
// shortened lines taken from each line's full bytes instead; a match in the
// part the view does not show points at the line's shortening mark.
SearchMatches WithMatchesInFullLines(const SearchMatches& matches, std::string_view text,
                                     const std::vector<ShortenedLine>& shortened, std::string_view needle,
                                     bool matchCase);

// Finds the lines of one kind (LineKindOf) in the same slices; a match
// is the start of its line.
class LineKindSearch {
public:
    LineKindSearch(LineKind kind, size_t headerLines) : kind_(kind), headerLines_(headerLines) {}

    // Classifies up to sliceLines more lines of text (the same text each
    // call); returns true once all are.
    bool Continue(std::string_view text, size_t sliceLines);
    const SearchMatches& Matches() const { return matches_; }

private:
    LineKind kind_;
    size_t headerLines_;
    size_t line_ = 0;  // the next line to classify
    size_t pos_ = 0;   // where it starts
    std::string bytes_;
    SearchMatches matches_;
};

}  // namespace capdecode
