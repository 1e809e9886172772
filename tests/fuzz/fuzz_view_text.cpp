// The listing view's text conversion and search on arbitrary bytes: every
// line comes back byte for byte, and a search in slices finds what a plain
// search finds.
#include "app/text_search.h"
#include "app/view_model.h"
#include "app/view_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The lines of a file as the view splits them.
std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        lines.emplace_back(bytes.substr(pos, end - pos));
        if (end == bytes.size()) break;
        if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
        pos = end + 1;
    }
    return lines;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace capdecode;
    if (size < 2) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    const ViewText view = PrepareViewText(bytes);
    const std::vector<std::string> lines = SplitLines(bytes);
    std::vector<std::string> shown;
    for (size_t pos = 0; !view.utf8.empty() || !lines.empty();) {
        const size_t end = std::min(view.utf8.find('\n', pos), view.utf8.size());
        shown.push_back(view.utf8.substr(pos, end - pos));
        if (end == view.utf8.size()) break;
        pos = end + 1;
    }
    Check(shown.size() == lines.size());
    size_t longIdx = 0;
    for (size_t idx = 0; idx < lines.size(); ++idx) {
        if (lines[idx].size() > kShownLineLimit) {
            Check(longIdx < view.longLines.size() && view.longLines[longIdx].first == idx &&
                  view.longLines[longIdx].second == lines[idx]);
            Check(Utf8ToCp1252(shown[idx]) == ShownLine(lines[idx]));
            ++longIdx;
        } else {
            std::string back;
            Check(AppendUtf8AsCp1252(shown[idx], back) == 0 && back == lines[idx]);
        }
    }
    Check(longIdx == view.longLines.size());

    // Shown, then saved: the same bytes, each line ended by CR LF, long ones whole.
    std::string expected;
    for (const std::string& line : lines) expected += line + "\r\n";
    LongLineRegister longLines;
    const std::string text = longLines.Take(PrepareViewText(bytes));
    // An empty line alone shows as an empty view, which saves as nothing.
    const bool emptyLineAlone = lines.size() == 1 && lines[0].empty();
    Check(SavedBytes(text, longLines) == (emptyLineAlone ? std::string() : expected));

    // Arbitrary bytes as UTF-8: counted and found alike.
    std::string converted;
    const size_t unstorable = AppendUtf8AsCp1252(bytes, converted);
    Check((unstorable == 0) == (FirstUnstorableIdx(bytes) == std::string_view::npos));

    const size_t needleSize = data[0] % 6;
    const std::string needle = view.utf8.substr(0, needleSize);
    const bool matchCase = (data[0] & 0x80) != 0;
    const SearchMatches whole = FindAllMatches(view.utf8, needle, matchCase);
    TextSearch sliced(needle, matchCase);
    while (!sliced.Continue(view.utf8, 1 + data[1] % 64)) {
    }
    Check(sliced.Matches().pos == whole.pos && sliced.Matches().lines == whole.lines);
    if (matchCase && !needle.empty()) {
        std::vector<size_t> plain;
        for (size_t at = view.utf8.find(needle); at != std::string::npos; at = view.utf8.find(needle, at + needle.size())) {
            plain.push_back(at);
        }
        Check(plain == whole.pos);
    }
    return 0;
}
