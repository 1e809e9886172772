// DecodeCaptureLine on arbitrary lines under arbitrary filters.
#include "decoder/line_decoder.h"
#include "decoder/port_events.h"
#include "tests/listing_forms.h"

#include <cstdint>
#include <string_view>

// Takes a filter and one capture line from the input and traps when the decoded text exceeds the
// line's length by more than 4096 bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace capdecode;
    using namespace capdecode::test;
    if (size < 2) return 0;
    // Low byte first: input bytes 01 02 give the filter 0x0201.
    EventFilter = EventTypeSet(static_cast<uint16_t>(data[0] | data[1] << 8));
    std::string_view line(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string listing = DecodeCaptureLine(line);
    if (listing.size() > line.size() + 4096) __builtin_trap();  // bounded growth
    return 0;
}
