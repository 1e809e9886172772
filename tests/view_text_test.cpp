/*
 * Checks the way from a file's Windows-1252 bytes to the UTF-8 text on show and back, and the
 * searches that run over that text. PrepareViewText turns the line ends into LF and cuts long
 * lines, LongLineRegister takes over the full bytes of the cut ones, and SavedBytes needs both the
 * text and that register to give the file again. Match positions are byte offsets into the UTF-8
 * text, and lines count from 0. A sliced search is continued until Continue returns true, and its
 * matches are read after that.
 */
#include "app/text_search.h"
#include "app/line_walker.h"
#include "app/view_model.h"
#include "app/view_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace capdecode {
namespace {

TEST(ViewText, EveryByteRoundTripsThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_NE(utf8.find("\xE2\x82\xAC"), std::string::npos);  // 0x80 is the euro sign
    EXPECT_NE(utf8.find("\xC3\xBC"), std::string::npos);      // 0xFC is u umlaut
    std::string back;
    EXPECT_EQ(AppendUtf8AsCp1252(utf8, back), 0u);
    EXPECT_EQ(back, all);
    EXPECT_EQ(FirstUnstorableIdx(utf8), std::string::npos);
}

// The returned count is per character, not per UTF-8 byte: the three-byte smiley and the four-byte
// emoji each give one "?". FirstUnstorableIdx is an offset into the UTF-8 text, so after the
// two-byte umlaut it is 2, although the "?" is at index 1 of the bytes. U+0080 has no byte because
// 0x80 is the euro sign, while U+0081 keeps its own value.
TEST(ViewText, CharactersWithoutAByteBecomeQuestionMarksAndAreCounted) {
    const struct {
        const char* name;
        std::string utf8;
        std::string bytes;
        size_t unstorable;
        size_t firstIdx;
    } cases[] = {
        {"smiley", "a \xE2\x98\xBA b", "a ? b", 1, 2},
        {"two, after an umlaut", "\xC3\xBC\xE2\x98\xBA\xF0\x9F\x98\x80", "\xFC??", 2, 2},
        {"C1 control without a byte", "\xC2\x80", "?", 1, 0},
        {"C1 control with a byte", "\xC2\x81", "\x81", 0, std::string::npos},
        {"broken sequence", "a\xC3", "a?", 1, 1},
    };
    for (const auto& c : cases) {
        std::string bytes;
        EXPECT_EQ(AppendUtf8AsCp1252(c.utf8, bytes), c.unstorable) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
        EXPECT_EQ(FirstUnstorableIdx(c.utf8), c.firstIdx) << c.name;
    }
}

TEST(ViewText, ToolEditKeepsCharactersWithoutAByte) {
    // A tool sees the line as bytes, with "?" for each such character.
    struct Case {
        const char* shown;
        std::string edited;
        // How far the tool pushed the old text to the right. With 3, the "?" at column 3 of the
        // edited line stands for the character at column 0 of the shown one. Columns count
        // characters, not UTF-8 bytes, so the arrow after the umlaut is at column 1.
        size_t movedBy;
        const char* expected;
        const char* what;
    } cases[] = {
        {"a\u2192b", "a?b  s", 0, "a\u2192b  s", "letters appended"},
        {"\u2192x", "   ?x", 3, "   \u2192x", "blanks put in front"},
        {"ab\u2192", "abk", 0, "abk", "written over by the tool"},
        {"\U0001F600y", "?y ---", 0, "\U0001F600y ---", "beyond the 16-bit plane"},
        {"?\u2192", "??Z", 0, "?\u2192Z", "a typed question mark stays one"},
        {"\u00FC\u2192", "\xFC?", 0, "\u00FC\u2192", "umlauts are bytes of their own"},
    };
    for (const Case& c : cases) {
        // Text already in the output must survive, as the function appends to it.
        std::string out = "kept|";
        AppendEditedLineAsUtf8(c.shown, c.edited, c.movedBy, out);
        EXPECT_EQ(out, std::string("kept|") + c.expected) << c.what;
    }
}

TEST(ViewText, PrepareUnifiesLineEndsAndShortensLongLines) {
    // The case with a NUL gives its lengths, 3 and 5, because a string built from a bare literal
    // would end at the NUL.
    const struct {
        const char* name;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"CR LF, CR and LF each end a line", "a\r\nb\rc\nd", "a\nb\nc\nd"},
        {"the last line end opens no line", "a\r\n", "a"},
        {"an empty last line stays", "a\r\n\r\n", "a\n"},
        {"NUL and high bytes", std::string("x\0\x80", 3), std::string("x\0\xE2\x82\xAC", 5)},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        const ViewText view = PrepareViewText(c.bytes);
        EXPECT_EQ(view.utf8, c.utf8) << c.name;
        EXPECT_TRUE(view.longLines.empty()) << c.name;
    }

