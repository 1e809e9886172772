/*
 * Keeps the full Windows-1252 bytes of long lines under the shortened UTF-8 text shown for them,
 * and finds the bytes again when text is saved, copied or searched. Take and ShownUtf8 fill the
 * map as lines enter the view, and FullLineOf is the lookup the other conversions rest on. A shown
 * text therefore stands for exactly one full line, and a line the map does not know is taken as it
 * stands.
 */
#include "app/view_model.h"

#include <algorithm>

namespace capdecode {

std::string LongLineRegister::ShownUtf8(const std::string& line) {
    if (line.size() <= kShownLineLimit) return Cp1252ToUtf8(line);
    std::string shown = Cp1252ToUtf8(ShownLine(line));
    // Two long lines that start alike keep their own full bytes.
    const std::string base = shown;
    // try_emplace changes nothing when the name is taken. The same bytes reuse their name, other
    // bytes try the next: a third distinct line with the same start ends up with " (3)".
    for (int variant = 2;; ++variant) {
        const auto [it, inserted] = lines_.try_emplace(shown, line);
        if (inserted || it->second == line) break;
        shown = base + " (" + std::to_string(variant) + ")";
    }
    return shown;
}

std::string LongLineRegister::Take(ViewText&& text) {
    // A long line shown under a name of its own (it starts like an earlier
    // one) stands in the text under that name.
    std::vector<std::pair<size_t, std::string>> renamed;
    // Every long line is registered here, even if none gets a new name and the text is handed back
    // unchanged below.
    for (auto& [idx, full] : text.longLines) {
        std::string shown = ShownUtf8(full);
        if (shown != Cp1252ToUtf8(ShownLine(full))) renamed.emplace_back(idx, std::move(shown));
    }
    if (renamed.empty()) return std::move(text.utf8);
    std::string result;
    result.reserve(text.utf8.size() + renamed.size() * 8);
    auto next = renamed.begin();
    for (LineWalker lines(text.utf8); lines.Next();) {
        // next moves on only at a hit, so the indices must ascend; one out of order would hold up
        // all renames after it.
        if (next != renamed.end() && next->first == lines.Index()) {
            result += next->second;
            ++next;
        } else {
            result += lines.Line();
        }
        result += lines.LineEnd();
    }
    return result;
}

const std::string* LongLineRegister::FullLineOf(std::string_view shownUtf8) const {
    // Shown texts in the map are longer than the limit, so shorter lines are turned away without
    // building a key string.
    if (lines_.empty() || shownUtf8.size() <= kShownLineLimit) return nullptr;
    const auto found = lines_.find(std::string(shownUtf8));
    return found == lines_.end() ? nullptr : &found->second;
}

// The result may point into the register, into shownUtf8 or into buffer, so it is good only while
// all three stay unchanged.
std::string_view LongLineRegister::LineBytes(std::string_view shownUtf8, std::string& buffer) const {
    if (const std::string* full = FullLineOf(shownUtf8)) return *full;
    if (IsAscii(shownUtf8)) return shownUtf8;
    buffer.clear();
    AppendUtf8AsCp1252(shownUtf8, buffer);
    return buffer;
}

std::vector<ShortenedLine> LongLineRegister::ShortenedLines(std::string_view text) const {
    std::vector<ShortenedLine> found;
    for (const auto& [shown, full] : lines_) {
        // One name can begin another: a search for the plain name also hits the line that adds "
        // (2)", where a blank instead of a line end follows.
        for (size_t at = 0; (at = text.find(shown, at)) != std::string_view::npos; at += shown.size()) {
            const size_t end = at + shown.size();
            // A whole line only, not the start of a longer one.
            if ((at == 0 || text[at - 1] == '\n') && (end == text.size() || text[end] == '\n')) {
                found.push_back({at, shown.size(), &full});
            }
        }
    }
    // The map's order is not the text's; WithMatchesInFullLines walks forward and needs ascending
    // starts.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return found;
}

// Both functions hold this, so the register must outlive the codec and stay at its address.
ShownLineCodec LongLineRegister::Codec() {
    return {
        [this](std::string_view shown, std::string& buffer) { return LineBytes(shown, buffer); },
        [this](const std::string& line) { return ShownUtf8(line); },
    };
}

std::string SavedBytes(std::string_view text, const LongLineRegister& lines, Unstorable* unstorable) {
    std::string bytes;
    if (unstorable) *unstorable = {};
    if (text.empty()) return bytes;
    bytes.reserve(text.size() + text.size() / 16 + 2);
    for (LineWalker walk(text); walk.Next();) {
        const std::string_view line = walk.Line();
        if (const std::string* full = lines.FullLineOf(line)) {
            bytes += *full;
        } else if (const size_t bad = AppendUtf8AsCp1252(line, bytes); bad > 0 && unstorable) {
            if (unstorable->count == 0) {
                unstorable->line = LineNumber::OfIndex(walk.Index());
                // Counts characters, not UTF-8 bytes: in "äΩ" the ä takes two bytes but one in
                // Windows-1252, so Ω is at column 2.
                unstorable->column = Utf8ToCp1252(line.substr(0, FirstUnstorableIdx(line))).size() + 1;
            }
            unstorable->count += bad;
        }
        bytes += "\r\n";
    }
    return bytes;
}

std::string WithFullLines(std::string_view shown, const LongLineRegister& lines) {
    if (lines.Empty()) return std::string(shown);
    std::string full;
    for (LineWalker walk(shown); walk.Next();) {
        if (const std::string* line = lines.FullLineOf(walk.Line())) {
            AppendCp1252AsUtf8(*line, full);
        } else {
            full += walk.Line();
        }
        full += walk.LineEnd();
    }
    return full;
}

std::string SelectedText(std::string_view text, std::vector<std::pair<size_t, size_t>> ranges,
                         const LongLineRegister& lines) {
    if (ranges.size() == 1) {
        const auto [from, to] = ranges.front();
        if (to <= from) return {};
        const std::string_view selected = text.substr(from, to - from);
        if (const std::string* full = lines.FullLineOf(selected)) return Cp1252ToUtf8(*full);
        return std::string(selected);
    }
    // Alt and drag makes a rectangle: all that stands between its corners
    // is not what was selected.
    std::sort(ranges.begin(), ranges.end());
    std::string pieces;
    // An empty range still gets its separator, so the rows of a rectangle keep their places: "ab",
    // "" and "cd" give "ab", an empty line and "cd".
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (i > 0) pieces += '\n';
        const auto [from, to] = ranges[i];
        pieces += text.substr(from, to - from);
    }
    return pieces;
}

}  // namespace capdecode
