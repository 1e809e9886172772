/*
 * Checks how a set of line numbers becomes the runs a filtered view shows and hides, and how lines
 * of chosen summary groups are found in a text. Runs are half-open, first line included and end
 * excluded. Line numbers count from 0 over the whole text, header included.
 */
#include "app/shown_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace capdecode {
namespace {

TEST(ShownLines, RunsWithTheirContextAndTheRunsHiddenBetween) {
    const struct {
        const char* why;
        std::vector<size_t> lines;
        size_t context;
        std::vector<LineRun> shown;
        std::vector<LineRun> hidden;
    } cases[] = {
        {"no line: all hidden", {}, 3, {}, {{0, 20}}},
        {"one line alone", {5}, 0, {{5, 6}}, {{0, 5}, {6, 20}}},
        {"context cut at the ends", {1, 19}, 3, {{0, 5}, {16, 20}}, {{5, 16}}},
        {"runs that touch are one", {4, 11}, 3, {{1, 15}}, {{0, 1}, {15, 20}}},
        {"runs that overlap are one", {4, 6, 8}, 2, {{2, 11}}, {{0, 2}, {11, 20}}},
        {"everything shown", {0, 10}, 10, {{0, 20}}, {}},
        {"a line past the end is none", {3, 25}, 0, {{3, 4}}, {{0, 3}, {4, 20}}},
    };
    for (const auto& c : cases) {
        const std::vector<LineRun> shown = RunsWithContext(c.lines, c.context, 20);
        EXPECT_EQ(shown, c.shown) << c.why;
        EXPECT_EQ(HiddenRuns(shown, 20), c.hidden) << c.why;
    }
}

TEST(ShownLines, LinesOfGroupsAreFoundInEveryPart) {
    std::string text = "--Parameter\n1\n2\n3\n4\n5\n6\n7\n8";
    std::vector<size_t> expected;
    for (size_t idx = 0; idx < 3000; ++idx) {
        const bool panic = idx % 7 == 3;
        text += panic ? "\n   40   IP  PANIC  [ 17:  5]     x" : idx % 5 == 0 ? "\n?? 06" : "\n   16   RD Innenruf";
        if (panic || idx % 5 == 0) expected.push_back(idx + 9);
    }
    const auto asIs = [](std::string_view line, std::string&) { return line; };
    const std::vector<SummaryGroupKey> keys{KindKey(SummaryKind::Panic), KindKey(SummaryKind::Malformed)};
    // Splitting the work must change neither the lines found nor their ascending order.
    for (unsigned parts : {1u, 2u, 5u}) EXPECT_EQ(LinesInGroups(text, 9, asIs, keys, parts), expected) << parts;
    EXPECT_TRUE(LinesInGroups(text, 9, asIs, {}, 1).empty());
    EXPECT_EQ(LinesOfMatches({2, 2, 5, 9, 9, 9}), (std::vector<size_t>{2, 5, 9}));
}

}  // namespace
}  // namespace capdecode

namespace capdecode {
namespace {

TEST(ShownLines, TheNextAndPreviousLineOfAGroup) {
    const std::string text = "a\n?? 1\nb\n?? 2\n-- x\nc";
    const auto asIs = [](std::string_view line, std::string&) { return line; };
    const SummaryGroupKey questions = KeyOf(MalformedGroup{"??", {}});
    const struct {
        size_t first;
        size_t end;
        bool backwards;
        std::optional<size_t> found;
    } cases[] = {{0, 6, false, 1}, {2, 6, false, 3}, {4, 6, false, std::nullopt}, {0, 6, true, 3}, {0, 3, true, 1}, {2, 3, true, std::nullopt}};
    for (const auto& c : cases) {
        size_t start = 0;
        for (size_t line = 0; line < c.first; ++line) start = text.find('\n', start) + 1;
        EXPECT_EQ(LineInGroupBetween(text, start, c.first, c.end, asIs, questions, c.backwards), c.found)
            << c.first << "-" << c.end << (c.backwards ? " back" : "");
    }
}

}  // namespace
}  // namespace capdecode
