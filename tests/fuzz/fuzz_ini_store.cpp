// The INI store on arbitrary text, with lookups of names taken from it.
#include "env/ini_store.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace capdecode;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const MemIniStore store = MemIniStore::FromText(text);
    // Look up every "[name]" and "key=" that the text holds, and a few fixed names.
    for (size_t pos = 0; pos < text.size() && pos < 4096;) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        size_t eq = line.find('=');
        store.ReadString(line, line.substr(0, eq == std::string_view::npos ? 0 : eq), "d");
        store.SectionHasEntries(line.size() > 2 ? line.substr(1, line.size() - 2) : line);
        pos = end + 1;
    }
    store.ReadString("files", "DataDir", "");
    return 0;
}
