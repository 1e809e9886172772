/*
 * Checks the signal chart built from a listing: level changes for each port bit, marks for other
 * kinds of lines, range queries for drawing, edge search and export as VCD. Positions are line
 * indices, not the times printed in the lines. One fixture listing feeds most chart tests, so its
 * indices appear as expected values throughout. A chart built in parts from shown text must equal
 * the one built from all lines at once.
 */
#include "app/port_bit_names.h"
#include "app/signal_chart.h"
#include "app/signal_vcd.h"
#include "app/view_text.h"
#include "tests/listing_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace capdecode {
namespace {

using test::BuildSignalChart;

using Changes = std::vector<std::pair<int, BitLevel>>;
constexpr BitLevel L = BitLevel::Low;
constexpr BitLevel H = BitLevel::High;
constexpr BitLevel X = BitLevel::Unknown;

// The numbers beside the body lines are their indices in the whole listing; inserting a line
// shifts the expected values of the tests that use it. The printed times go back from 80 to 56 on
// purpose of the data: order comes from the index.
std::vector<std::string> FixtureListing() {
    std::vector<std::string> lines{"--Parameter" + std::string(61, '-')};
    for (int i = 1; i < 9; ++i) lines.push_back(i == 6 ? "Input File       : /daten/PORT[B2]   [11111111].CAP" : "header");
    const std::vector<std::string> body{
        "; Capture",                                         // 9
        "-- 0:10: 0",                                        // 10
        "    0   PORT[B2]   [00000000]",                     // 11
        "    0   PORT[A1]   [01000000]",                     // 12
        "   16   RD Innenruf Etage [03]",                    // 13
        "   24   KB Fahrt AUF",                              // 14
        "   32   PORT[B2]   [00010000]",                     // 15
        "   40   PORT[B2]   [10110000]",                     // 16
        "-- 0:10: 4",                                        // 17
        "   40   IP  PANIC  [ 17:  5]     Schachtkopierung", // 18
        "   48   PORT[B2]   [1011?000]",                     // 19
        "??fe,10,0e,00",                                     // 20
        "   80   TA St\xF6rcode [AB]",                       // 21
        "   56   PORT[B2]   [101",                           // 22
        "   60   PORT[B2]   ",                               // 23
        "  104   PORT[B2]   [10101000]",                     // 24
    };
    lines.insert(lines.end(), body.begin(), body.end());
    return lines;
}

// Leaves out the third field of each change, so the expected values need only line and level.
Changes ChangesOf(const SignalTrace& trace) {
    Changes changes;
    for (const LevelChange& change : trace.changes) changes.emplace_back(change.lineIdx, change.level);
    return changes;
}

TEST(SignalChart, TracesFollowThePortLines) {
    const SignalChart chart = BuildSignalChart(FixtureListing());
    // Nine header lines and 16 body lines.
    EXPECT_EQ(chart.lineCount, 25);
    const struct {
        const char* name;
        PortId port;
        int bit;
        Changes expected;
    } cases[] = {
        {"header lines carry nothing; a repeated level is no change", PortId::B2, 7, {{11, L}, {16, H}}},
        {"a character other than 0 or 1 is unknown", PortId::B2, 3, {{11, L}, {19, X}, {24, H}}},
        {"a short bit text leaves the missing bits unknown; none at all changes nothing", PortId::B2, 4,
         {{11, L}, {15, H}, {22, X}, {24, L}}},
        {"bit 7 is the first character", PortId::A1, 6, {{12, H}}},
        {"bit 0 is the last character", PortId::A1, 0, {{12, L}}},
        {"a port without lines stays unknown", PortId::C3, 1, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChangesOf(chart.traces[static_cast<size_t>(ChannelIndex(c.port, c.bit))]), c.expected) << c.name;
    }

    const std::vector<std::pair<MarkKind, std::vector<int>>> marks{
        {MarkKind::Time, {10, 17}}, {MarkKind::Panic, {18}}, {MarkKind::Rd, {13}},
        {MarkKind::Kb, {14}},       {MarkKind::Ta, {21}},    {MarkKind::Malformed, {20}},
    };
    for (const auto& [kind, lines] : marks) EXPECT_EQ(chart.Marks(kind), lines) << static_cast<int>(kind);
    EXPECT_EQ(TimeMarkText(FixtureListing()[17]), "0:10: 4");
    EXPECT_EQ(TimeMarkText(FixtureListing()[18]), "");
}

TEST(ChartOfShownText, PartsBuiltSideBySideJoinToTheChartOfTheWhole) {
    // Cut before any line, a later part cannot tell alone whether its first
    // level of a bit is a change: the fixture repeats levels, and turns bits
    // unknown, right after lines that may end a part. Its "\xF6" is converted
    // in the buffer of whichever thread reads it.
    const auto asBytes = [](std::string_view shown, std::string& buffer) -> std::string_view {
        // ASCII bytes are the same in both encodings, so the view is passed on without a copy.
        if (IsAscii(shown)) return shown;
        // The buffer is reused from line to line and the conversion appends, so the previous line
        // must go first.
        buffer.clear();
        AppendUtf8AsCp1252(shown, buffer);
        return buffer;
    };
    std::string text;
    for (const std::string& line : FixtureListing()) text += line + "\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a last line without end", text.substr(0, text.size() - 1)},
        {"a last line end, then an empty line", text},
        {"a header cut short", "--Parameter\nheader\n    0   PORT[B2]   [00000000]"},
        {"one empty line", "\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        // At a line end, pos is set to the '\n' and the loop's step moves past it. A text ending
        // in '\n' therefore yields one more, empty line: "a\n" gives "a" and "".
        for (size_t pos = 0;; ++pos) {
            const size_t end = std::min(c.text.find('\n', pos), c.text.size());
            lines.push_back(c.text.substr(pos, end - pos));
            if (end == c.text.size()) break;
            pos = end;
        }
        const SignalChart whole = BuildSignalChart(lines);
        // The header length is found once on the whole listing and handed in, as a part that
        // starts further down cannot see where the header began.
        const size_t headerLines = HeaderLineCount([&](size_t idx) { return lines[idx]; }, lines.size());
        const std::string shown = Cp1252ToUtf8(c.text);
        // Goes beyond the number of lines, so there are also splits with more parts than lines to
        // share out.
        for (unsigned parts = 1; parts <= lines.size() + 2; ++parts) {
            EXPECT_TRUE(ChartOfShownText(shown, headerLines, asBytes, parts) == whole) << c.name << ", " << parts << " parts";
        }
    }
    // An empty text has no line at all, while the splitting loop above would give it one empty
    // line.
    EXPECT_EQ(ChartOfShownText("", 0, asBytes).lineCount, 0);
}

