#pragma once
// Tables of capture lines and the listing lines they must give.

#include "decoder/line_decoder.h"
#include "decoder/port_events.h"
#include "tests/listing_forms.h"

#include <gtest/gtest.h>

#include <vector>

namespace capdecode::test {

struct LineCase {
    const char* capture;
    const char* listing;
    const char* why;
};

// Decodes each capture line as the first of a run.
inline void ExpectEachLine(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) EXPECT_EQ(DecodeCaptureLine(c.capture), c.listing) << c.capture << ": " << c.why;
}

}  // namespace capdecode::test