    // Five bytes over the limit, "tail" and one umlaut byte, which gives the 10005 in the marker.
    // The register entry holds the zero-based line number and the line's original bytes, not their
    // UTF-8 form.
    const std::string longLine = std::string(kShownLineLimit, 'x') + "tail\xFC";
    const ViewText view = PrepareViewText("first\r\n" + longLine + "\r\nlast\r\n");
    ASSERT_EQ(view.longLines.size(), 1u);
    EXPECT_EQ(view.longLines[0].first, 1u);
    EXPECT_EQ(view.longLines[0].second, longLine);
    const std::string shown = std::string(kShownLineLimit, 'x') + " \xE2\x80\xA6 [10005 Zeichen]";
    EXPECT_EQ(view.utf8, "first\n" + shown + "\nlast");
    // A line of exactly the limit is still shown whole; cutting starts one byte later.
    EXPECT_EQ(ShownLine(std::string(kShownLineLimit, 'y')), std::string(kShownLineLimit, 'y'));
}

TEST(ViewModel, ShownThenSavedGivesTheSameBytes) {
    const std::string longLine = std::string(kShownLineLimit + 5, 'L');
    // Both lines are 10005 bytes long and share their first 10000, so they read the same on show,
    // marker included. Finding the full bytes by the shown text alone would save one of them
    // twice.
    const std::string twin = std::string(kShownLineLimit, 'L') + "xxxxx";  // shown alike when shortened
    const struct {
        const char* name;
        std::string bytes;
        std::string saved;
    } cases[] = {
        {"CR LF, CR and LF all end lines", "a\r\nb\rc\nd", "a\r\nb\r\nc\r\nd\r\n"},
        {"the last line end opens no line", "a\r\n", "a\r\n"},
        {"an empty line between", "a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
        {"every Windows-1252 byte", "\x80\x81\x8D\x9F\xA0\xFF\xE4\r\n", "\x80\x81\x8D\x9F\xA0\xFF\xE4\r\n"},
        {"long lines that start alike keep their own bytes", longLine + "\r\n" + twin + "\r\n",
         longLine + "\r\n" + twin + "\r\n"},
    };
    for (const auto& c : cases) {
        LongLineRegister lines;
        const std::string text = lines.Take(PrepareViewText(c.bytes));
        // Compared with == inside EXPECT_TRUE, since EXPECT_EQ would print both strings on
        // failure, some 20,000 bytes each in the last case.
        EXPECT_TRUE(SavedBytes(text, lines) == c.saved) << c.name;
    }
}

// The two walkers differ in what follows the last line end: LineWalker yields one more, empty
// line, FileLines does not. An empty text is therefore one line in the view and none in the file.
// CR followed by LF is one end, but LF followed by CR is two, with an empty line between them.
TEST(LineWalker, ALineEndsAtLfCrOrCrLf) {
    const struct {
        std::string text;
        std::vector<std::string> viewLines;
        std::vector<std::string> fileLines;
    } cases[] = {
        {"", {""}, {}},
        {"a", {"a"}, {"a"}},
        {"a\n", {"a", ""}, {"a"}},
        {"a\r\nb", {"a", "b"}, {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}, {"a", "b", "c"}},
        {"\r\n\r\n", {"", "", ""}, {"", ""}},
        {"a\n\rb", {"a", "", "b"}, {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> view;
        for (LineWalker lines(c.text); lines.Next();) view.emplace_back(lines.Line());
        EXPECT_EQ(view, c.viewLines) << c.text;
        std::vector<std::string> file;
        for (FileLines lines(c.text); lines.Next();) file.emplace_back(lines.Line());
        EXPECT_EQ(file, c.fileLines) << c.text;
        EXPECT_EQ(LineEndsIn(c.text, 0, c.text.size()), c.viewLines.size() - 1) << c.text;
    }
}

TEST(TextSearch, FindsEveryMatchWithItsLineInAnySliceSize) {
    // The literals are split after \x9C and \xBC because a hex escape runs on over hex digits, and
    // the B or b that follows would be read as part of it.
    const std::string text = "PORT[B2] x\nport[c3]\n\nPORT[PORT[\n\xC3\x9C" "BER \xC3\xBC" "ber";
    const struct {
        const char* name;
        std::string needle;
        bool matchCase;
        std::vector<size_t> pos;
        std::vector<size_t> lines;
    } cases[] = {
        {"with case", "PORT[", true, {0, 21, 26}, {0, 3, 3}},
        {"without case", "PORT[", false, {0, 11, 21, 26}, {0, 1, 3, 3}},
        {"matches do not overlap", "PORT[PORT[", true, {21}, {3}},
        {"umlauts in either case", "\xC3\xBC" "ber", false, {32, 38}, {4, 4}},
        {"umlaut with case", "\xC3\xBC" "ber", true, {38}, {4}},
        {"line end in the needle", "x\nport", true, {9}, {0}},
        {"empty needle", "", true, {}, {}},
        {"no match", "PANIC", false, {}, {}},
    };
    for (const auto& c : cases) {
        // Small slices make Continue pause in the middle of needles and of two-byte umlauts; the
        // result has to be the same as with 1000, which covers the text at once.
        for (size_t slice : {size_t{1}, size_t{3}, size_t{7}, size_t{1000}}) {
            TextSearch search(c.needle, c.matchCase);
            // Bounds the loop, so a search that never reports its end fails the test instead of
            // hanging it.
            int calls = 0;
            while (!search.Continue(text, slice)) ASSERT_LT(++calls, 1000);
            EXPECT_EQ(search.Matches().pos, c.pos) << c.name << ", slices of " << slice;
            EXPECT_EQ(search.Matches().lines, c.lines) << c.name << ", slices of " << slice;
        }
    }
}

TEST(TextSearch, SearchesShortenedLinesInTheirFullBytes) {
    // Two long lines, each with a match in the part shown and one past it;
    // "\xE4" (ä) makes the shown part longer in UTF-8 than in bytes.
    std::string full = "\xE4 PANIC" + std::string(kShownLineLimit, '.') + "PANIC";
    const std::string shown = Cp1252ToUtf8(ShownLine(full));
    const std::string text = "PANIC\n" + shown + "\nx\n" + shown + "\nPANIC";
    const size_t first = 6;
    const size_t second = first + shown.size() + 3;
    // Offset at which the shortening marker begins. The first 10000 bytes take 10001 in UTF-8
    // because of the umlaut, so this is 6 + 10001 = 10007. A match in the hidden part has no place
    // of its own in the text and is reported here.
    const size_t firstMark = first + Cp1252ToUtf8(full.substr(0, kShownLineLimit)).size();
    const std::vector<ShortenedLine> shortened = {{first, shown.size(), &full}, {second, shown.size(), &full}};

    // The match in the shown part occurs in the text and in the full bytes too, yet must be listed
    // once, and the merged positions must stay ascending.
    const SearchMatches merged =
        WithMatchesInFullLines(FindAllMatches(text, "panic", false), text, shortened, "panic", false);
    EXPECT_EQ(merged.pos, (std::vector<size_t>{0, first + 3, firstMark, second + 3, second + (firstMark - first),
                                               text.size() - 5}));
    EXPECT_EQ(merged.lines, (std::vector<size_t>{0, 1, 1, 3, 3, 4}));
}

TEST(TextSearch, NextAndPreviousMatchFromTheCaret) {
    const std::vector<size_t> pos{10, 20, 30};
    constexpr std::optional<size_t> kNone;
    struct Case {
        const char* name;
        size_t matchSize;
        std::optional<size_t> current;
        size_t caret;
        // Indexes into pos, not text offsets. Without a current match, next is the first one at or
        // after the caret, or strictly after it when matchSize is 0; previous is the last one
        // strictly before it. A current match counts for next only while the caret is at its end,
        // as with 20 + 4 = 24. Previous steps back from it even when the caret has left: with
        // caret 5 it is 0, where the caret alone would wrap to 2.
        size_t next, previous;
    } cases[] = {
        {"caret before all", 4, kNone, 0, 0, 2},
        {"caret on a match's start: that match is next", 4, kNone, 20, 1, 0},
        {"caret inside a match", 4, kNone, 22, 2, 1},
        {"caret past all wraps to the first", 4, kNone, 99, 0, 2},
        {"after a shown match, the one after it", 4, 1, 24, 2, 0},
        {"the caret moved off the shown match", 4, 1, 5, 0, 0},
        {"the last shown wraps to the first", 4, 2, 34, 0, 1},
        {"lines by kind: the line at the caret is not next", 0, kNone, 20, 2, 0},
        {"lines by kind, one shown", 0, 0, 10, 1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextMatchIdx(pos, c.matchSize, c.current, c.caret), c.next) << c.name;
        EXPECT_EQ(PreviousMatchIdx(pos, c.current, c.caret), c.previous) << c.name;
    }
}

TEST(LineKindSearch, FindsTheLinesOfOneKindPastTheHeaderInAnySliceSize) {
    // Two header lines, then: a malformed line, a panic line, a malformed
    // one with an umlaut (UTF-8 in the view), an empty last line.
    const std::string text = "--Parameter\n--header\n--01,02\n   40   IP  PANIC  [ 17:  5]  x\n--\xC3\xBC\n";
    for (size_t slice : {size_t{1}, size_t{2}, size_t{100}}) {
        LineKindSearch malformed(LineKind::Malformed, 2);
        int calls = 0;
        while (!malformed.Continue(text, slice)) ASSERT_LT(++calls, 100);
        EXPECT_EQ(malformed.Matches().lines, (std::vector<size_t>{2, 4})) << slice;
        EXPECT_EQ(malformed.Matches().pos, (std::vector<size_t>{21, 61})) << slice;
        LineKindSearch panic(LineKind::Panic, 2);
        while (!panic.Continue(text, slice)) {
        }
        EXPECT_EQ(panic.Matches().lines, std::vector<size_t>{3}) << slice;
    }
}

}  // namespace
}  // namespace capdecode
