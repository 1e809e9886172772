#include "app/text_parts.h"

#include <algorithm>
#include <thread>

namespace capdecode {
namespace {

// A text below this size is built on one thread: starting others would cost
// about what they save.
constexpr size_t kLeastBytesToSplit = 1 << 20;

}  // namespace

unsigned TextPartCount(std::string_view text, unsigned parts) {
    if (parts > 0) return parts;
    if (text.size() < kLeastBytesToSplit) return 1;
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

std::vector<std::string_view> SplitAtLineEnds(std::string_view text, size_t headerLines, unsigned parts) {
    size_t headerEnd = 0;
    LineWalker header(text);
    for (size_t line = 0; line < headerLines && header.Next(); ++line) headerEnd = header.End() + header.LineEnd().size();
    std::vector<std::string_view> pieces;
    size_t begin = 0;
    for (unsigned part = 1; part < parts; ++part) {
        const size_t aim = std::max({text.size() / parts * part, headerEnd, begin});
        if (aim >= text.size()) break;
        size_t end = aim + FindLineEnd(text.data() + aim, text.size() - aim);
        if (end == text.size()) break;
        // The LF of a CR LF that the aim fell between ends the line at its CR.
        if (text[end] == '\n' && end > begin && text[end - 1] == '\r') --end;
        const size_t next = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        pieces.push_back(text.substr(begin, end - begin));
        begin = next;
    }
    pieces.push_back(text.substr(begin));
    return pieces;
}

}  // namespace capdecode
