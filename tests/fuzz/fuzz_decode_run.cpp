// The whole decode run on an arbitrary capture file.
#include "app/decode_run.h"
#include "decoder/line_decoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string Folder() {
    static std::string folder = [] {
        char pattern[] = "/tmp/capdecode-fuzz-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace capdecode;
    const std::string capture = Folder() + "/fuzz.cap";
    FILE* file = std::fopen(capture.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    EventFilter = EventTypeSet(0xFFFF);
    WriteListing(capture, DecodeRunOptions{});
    return 0;
}
