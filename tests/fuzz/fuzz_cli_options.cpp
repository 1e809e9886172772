// capdecode-cli's options and its type lists on arbitrary arguments (NUL
// separates them): a usage error always says why, a capture named is one of
// the arguments, and a type list means the same in any case and repeated.
#include "cli/cli_options.h"
#include "decoder/event_types.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace capdecode;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> args{"capdecode-cli"};
    for (size_t pos = 0; pos <= bytes.size();) {
        const size_t end = std::min(bytes.find('\0', pos), bytes.size());
        args.emplace_back(bytes.substr(pos, end - pos));
        pos = end + 1;
    }
    std::string error;
    const std::optional<CliOptions> options = ParseCliOptions(args, error);
    Check(options.has_value() || !error.empty());
    if (options) {
        for (const std::string& capture : options->captures) {
            Check(std::find(args.begin() + 1, args.end(), capture) != args.end());
        }
    }

    const std::optional<EventTypeSet> types = ParseEventTypeList(bytes);
    std::string upper(bytes);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::optional<EventTypeSet> upperTypes = ParseEventTypeList(upper);
    Check(types.has_value() == upperTypes.has_value() && (!types || *types == *upperTypes));
    if (types) {
        const std::optional<EventTypeSet> twice = ParseEventTypeList(std::string(bytes) + "," + std::string(bytes));
        Check(twice && *twice == *types);
    }
    return 0;
}
