#pragma once
// What a listing view's text stands for, without a toolkit. The view shows
// UTF-8, its long lines shortened; the register here holds the full bytes
// of each line shown shortened, and with it the view's text turns back into
// the bytes a file holds, whole.

#include "app/line_walker.h"
#include "app/view_text.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace capdecode {

class LongLineRegister {
public:
    // The UTF-8 shown for a line's Windows-1252 bytes: a line over
    // kShownLineLimit is shortened (ShownLine) and kept, under a name of its
    // own where another long line starts alike ("… (2)").
    std::string ShownUtf8(const std::string& line);
    // The text to show for a prepared text (PrepareViewText,
    // PrepareViewUtf8), its long lines kept.
    std::string Take(ViewText&& text);

    // The full bytes behind a shortened line's text, or nullptr.
    const std::string* FullLineOf(std::string_view shownUtf8) const;
    // A shown line's Windows-1252 bytes: its full bytes when shortened, the
    // text itself when ASCII, else its conversion, made in buffer. Only
    // reads, so several threads may ask at once.
    std::string_view LineBytes(std::string_view shownUtf8, std::string& buffer) const;
    // The shortened lines that stand in text (the view's), top to bottom.
    std::vector<ShortenedLine> ShortenedLines(std::string_view text) const;
    // How tools read and write the view's lines through this register.
    ShownLineCodec Codec();

    bool Empty() const { return lines_.empty(); }
    void Clear() { lines_.clear(); }

private:
    std::unordered_map<std::string, std::string> lines_;  // shown UTF-8 text -> full bytes
};

// Characters of a view's text that Windows-1252 cannot hold.
struct Unstorable {
    size_t count = 0;
    LineNumber line{1};  // the line of the first one
    size_t column = 0;   // its 1-based column in the saved bytes
};

// The bytes a save writes for a view's text (lines ended by LF, CR or CR LF):
// every line ended by CR LF, a shortened line whole, a character without a
// Windows-1252 byte as "?", counted in unstorable. The inverse of
// PrepareViewText.
std::string SavedBytes(std::string_view text, const LongLineRegister& lines, Unstorable* unstorable = nullptr);

// What is copied or dragged of shown text: a shortened line taken whole goes
// as its full line (UTF-8).
std::string WithFullLines(std::string_view shown, const LongLineRegister& lines);

// A selection's text (UTF-8): ranges are byte ranges of text, one for a
// plain selection, one a line for a rectangle, whose pieces are joined by
// LF top to bottom; a plain selection of a whole shortened line gives its
// full line.
std::string SelectedText(std::string_view text, std::vector<std::pair<size_t, size_t>> ranges,
                         const LongLineRegister& lines);

}  // namespace capdecode
