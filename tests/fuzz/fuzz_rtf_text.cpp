// The RTF reader on arbitrary bytes (a user opens any file): it ends, it never
// makes more text than it read, and text without RTF syntax comes out as it is.
#include "app/rtf_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace capdecode;
    const std::string_view rtf(reinterpret_cast<const char*>(data), size);
    const std::string text = RtfToPlainText(rtf);
    if (text.size() > rtf.size()) std::abort();
    if (rtf.find_first_of("\\{}\r\n") == std::string_view::npos && text != rtf) std::abort();
    return 0;
}
