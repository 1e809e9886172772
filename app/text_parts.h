#pragma once
// A big text read in parts side by side: cut at line ends into about even
// pieces, one a core, each read on a thread of its own and the results
// joined in order. The chart and the summary read a listing so.

#include "app/line_walker.h"

#include <functional>
#include <future>
#include <string_view>
#include <system_error>
#include <vector>

namespace capdecode {

// How many parts to read text in: parts when not 0, else one a core (up to
// 8) for a text of 1 MB or more, one for a smaller text.
unsigned TextPartCount(std::string_view text, unsigned parts);

// text cut into up to parts pieces of whole lines, each but the last cut off
// before its line end; the first headerLines lines stay in the first.
std::vector<std::string_view> SplitAtLineEnds(std::string_view text, size_t headerLines, unsigned parts);

// readFirst(piece) for the first piece on the calling thread, readLater(piece)
// for each other on a thread of its own (or on this one, when a thread
// cannot start); then join(result) for the later pieces' results in order.
template <typename Result>
void ReadInParts(const std::vector<std::string_view>& pieces, const std::function<void(std::string_view)>& readFirst,
                 const std::function<Result(std::string_view)>& readLater, const std::function<void(Result&&)>& join) {
    std::vector<std::future<Result>> later;
    try {
        for (size_t idx = 1; idx < pieces.size(); ++idx) {
            later.push_back(std::async(std::launch::async, readLater, pieces[idx]));
        }
    } catch (const std::system_error&) {
    }
    if (!pieces.empty()) readFirst(pieces.front());
    for (std::future<Result>& part : later) join(part.get());
    for (size_t idx = 1 + later.size(); idx < pieces.size(); ++idx) join(readLater(pieces[idx]));
}

}  // namespace capdecode
