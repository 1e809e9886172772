/*
 * Checks how a typed condition such as "B2.3=1 A1.0=0" is parsed into terms, and on which lines of
 * a listing it holds. ParseCondition turns the text into terms of a channel and a wanted level or
 * edge, or else fills in a ConditionError. The run tests add lines to a SignalChartBuilder, call
 * Finish for the chart, and give chart and condition to ConditionRuns, which returns line ranges.
 * One test compares those ranges with a separate line-by-line evaluation, the other with ranges
 * worked out by hand.
 */
#include "app/condition.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace capdecode {
namespace {

using Want = ConditionTerm::Want;

// Terms keep the order in which they were typed, letters may be of either case, and blanks or tabs
// may stand around terms. Error positions count from 1: in "B2.3=1 X" the X is character 8. A text
// of blanks alone reports position 1, not the place behind the blanks.
TEST(Condition, TermsAsTypedAndEveryErrorWithItsPlace) {
    const struct {
        const char* text;
        std::vector<ConditionTerm> terms;
    } valid[] = {
        {"B2.3=1", {{ChannelIndex(PortId::B2, 3), Want::High}}},
        {"  C3.0=0\tA1.7=^  ", {{ChannelIndex(PortId::C3, 0), Want::Low}, {ChannelIndex(PortId::A1, 7), Want::Rise}}},
        {"a1.5=v B2.0=V", {{ChannelIndex(PortId::A1, 5), Want::Fall}, {ChannelIndex(PortId::B2, 0), Want::Fall}}},
        {"A1.5=\u2191 A1.5=\u2193", {{ChannelIndex(PortId::A1, 5), Want::Rise}, {ChannelIndex(PortId::A1, 5), Want::Fall}}},
    };
    for (const auto& c : valid) {
        ConditionError error;
        const std::optional<Condition> condition = ParseCondition(c.text, error);
        ASSERT_TRUE(condition.has_value()) << c.text << ": " << error.Text();
        EXPECT_EQ(condition->terms, c.terms) << c.text;
    }
    const struct {
        const char* text;
        size_t position;
        const char* message;
    } invalid[] = {
        {"", 1, "keine Bedingung"},
        {"   ", 1, "keine Bedingung"},
        {"D4.1=1", 1, "unbekannter Port \u201ED4\u201C"},
        {"B2.3=1 X", 8, "unbekannter Port \u201EX\u201C"},
        {"B23=1", 3, "nach dem Port fehlt"},
        {"B2.8=1", 4, "Bit 0 bis 7"},
        {"B2.=1", 4, "Bit 0 bis 7"},
        {"B2.3", 5, "\u201E=\u201C erwartet"},
        {"B2.3:1", 5, "\u201E=\u201C erwartet"},
        {"B2.3=", 6, "Wert 1, 0"},
        {"B2.3=2", 6, "Wert 1, 0"},
        {"B2.3=10", 7, "unerwartet \u201E0\u201C"},
        {"B2.3=\u2191 B2.3=x", 13, "Wert 1, 0"},  // characters, not bytes, are counted
    };
    for (const auto& c : invalid) {
        ConditionError error;
        EXPECT_FALSE(ParseCondition(c.text, error).has_value()) << c.text;
        EXPECT_EQ(error.position, c.position) << c.text << ": " << error.Text();
        EXPECT_NE(error.message.find(c.message), std::string::npos) << c.text << ": " << error.Text();
    }
    // The table above looks for only a part of each message; here the whole text is pinned, prefix
    // and position included.
    ConditionError error;
    ParseCondition("B2.9=1", error);
    EXPECT_EQ(error.Text(), "Bedingung, Zeichen 4: Bit 0 bis 7 erwartet");
}

// A listing of port lines made here, and the condition read from it line by
// line in the simplest way, apart from the program's reading.
TEST(Condition, RunsAreWhereASimpleReadingOfTheLinesSaysItHolds) {
    // The fixed seed gives the same lines on every run, so a failure can be repeated.
    std::mt19937 random(11);
    SignalChartBuilder builder(0);
    const int kLines = 3000;
    std::vector<std::string> lines;
    for (int idx = 0; idx < kLines; ++idx) {
        if (random() % 3 == 0) {
            lines.push_back("   16   RD Innenruf");
        } else {
            const char* tags[] = {"PORT[A1]", "PORT[B2]"};
            std::string bits;
            // Three of the eight characters are 0, four are 1 and one is ?, so about one bit in
            // eight is unknown.
            for (int bit = 0; bit < 8; ++bit) bits += "0011011?"[random() % 8];
            lines.push_back("   40   " + std::string(tags[random() % 2]) + "   [" + bits + "]");
        }
        builder.AddLine(lines.back());
    }
    const SignalChart chart = builder.Finish();
    // The last two conditions contradict themselves, so no line may satisfy them.
    for (const char* text : {"B2.3=1", "B2.3=1 A1.0=0", "B2.3=^", "A1.7=v B2.0=1", "A1.2=^ A1.2=v", "B2.5=0 B2.5=1"}) {
        ConditionError error;
        const Condition condition = *ParseCondition(text, error);
        std::vector<bool> expected(kLines, false);
        // Levels and last known levels of the two ports' bits, read off each line.
        std::array<char, 16> level;
        level.fill('?');
        std::array<char, 16> known = level;
        for (int idx = 0; idx < kLines; ++idx) {
            const std::string& line = lines[static_cast<size_t>(idx)];
            // Both start empty on each line, so an edge cannot outlast the line that shows it.
            std::array<bool, 16> rose{}, fell{};
            const size_t tag = line.find("PORT[");
            if (tag != std::string::npos) {
                const int port = line[tag + 5] == 'A' ? 0 : 1;
                for (int bit = 0; bit < 8; ++bit) {
                    // Bit 7 is printed leftmost. The tag, three blanks and the bracket take 12
                    // characters, so bit 7 is at tag + 12 and bit 0 at tag + 19.
                    const char now = line[tag + 12 + 7 - bit];
                    const int ch = port * 8 + bit;
                    // An edge is measured against the last known value: with 1, ?, 0 on successive
                    // port lines the third one falls, while on the second neither high nor low
                    // holds. The first known value has nothing to differ from and makes no edge.
                    if (now != '?' && known[ch] != '?' && known[ch] != now) (now == '1' ? rose : fell)[ch] = true;
                    if (now != '?') known[ch] = now;
                    level[ch] = now;
                }
            }
            bool holds = true;
            for (const ConditionTerm& term : condition.terms) {
                const int ch = term.channel;  // A1 and B2 are channels 0-15
                const bool termHolds = term.want == Want::High ? level[ch] == '1'
                                       : term.want == Want::Low ? level[ch] == '0'
                                       : term.want == Want::Rise ? rose[ch]
                                                                 : fell[ch];
                holds = holds && termHolds;
            }
            expected[static_cast<size_t>(idx)] = holds;
        }
        std::vector<bool> got(kLines, false);
        // The end of a run is one past its last line. Marking single lines hides whether touching
        // runs were joined; the next test covers that.
        for (const auto& [first, end] : ConditionRuns(chart, condition)) {
            for (int idx = first; idx < end; ++idx) got[static_cast<size_t>(idx)] = true;
        }
        EXPECT_EQ(got, expected) << text;
    }
}

TEST(Condition, RunsAreApartAndAnEdgeHoldsOnItsLineAlone) {
    SignalChartBuilder builder(0);
    for (const char* line : {"x", "  1   PORT[B2]   [00000000]", "x", "  2   PORT[B2]   [00001000]", "x", "x",
                             "  3   PORT[B2]   [00001000]", "  4   PORT[B2]   [00000000]", "  5   PORT[B2]   [00001000]"}) {
        builder.AddLine(line);
    }
    const SignalChart chart = builder.Finish();
    ConditionError error;
    EXPECT_EQ(ConditionRuns(chart, *ParseCondition("B2.3=1", error)), (std::vector<LineRange>{{3, 7}, {8, 9}}));
    EXPECT_EQ(ConditionRuns(chart, *ParseCondition("B2.3=^", error)), (std::vector<LineRange>{{3, 4}, {8, 9}}));
    EXPECT_EQ(ConditionRuns(chart, *ParseCondition("B2.3=0", error)), (std::vector<LineRange>{{1, 3}, {7, 8}}))
        << "the first known level holds, though it is no edge";
    EXPECT_TRUE(ConditionRuns(chart, *ParseCondition("C3.0=0", error)).empty()) << "a bit never known";
}

}  // namespace
}  // namespace capdecode
