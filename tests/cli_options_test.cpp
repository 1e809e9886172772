/*
 * Checks how a command line becomes options, without running the program: type lists turn into a
 * bit mask, other arguments into switches or captures, and a bad one into an empty result. Each
 * argument list starts with the program's name, as argv does.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

namespace capdecode {
namespace {

// The mask has one bit per type: 1-9 gives 2^10 - 2 = 1022, and RD-TA covers types 1 to 3. An
// empty list is refused, not taken as no filter.
TEST(ParseEventTypeList, AcceptsNumbersRangesAndLabels) {
    struct Case {
        const char* name;
        const char* list;
        std::optional<uint16_t> expected;
    } cases[] = {
        {"single number", "6", 1u << 6},
        {"range", "1-9", 1022},
        {"labels any case", "rd,Ports,PANIC", (1u << 1) | (1u << 6) | (1u << 9)},
        {"label range", "RD-TA", 0b1110},
        {"all types", "0-15", 0xFFFF},
        {"empty list", "", std::nullopt},
        {"empty item", "1,,2", std::nullopt},
        {"type above 15", "16", std::nullopt},
        {"reversed range", "9-1", std::nullopt},
        {"unknown label", "DOOR", std::nullopt},
        {"trailing junk", "3x", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = ParseEventTypeList(c.list);
        // Reduced to the bare bits, so that a refused list compares equal to nullopt.
        EXPECT_EQ(got ? std::optional<uint16_t>(got->Bits()) : std::nullopt, c.expected) << c.name;
    }
}

TEST(ParseCliOptions, SortsArgumentsAndRejectsBadOnes) {
    std::string error;
    // The /i= argument is accepted but is no capture, which is why a command line with nothing
    // else is refused further down.
    auto ok = ParseCliOptions({"cli", "/i=x.INI", "--types=PORTS", "--drive", "a.cap", "b.cap"}, error);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->eventFilter.Bits(), 1u << 6);
    EXPECT_TRUE(ok->drive);
    EXPECT_FALSE(ok->doors);
    EXPECT_EQ(ok->captures, (std::vector<std::string>{"a.cap", "b.cap"}));

    EXPECT_FALSE(ParseCliOptions({"cli", "--bogus", "a.cap"}, error));
    EXPECT_FALSE(ParseCliOptions({"cli", "--types=99", "a.cap"}, error));
    EXPECT_FALSE(ParseCliOptions({"cli", "/i=x.INI"}, error));
    EXPECT_TRUE(ParseCliOptions({"cli", "--help"}, error));
}

TEST(ParseCliOptions, BatchOptions) {
    std::string error;
    auto spaced = ParseCliOptions({"cli", "--jobs", "3", "--out-dir", "out", "--types", "PORTS", "a.cap", "-"}, error);
    ASSERT_TRUE(spaced) << error;
    EXPECT_EQ(spaced->jobs, 3u);
    EXPECT_EQ(spaced->outDir, "out");
    EXPECT_EQ(spaced->eventFilter.Bits(), 1u << 6);
    EXPECT_EQ(spaced->captures, (std::vector<std::string>{"a.cap", "-"}));
    auto joined = ParseCliOptions({"cli", "--jobs=2", "--stdout", "-"}, error);
    ASSERT_TRUE(joined) << error;
    EXPECT_EQ(joined->jobs, 2u);
    EXPECT_TRUE(joined->toStdout);
    EXPECT_TRUE(ParseCliOptions({"cli", "--version"}, error));
    // The first -- ends the switches: what follows is a capture, even --doors and a second --.
    auto ended = ParseCliOptions({"cli", "--drive", "--", "-x.cap", "--doors", "--"}, error);
    ASSERT_TRUE(ended) << error;
    EXPECT_EQ(ended->captures, (std::vector<std::string>{"-x.cap", "--doors", "--"}));
    EXPECT_FALSE(ended->doors);

    // A lone - is refused without --stdout or --out-dir, and so is naming standard input twice.
    const std::vector<std::vector<std::string>> bad = {
        {"cli", "--jobs", "0", "a.cap"},  {"cli", "--jobs", "x", "a.cap"},   {"cli", "a.cap", "--jobs"},
        {"cli", "--jobs=", "a.cap"},      {"cli", "a.cap", "--out-dir"},     {"cli", "--out-dir=", "a.cap"},
        {"cli", "--stdout", "--out-dir", "o", "a.cap"},                      {"cli", "-"},
        {"cli", "--stdout", "-", "-"},    {"cli", "--vcd", "--stdout", "a.cap"}, {"cli", ""},
        {"cli", "a.cap", "--types"},
    };
    for (const auto& args : bad) {
        EXPECT_FALSE(ParseCliOptions(args, error)) << args[1] << " " << args.back();
    }
}

}  // namespace
}  // namespace capdecode
