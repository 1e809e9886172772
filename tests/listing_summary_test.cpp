/*
 * Checks the summary of a listing: its line kinds, time span, groups of equal lines and the edges
 * of each port bit. Stored listings are compared with figures written out by hand, and a random
 * listing with figures counted while it is built. That random listing is then summarised in
 * several parts, which must give the same result as one. Group keys taken from a summary are
 * finally matched against single lines.
 */
#include "app/listing_summary.h"

#include "app/port_bit_names.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace capdecode {
namespace {

// The loop starts at 1 because the parameter line is already the first of the nine header lines.
std::string Header() {
    std::string header = "--Parameter" + std::string(61, '-') + "\r\n";
    for (int i = 1; i < 9; ++i) header += "header\r\n";
    return header;
}

std::string GoldenListing(const char* name) {
    return Header() + test::ReadBytes(std::string(CAPDECODE_TEST_DATA_DIR) + "/" + name);
}

// Returns a reference into the summary, which must outlive it.
const BitSummary& Bit(const ListingSummary& summary, PortId port, int bit) {
    return summary.bits[static_cast<size_t>(ChannelIndex(port, bit))];
}

TEST(ListingSummary, CountsAndGroupsTheLinesOfAGoldenListing) {
    const ListingSummary summary = SummaryOfListingBytes(GoldenListing("tuerstoerung.expected"));
    EXPECT_EQ(summary.lines, 33u);
    EXPECT_EQ(summary.headerLines, 9u);
    ASSERT_TRUE(summary.time.has_value());
    EXPECT_EQ(*summary.time, (TimeSpan{"2: 0: 0", "2: 0: 8", 8}));

    // The kinds add up to 3 + 2 + 10 + 4 + 5 = 24, the 33 lines less the 9 of the header, so
    // header lines belong to no kind.
    std::array<uint64_t, kSummaryKinds> kinds{};
    kinds[static_cast<size_t>(SummaryKind::Time)] = 3;
    kinds[static_cast<size_t>(SummaryKind::Comment)] = 2;
    kinds[static_cast<size_t>(SummaryKind::Panic)] = 10;
    kinds[static_cast<size_t>(SummaryKind::Port)] = 4;
    kinds[static_cast<size_t>(SummaryKind::Ta)] = 5;
    EXPECT_EQ(summary.kinds, kinds);

    const struct {
        const char* module;
        const char* code;
        const char* text;
        uint64_t line;
    } panics[] = {
        {"IP", "17:5", "Schachtkopierung 3/17: Code 11, roh 3, Satz F7", 14},
        {"IP", "17:6", "Schachtkopierung gest\xF6rt, Z\xE4hler 6", 15},
        {"IP", "18:7", "IP-Modul meldet Nummer 18", 17},
        {"KB", "18:8", "Tastatur-Modul: Taste 18 klemmt", 18},
        {"KB", "19:8", "[4:19:8]", 19},  // no message: the numbers as the decoder writes them
        {"KB", "32:8", "Tastatur-Modul: Taste 32 klemmt", 20},
        {"TA", "2:9", "TA-Modul %t: Wert 9", 21},
        {"BG", "2:2", "Bremse nicht gel\xFC" "ftet", 22},
        {"MN", "1:1", "Hauptprozessor: Watchdog ausgel\xF6st", 23},
        {"REC", "", "[7:1:1]", 24},
    };
    // Must stop the test on a mismatch, as the loop below indexes the groups by table row.
    ASSERT_EQ(summary.panics.size(), std::size(panics));
    for (size_t i = 0; i < std::size(panics); ++i) {
        const PanicGroup& group = summary.panics[i];
        EXPECT_EQ(group.module, panics[i].module) << i;
        EXPECT_EQ(group.code, panics[i].code) << i;
        EXPECT_EQ(group.lines, (LineGroup{panics[i].text, 1, LineNumber(panics[i].line), LineNumber(panics[i].line)}))
            << i;
    }
    ASSERT_EQ(summary.events.size(), 5u);
    EXPECT_EQ(summary.events[1].label, EventLabel::Ta);
    EXPECT_EQ(summary.events[1].lines, (LineGroup{"Eing\xE4nge [00000101] Ende", 1, LineNumber(26), LineNumber(26)}));
    EXPECT_TRUE(summary.malformed.empty());
    EXPECT_EQ(summary.panicLines, (std::vector<int>{13, 14, 16, 17, 18, 19, 20, 21, 22, 23}));

    const struct {
        int bit;
        BitSummary expected;
    } bits[] = {
        {0, {ChannelIndex(PortId::C3, 0), 0, 1, LineNumber(13), 1}},
        {1, {ChannelIndex(PortId::C3, 1), 1, 0, LineNumber(32), 2}},
        {2, {ChannelIndex(PortId::C3, 2), 1, 1, LineNumber(13), 18}},
        {3, {ChannelIndex(PortId::C3, 3), 1, 0, LineNumber(31), 3}},
        {7, {ChannelIndex(PortId::C3, 7), 0, 0, std::nullopt, 0}},
    };
    for (const auto& c : bits) EXPECT_EQ(Bit(summary, PortId::C3, c.bit), c.expected) << c.bit;
    EXPECT_EQ(Bit(summary, PortId::B2, 0), (BitSummary{ChannelIndex(PortId::B2, 0), 0, 0, std::nullopt, 0}))
        << "a port without lines stays unknown";
}

TEST(ListingSummary, MalformedLinesAndTheirPrefixes) {
    const ListingSummary summary = SummaryOfListingBytes(GoldenListing("gestoert.expected"));
    uint64_t malformed = 0;
    for (const MalformedGroup& group : summary.malformed) {
        EXPECT_TRUE(group.prefix == "??" || group.prefix == "--") << group.prefix;
        malformed += group.lines.count;
    }
    // Keeps the comparison below from passing as zero equals zero.
    EXPECT_GT(malformed, 0u);
    EXPECT_EQ(malformed, summary.Count(SummaryKind::Malformed));
}

// A listing made up here, with what it holds counted as it is made: the
// summary must count the same in one part and in many.
struct MadeListing {
    std::string bytes;
    std::array<uint64_t, kSummaryKinds> kinds{};
    std::array<BitSummary, kChannelCount> bits{};
    uint64_t lines = 0;
};

// The C++ standard fixes the numbers mt19937 yields for a seed, and the code reduces them with %
// instead of a library distribution, so a seed gives the same listing on every platform.
MadeListing MakeListing(unsigned seed, size_t bodyLines) {
    std::mt19937 random(seed);
    MadeListing made;
    made.bytes = Header();
    made.lines = 9;
    const PortId ports[] = {PortId::A1, PortId::B2, PortId::C3};
    // Two states per channel: level is what the latest port line shows, "?" included, while known
    // keeps the last 0 or 1. A run of 0, ?, 1 is therefore one rise, counted at the 1, and the "?"
    // stretch adds nothing to ones.
    std::array<BitLevel, kChannelCount> level{};
    level.fill(BitLevel::Unknown);
    std::array<BitLevel, kChannelCount> known = level;
    for (int channel = 0; channel < kChannelCount; ++channel) made.bits[static_cast<size_t>(channel)].channel = channel;
    for (size_t idx = 0; idx < bodyLines; ++idx) {
        const std::string blanks(random() % 4 == 0 ? random() % 3 : 0, ' ');  // as "Shift Text" leaves them
        std::string line;
        SummaryKind kind;
        // Picks 8, 9 and 10 reach the default branch, so about 3 of 11 lines change channels. Each
        // branch must set kind, which has no initial value.
        switch (random() % 11) {
        case 0: line = "-- 0:1" + std::to_string(random() % 10) + ": 4", kind = SummaryKind::Time; break;
        case 1: line = "; note", kind = SummaryKind::Comment; break;
        case 2: line = random() % 2 ? "??06,B2" : "--zz", kind = SummaryKind::Malformed; break;
        case 3: line = "   40   IP  PANIC  [ 17:  " + std::to_string(random() % 3) + "]     text", kind = SummaryKind::Panic; break;
        case 4: line = "   16   RD Innenruf Etage [0" + std::to_string(random() % 3) + "]", kind = SummaryKind::Rd; break;
        case 5: line = "   24   KB Fahrt AUF", kind = SummaryKind::Kb; break;
        // Counts as a port line but touches no channel, because A2 is not among the three ports
        // tracked here.
        case 6: line = "    8   PORT[A2]   [00000000]", kind = SummaryKind::Port; break;
        case 7: line = "free text", kind = SummaryKind::Text; break;
        default: {
            const PortId port = ports[random() % 3];
            std::string bits;
            // Runs from 7 down because the text shows bit 7 first.
            for (int bit = 7; bit >= 0; --bit) {
                const unsigned pick = random() % 9;
                bits += pick == 0 ? '?' : pick % 2 ? '1' : '0';
                const int channel = ChannelIndex(port, bit);
                const BitLevel now = bits.back() == '?' ? BitLevel::Unknown : bits.back() == '1' ? BitLevel::High : BitLevel::Low;
                BitSummary& summary = made.bits[static_cast<size_t>(channel)];
                if (now != BitLevel::Unknown) {
                    const BitLevel before = known[static_cast<size_t>(channel)];
                    if (before != BitLevel::Unknown && before != now) {
                        ++(now == BitLevel::High ? summary.rises : summary.falls);
                        // made.lines still counts the finished lines, so the one being built is
                        // one further. The first body line gets 9 + 1 = 10.
                        if (!summary.firstEdge) summary.firstEdge = LineNumber(made.lines + 1);
                    }
                    known[static_cast<size_t>(channel)] = now;
                }
                level[static_cast<size_t>(channel)] = now;
            }
            line = "  128   " + std::string(PortTag(port)) + "   [" + bits + "]";
            kind = SummaryKind::Port;
        }
        }
        made.bytes += blanks + line + "\r\n";
        ++made.kinds[static_cast<size_t>(kind)];
        ++made.lines;
        // Done for every body line, after the levels are updated, so the line that brings a 1 is
        // counted as well as those that keep it.
        for (int channel = 0; channel < kChannelCount; ++channel) {
            if (level[static_cast<size_t>(channel)] == BitLevel::High) ++made.bits[static_cast<size_t>(channel)].ones;
        }
    }
    return made;
}

TEST(ListingSummary, CountsAMadeListingAsItWasMadeInOnePartAndInMany) {
    const MadeListing made = MakeListing(7, 20000);
    const ListingSummary whole = SummaryOfListingBytes(made.bytes, 1);
    EXPECT_EQ(whole.lines, made.lines);
    EXPECT_EQ(whole.kinds, made.kinds);
    for (int channel = 0; channel < kChannelCount; ++channel) {
        EXPECT_EQ(whole.bits[static_cast<size_t>(channel)], made.bits[static_cast<size_t>(channel)]) << channel;
    }
    uint64_t panics = 0;
    for (const PanicGroup& group : whole.panics) panics += group.lines.count;
    EXPECT_EQ(panics, whole.Count(SummaryKind::Panic));
    // The panic lines differ in their second number alone, 0 to 2, which gives three codes and so
    // three groups.
    EXPECT_EQ(whole.panics.size(), 3u);
    // A bit can change, or a group go on, across the border between two parts; joining them must
    // lose neither edges, counts nor first lines.
    for (unsigned parts : {2u, 3u, 7u}) EXPECT_TRUE(SummaryOfListingBytes(made.bytes, parts) == whole) << parts;
}

TEST(ListingSummary, WhatIsThereIsCountedAndNothingFails) {
    const struct {
        const char* why;
        // A line end closes a line and opens no new one: "frei" with two line ends is 2 lines, not
        // 3. A header that breaks off after two lines still counts both as header.
        std::string bytes;
        uint64_t lines;
        uint64_t header;
        uint64_t text;
    } cases[] = {
        {"no lines", "", 0, 0, 0},
        {"one line end: one empty line", "\r\n", 0, 0, 0},
        {"a line without its line end", "frei", 1, 0, 1},
        {"no header", "frei\r\n\r\n", 2, 0, 2},
        {"a header cut short", "--Parameter\r\nzwei\r\n", 2, 2, 0},
    };
    for (const auto& c : cases) {
        const ListingSummary summary = SummaryOfListingBytes(c.bytes);
        EXPECT_EQ(summary.lines, c.lines) << c.why;
        EXPECT_EQ(summary.headerLines, c.header) << c.why;
        EXPECT_EQ(summary.Count(SummaryKind::Text), c.text) << c.why;
        EXPECT_FALSE(summary.time.has_value()) << c.why;
    }
    // A long RD text is kept as the view shows it.
    const std::string longText(kShownLineLimit + 50, 'x');
    const ListingSummary summary = SummaryOfListingBytes("   16   RD " + longText + "\r\n");
    ASSERT_EQ(summary.events.size(), 1u);
    EXPECT_EQ(summary.events[0].lines.text, ShownLine(longText));
    // The key comes from the shortened text, yet the uncut line must match it, and the other step
    // value, 18 for 16, must not matter.
    EXPECT_TRUE(LineInGroup("   18   RD " + longText, KeyOf(summary.events[0])));
}

TEST(ListingSummary, LinesAreFoundInTheirGroups) {
    const ListingSummary summary = SummaryOfListingBytes(GoldenListing("tuerstoerung.expected"));
    // Panics with a code match by module and code whatever text follows, REC lines by their three
    // numbers, and events by label and text. A kind key takes in every line of its kind.
    const struct {
        const char* line;
        SummaryGroupKey key;
        bool in;
    } cases[] = {
        {"   40   IP  PANIC  [ 17:  5]     other text", KeyOf(summary.panics[0]), true},
        {"   40   IP  PANIC  [ 17:  6]     same code as the second", KeyOf(summary.panics[0]), false},
        {"    8   REC        [7:1:1]", KeyOf(summary.panics[9]), true},
        {"    8   REC        [7:1:2]", KeyOf(summary.panics[9]), false},
        {"   80   TA St\xF6rcode [AB]", KeyOf(summary.events[0]), true},
        {"   80   RD St\xF6rcode [AB]", KeyOf(summary.events[0]), false},
        {"?? 06,B2", KindKey(SummaryKind::Malformed), true},
        {"-- 2: 0: 0", KindKey(SummaryKind::Time), true},
    };
    for (const auto& c : cases) EXPECT_EQ(LineInGroup(c.line, c.key), c.in) << c.line;
}

TEST(ListingSummary, ClockSecondsOfATimeLine) {
    // For example 0:10: 4 is 10 * 60 + 4 = 604. Blanks before a number are accepted, but a missing
    // part or a letter gives no value.
    const struct {
        const char* time;
        std::optional<int64_t> seconds;
    } cases[] = {{"0:10: 4", 604}, {"36: 0: 0", 129600}, {" 2: 0: 0", 7200}, {"0:10", std::nullopt}, {"x:10: 4", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ClockSeconds(c.time), c.seconds) << c.time;
}

}  // namespace
}  // namespace capdecode
