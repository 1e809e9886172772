/*
 * Compares the complete listing text that a capture line of four hex bytes decodes to, including
 * rejected and filtered lines. The tables decode each line with a fresh run state, while the
 * shaft-copying test passes one state through all its calls, since dropping repeats depends on
 * what came before. EventFilter is global and is set before the decoding it should affect.
 */
#include "decoder/line_decoder.h"
#include "decoder/port_events.h"
#include "tests/line_cases.h"
#include "tests/program_test.h"

#include <gtest/gtest.h>

namespace capdecode {
namespace {

using LineDecoderTest = test::ProgramTest;
using test::DecodeCaptureLine;

// Time bytes come low byte first and count two-second units: 10,0E is 0E10 hex = 3600, shown as 2
// hours. In event lines the last byte times 8 is the leading number, so 05 gives 40 and FF gives
// 2040.
TEST_F(LineDecoderTest, DecodesEveryEventTypeWithoutDecoderFiles) {
    test::ExpectEachLine({
        {"FE,10,0E,00", "-- 2: 0: 0", "t = 3600"},
        {"FE,A3,01,00", "-- 0:13:58", "t = 419"},
        {"FE,FF,FF,00", "--36:24:30", "largest time"},
        {"FE,10,0E,00 trailing", "-- 2: 0: 0", "columns after 11 are ignored"},
        {"06,B2,12,05", "   40   PORT[B2]   [00010010]", "port line"},
        {"07,05,2D,10", "  128             >[ 5]< a-bF-U", "shaft copying"},
        {"08,00,C3,02", "   16   EINFAHRT  >[ 3]< <AB><AUF>", "approach"},
        {"04,01,02,03", "   24   T-14:1,2", "T-1 label runs into the prefix"},
        {"05,0A,0B,0C", "   96   T-25:10,11", "T-2 label runs into the prefix"},
        {"01,03,80,00", "    0   RD 1:128,3", "RD group from b2, value from b1"},
        {"02,03,05,01", "    8   KB 2:3,5", "KB plain numbers"},
        {"03,0C,01,FF", " 2040   TA 3:12,1", "largest step value"},
        {"09,03,11,05", "   40   IP  PANIC  [ 17:  5]            [3:17:5]", "panic raw form"},
        {"09,0A,01,02", "   16   REC        [10:1:2]", "record module"},
        {"00,01,02,03", "", "type 0 filtered"},
        {"0A,01,02,03", "", "type 10 filtered"},
        {"10,01,02,03", "", "type 16 never listed"},
        {"01;02,03;04", "   32   RD 1:3,2", "one comma in column 6 suffices"},
        {"fe,10,0e,00", "??fe,10,0e,00", "lower-case digits are rejected"},
        {"01,02,03,4G", "??01,02,03,4G", "bad digit in column 11"},
        {"01,02,03", "??01,02,03   ", "filled to 11, then rejected at column 10"},
        {"abc", "--abc        ", "filled to 11, no comma"},
        {"ab\n", "--ab\n        ", "line feed inside a short line stays"},
        {"06,B2,12,0\n", "??06,B2,12,0", "11th character line feed is dropped"},
    });
}

TEST_F(LineDecoderTest, BareprefixWhenAllTypesAreOn) {
    // Turns on types 0 and 10, which the default set drops. They have no label, so the decimal
    // type number stands directly before the values.
    EventFilter = EventTypeSet(0xFFFF);
    test::ExpectEachLine({
        {"00,01,02,03", "   24 0:1,2", "type 0"},
        {"0A,01,02,03", "   24 10:1,2", "type 10"},
    });
}

TEST_F(LineDecoderTest, FilterStopsEventsButNeverTimeRecords) {
    EventFilter = EventTypeSet();
    EXPECT_EQ(DecodeCaptureLine("06,B2,12,05"), "");
    EXPECT_EQ(DecodeCaptureLine("FE,10,0E,00"), "-- 2: 0: 0");
}

TEST_F(LineDecoderTest, PortAndApproachEvents) {
    test::ExpectEachLine({
        {"06,A1,FF,00", "    0   PORT[A1]   [11111111]", "all bits"},
        {"06,05,00,01", "    8   PORT[05]   [00000000]", "port number with a leading zero"},
        {"07,7B,00,00", "    0             >[123]< ------", "three-digit copy number"},
        {"08,FF,45,00", "    0   EINFAHRT  >[ 5]< <AUF>", "b1 ignored, bit 7 clear"},
    });
}

// What is remembered is the shaft-copying text without its step value, so neither a port line in
// between nor a new step value makes a repeat appear again.
TEST_F(LineDecoderTest, RepeatedShaftCopyingEventIsDropped) {
    DecodeRunState run;  // the lines of one run
    EXPECT_EQ(DecodeCaptureLine("07,05,2D,10", run), "  128             >[ 5]< a-bF-U");
    EXPECT_EQ(DecodeCaptureLine("06,B2,12,05", run), "   40   PORT[B2]   [00010010]");
    EXPECT_EQ(DecodeCaptureLine("07,05,2D,11", run), "") << "step value is not compared";
    EXPECT_EQ(DecodeCaptureLine("07,05,2C,10", run), "  128             >[ 5]< a-bF--");

    // The filtered 2D must leave the remembered 2C text alone. Had it been stored, the 2C event
    // after the filter is restored would count as new and be listed.
    EventFilter = EventTypeSet();
    EXPECT_EQ(DecodeCaptureLine("07,05,2D,10", run), "") << "filtered out";
    EventFilter = kDefaultEventTypes;
    EXPECT_EQ(DecodeCaptureLine("07,05,2C,10", run), "") << "a filtered event does not update the last text";
}

TEST(BitText, BitSevenFirst) {
    // The first element spells out its pair type, from which the list type is deduced; the second
    // can then use plain braces.
    for (const auto& [value, text] : {std::pair<uint8_t, const char*>{0x12, "[00010010]"}, {0x80, "[10000000]"}}) {
        std::string out = "x";
        BitText(out, value);
        EXPECT_EQ(out, std::string("x") + text) << "appends";
    }
}

}  // namespace
}  // namespace capdecode