TEST(SignalChart, RangesReportEveryLevelHeld) {
    const SignalChart chart = BuildSignalChart(FixtureListing());
    const SignalTrace& b2bit4 = chart.traces[static_cast<size_t>(ChannelIndex(PortId::B2, 4))];
    const unsigned l = 1u << 0, h = 1u << 1, x = 1u << 2;
    const struct {
        int first, end;
        unsigned expected;
    } cases[] = {
        {0, 11, x},        // before the first port line
        {11, 12, l},       // the change's own line
        {0, 12, x | l},    // up to and including a change
        {12, 15, l},       // between changes
        {14, 16, l | h},   // across one change
        {11, 25, l | h | x},
        {22, 24, x},       // a change on the range's first line counts, the end is excluded
        {24, 1000, l},     // past the last line
    };
    for (const auto& c : cases) {
        EXPECT_EQ(b2bit4.LevelsIn(c.first, c.end), c.expected) << c.first << ".." << c.end;
    }
    EXPECT_EQ(b2bit4.LevelAt(23), X);

    // Ranges in a row, as a redraw asks for them, answer as one by one.
    const std::vector<LineRange> ranges{{0, 3}, {2, 12}, {12, 12}, {12, 16}, {15, 23}, {22, 24}, {24, 40}, {30, 31}};
    std::vector<unsigned> masks;
    b2bit4.LevelsInRanges(ranges, masks);
    std::vector<int> times;
    chart.FirstMarksInRanges(MarkKind::Time, ranges, times);
    for (size_t i = 0; i < ranges.size(); ++i) {
        const auto [first, end] = ranges[i];
        // An empty range answers with no level and no mark, 0 and -1; the single queries are not
        // asked for one.
        EXPECT_EQ(masks[i], first < end ? b2bit4.LevelsIn(first, end) : 0u) << first << ".." << end;
        EXPECT_EQ(times[i], first < end ? chart.FirstMarkIn(MarkKind::Time, first, end) : -1) << first << ".." << end;
    }
    EXPECT_EQ(chart.FirstMarkIn(MarkKind::Time, 11, 18), 17);
    EXPECT_EQ(chart.FirstMarkIn(MarkKind::Time, 11, 17), -1);
}

