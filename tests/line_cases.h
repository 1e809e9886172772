#pragma once
// Tables of capture lines and the listing lines they must give.

#include "decoder/line_decoder.h"
#include "decoder/port_events.h"

#include <gtest/gtest.h>

#include <vector>

namespace capdecode::test {

struct LineCase {
    const char* capture;
    const char* listing;
    const char* why;
};

// Decodes each capture line, each with an empty last shaft-copying text.
inline void ExpectEachLine(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        LastCopyText.clear();
        EXPECT_EQ(DecodeCaptureLine(c.capture), c.listing) << c.capture << ": " << c.why;
    }
}

}  // namespace capdecode::test
