// The whole decode run on an arbitrary capture file; its long lines read in
// parts must give the listing that holding every line whole gives.
#include "app/decode_run.h"
#include "app/session.h"
#include "decoder/line_decoder.h"
#include "env/date_time.h"
#include "env/text_file.h"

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
    SetClock([] { return std::tm{}; });  // both runs write the same header
    // The first byte says whether the tools annotate the lines.
    const bool annotated = size > 0 && (data[0] & 1) != 0;
    const Session session;
    DecodeRunOptions whole = AnnotatedRunOptions(session, annotated, annotated);
    const std::string expected = ReadWholeFile(WriteListing(capture, whole));
    DecodeRunOptions parts = AnnotatedRunOptions(session, annotated, annotated);
    parts.longLineBytes = 512;
    if (ReadWholeFile(WriteListing(capture, parts)) != expected) std::abort();
    return 0;
}