// In a VCD file blanks separate the fields of a $var line, so a blank inside a name would cut it
// short. The loop over all channels holds the rule for names not listed in the cases.
TEST(PortBitWireName, IsAsciiWithoutBlanksAndStartsWithPortAndBit) {
    const struct {
        PortId port;
        int bit;
        const char* expected;
    } cases[] = {
        {PortId::B2, 3, "B2.3_Antrieb_AUF"},
        {PortId::C3, 1, "C3.1_Tuer_A_ZU"},
        {PortId::A1, 0, "A1.0_Innendruecker_Freigabe"},
        {PortId::A1, 6, "A1.6_Laufzeit_Ueberwachung_ein"},
        {PortId::B2, 0, "B2.0_Antrieb_Schnell_verknuepft_mit_KO+KU"},
        {PortId::B2, 7, "B2.7_Antrieb_Schuetze_Hydr_Freigabe"},
    };
    for (const auto& c : cases) EXPECT_EQ(PortBitWireName(c.port, c.bit), c.expected);
    for (int channel = 0; channel < kChannelCount; ++channel) {
        for (const char ch : PortBitWireName(ChannelPort(channel), ChannelBit(channel))) {
            EXPECT_TRUE(ch > ' ' && ch < 127 && ch != '-' && ch != ',' && ch != '=') << channel;
        }
    }
}

TEST(SignalVcd, PulsesStaySeparateAndTheLastLineIsClosed) {
    const SignalChart chart = BuildSignalChart({
        "-- 0:00: 1",
        "-- 0:00: 2",
        "    0   PORT[C3]   [0000001x]",
        "   40   IP  PANIC  [ 17:  5]",
    });
    const std::string vcd = SignalVcd(chart);
    EXPECT_NE(vcd.find("$var wire 1 T C3.3_Tuer_B_ZU $end\n"), std::string::npos);
    EXPECT_NE(vcd.find("$var wire 1 Y Zeit $end\n$var wire 1 Z PANIC $end\n"), std::string::npos);
    // 21 is the length of "$enddefinitions $end\n", so the dump starts right after it.
    const std::string dump = vcd.substr(vcd.find("$enddefinitions $end\n") + 21);
    std::string initial = "#0\n$dumpvars\n";
    // The 24 port bits have the codes A to X and start unknown; Y and Z are the two marks.
    for (char code = 'A'; code <= 'X'; ++code) initial += std::string("x") + code + "\n";
    // C3 begins at code Q, so its bit 1 is R. The final 'x' of the bit text is bit 0, which was
    // unknown already, so Q does not appear at #4.
    EXPECT_EQ(dump, initial +
                        "1Y\n0Z\n$end\n"
                        "#1\n0Y\n"
                        "#2\n1Y\n"
                        "#3\n0Y\n"
                        "#4\n1R\n0S\n0T\n0U\n0V\n0W\n0X\n"
                        "#6\n1Z\n"
                        "#7\n0Z\n"
                        "#8\n");
}

TEST(SignalChart, EdgesGoBetweenZeroAndOneAcrossUnknownLevels) {
    SignalTrace trace;
    // Unknown, then 0 at 2, unknown at 4, 1 at 6, 0 at 8, 1 at 9.
    const std::pair<int, BitLevel> changes[] = {{2, L}, {4, X}, {6, H}, {8, L}, {9, H}};
    for (const auto& [line, level] : changes) trace.changes.push_back({line, level, {}});
    const struct {
        // The search leaves out the starting line in both directions: from 6 the next edge is 8,
        // and the edge at 6 itself is not a previous one. -1 means none.
        int from;
        Edge edge;
        int next;
        int previous;
    } cases[] = {
        {-1, Edge::Any, 6, -1},  // the first known level is no edge
        {6, Edge::Any, 8, -1},   {7, Edge::Any, 8, 6},   {9, Edge::Any, -1, 8},
        {0, Edge::Rise, 6, -1},  {6, Edge::Rise, 9, -1}, {100, Edge::Fall, -1, 8}, {100, Edge::Rise, -1, 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextEdge(trace, c.from, c.edge), c.next) << c.from;
        EXPECT_EQ(PreviousEdge(trace, c.from, c.edge), c.previous) << c.from;
    }
}

}  // namespace
}  // namespace capdecode
