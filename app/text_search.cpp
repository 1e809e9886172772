#include "app/text_search.h"

#include "app/line_walker.h"
#include "app/view_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace capdecode {
namespace {

// Folds text to lower case in place: ASCII letters, and the Latin-1
// letters, which UTF-8 writes as 0xC3 and a second byte 0x80-0x9E (upper)
// or 0xA0-0xBE (lower). prev is the byte before text.
void FoldCase(char* text, size_t size, unsigned char prev) {
    for (size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 'A' && b <= 'Z') {
            text[i] = static_cast<char>(b + 32);
        } else if (prev == 0xC3 && b >= 0x80 && b <= 0x9E && b != 0x97) {  // 0x97 is the multiplication sign
            text[i] = static_cast<char>(b + 32);
        }
        prev = b;
    }
}

}  // namespace

TextSearch::TextSearch(std::string_view needle, bool matchCase) : needle_(needle), matchCase_(matchCase) {
    if (!matchCase_) FoldCase(needle_.data(), needle_.size(), 0);
}

bool TextSearch::Continue(std::string_view text, size_t sliceBytes) {
    const size_t from = searchedTo_;
    if (needle_.empty() || from >= text.size()) {
        searchedTo_ = text.size();
        return true;
    }
    const size_t to = std::min(text.size(), from + std::max<size_t>(sliceBytes, 1));
    // Matches that start in [from, to) may reach past to.
    const size_t windowEnd = std::min(text.size(), to + needle_.size() - 1);
    const char* window = text.data() + from;
    if (!matchCase_) {
        folded_.assign(text.data() + from, windowEnd - from);
        FoldCase(folded_.data(), folded_.size(), from > 0 ? static_cast<unsigned char>(text[from - 1]) : 0);
        window = folded_.data();
    }
    const size_t windowSize = windowEnd - from;
    size_t line = lineAt_;
    size_t counted = 0;  // window offset up to which line is counted
    size_t at = 0;
    while (at + needle_.size() <= windowSize) {
        const void* hit = memmem(window + at, windowSize - at, needle_.data(), needle_.size());
        if (hit == nullptr) break;
        const size_t offset = static_cast<size_t>(static_cast<const char*>(hit) - window);
        if (from + offset >= to) break;
        line += LineEndsIn(text, from + counted, from + offset);
        counted = offset;
        matches_.pos.push_back(from + offset);
        matches_.lines.push_back(line);
        at = offset + needle_.size();
    }
    const size_t sliceEnd = to - from;
    // A match may reach past to; the next slice starts after it.
    const size_t next = std::max(sliceEnd, at);
    line += LineEndsIn(text, from + counted, from + std::min(next, windowSize));
    lineAt_ = line;
    searchedTo_ = from + next;
    return searchedTo_ >= text.size();
}

size_t NextMatchIdx(const std::vector<size_t>& pos, size_t matchSize, std::optional<size_t> current, size_t caret) {
    size_t next = 0;
    if (current && pos[*current] + matchSize == caret) {
        next = *current + 1;
    } else if (matchSize > 0) {  // a match at the caret counts as next
        next = static_cast<size_t>(std::lower_bound(pos.begin(), pos.end(), caret) - pos.begin());
    } else {
        next = static_cast<size_t>(std::upper_bound(pos.begin(), pos.end(), caret) - pos.begin());
    }
    return next >= pos.size() ? 0 : next;
}

size_t PreviousMatchIdx(const std::vector<size_t>& pos, std::optional<size_t> current, size_t caret) {
    const size_t count = pos.size();
    if (current) return *current == 0 ? count - 1 : *current - 1;
    const auto it = std::lower_bound(pos.begin(), pos.end(), caret);
    return it == pos.begin() ? count - 1 : static_cast<size_t>(it - pos.begin()) - 1;
}

SearchMatches FindAllMatches(std::string_view text, std::string_view needle, bool matchCase) {
    TextSearch search(needle, matchCase);
    while (!search.Continue(text, size_t{64} << 20)) {
    }
    return search.Matches();
}

SearchMatches WithMatchesInFullLines(const SearchMatches& matches, std::string_view text,
                                     const std::vector<ShortenedLine>& shortened, std::string_view needle,
                                     bool matchCase) {
    SearchMatches merged;
    size_t next = 0;  // the next match not yet taken over
    const auto takeUpTo = [&](size_t pos) {
        for (; next < matches.pos.size() && matches.pos[next] < pos; ++next) {
            merged.pos.push_back(matches.pos[next]);
            merged.lines.push_back(matches.lines[next]);
        }
    };
    size_t lineIdx = 0;
    size_t countedTo = 0;
    for (const ShortenedLine& line : shortened) {
        takeUpTo(line.start);
        lineIdx += LineEndsIn(text, countedTo, line.start);
        countedTo = line.start;
        // The matches in the shown text are replaced by those in the whole line.
        while (next < matches.pos.size() && matches.pos[next] <= line.start + line.shownSize) ++next;
        const size_t markPos = line.start + Cp1252ToUtf8(line.full->substr(0, kShownLineLimit)).size();
        for (size_t offset : FindAllMatches(Cp1252ToUtf8(*line.full), needle, matchCase).pos) {
            merged.pos.push_back(offset + needle.size() <= markPos - line.start ? line.start + offset : markPos);
            merged.lines.push_back(lineIdx);
        }
    }
    takeUpTo(SIZE_MAX);
    return merged;
}

bool LineKindSearch::Continue(std::string_view text, size_t sliceLines) {
    if (text.empty() || pos_ > text.size()) return true;
    LineWalker lines(text, pos_, line_);
    for (size_t n = 0; n < sliceLines && lines.Next(); ++n) {
        const std::string_view utf8 = lines.Line();
        bytes_.clear();
        if (IsAscii(utf8)) {
            bytes_.assign(utf8);
        } else {
            AppendUtf8AsCp1252(utf8, bytes_);
        }
        if (LineKindOf(bytes_, lines.Index(), headerLines_) == kind_) {
            matches_.pos.push_back(lines.Start());
            matches_.lines.push_back(lines.Index());
        }
        // Past the last line, or at the next one.
        pos_ = lines.Last() ? text.size() + 1 : lines.End() + lines.LineEnd().size();
        line_ = lines.Index() + 1;
    }
    return pos_ > text.size();
}

}  // namespace capdecode
