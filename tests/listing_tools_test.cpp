/*
 * Runs listing tools over a view's UTF-8 text and checks two things: the result equals the same
 * work done on CP1252 lines, and the reported changes alone turn the old text into the new. Both
 * tests go through RewriteShownText with one plain codec. The drive tool also touches program-wide
 * bit strings, so its test sets them before each run.
 */
#include "annotate/drive_annotation.h"
#include "app/listing_tools.h"
#include "app/view_text.h"
#include "env/environment.h"
#include "tests/listing_forms.h"
#include "tests/program_test.h"

#include <gtest/gtest.h>

namespace capdecode {
namespace {

using test::AnnotateDrive;

// A view without shortened lines: the shown text is the bytes' UTF-8 form.
const ShownLineCodec kPlainCodec{
    [](std::string_view shown, std::string& buffer) -> std::string_view {
        // The returned view points into buffer, so it holds only until buffer changes again.
        buffer = Utf8ToCp1252(shown);
        return buffer;
    },
    [](const std::string& line) { return Cp1252ToUtf8(line); },
};

std::string ShownText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + Cp1252ToUtf8(line);
    return text;
}

using ListingToolsTest = test::ProgramTest;

TEST_F(ListingToolsTest, DriveToolOverTheShownTextAnnotatesAsTheLinesAreAnnotated) {
    // The window runs the tool over its text; the walk over lines is the reference.
    SettingsFileFound = true;
    IniStore = std::make_unique<MemIniStore>();
    std::vector<std::string> lines(9, "kopf");
    // The \xFC is one byte here but two in the shown UTF-8 text, so offsets differ between the two
    // forms.
    lines.insert(lines.end(), {"  128   PORT[B2]   [10100000]", "  136   T\xFCr zu", "  144   PORT[A1]   [00111000]",
                               "  152   PORT[B2]   [00000000]"});
    const std::string text = ShownText(lines);
    LastB2Bits = "00000001";
    AnnotateDrive(lines, "Legende");
    const std::string b2After = LastB2Bits, a1After = LastA1Bits;

    // The reference run changed both bit strings; without this the second run would start from
    // other bits, or the A1 check could pass on a leftover.
    LastB2Bits = "00000001";
    LastA1Bits.clear();
    const LineTool tool = DriveAnnotationTool("Legende");
    const ToolRewrite rewrite = RewriteShownText(text, tool, kPlainCodec);
    EXPECT_EQ(rewrite.newText, ShownText(lines));
    EXPECT_EQ(LastB2Bits, "00000001") << "the tool keeps its bits until it is done";
    tool.done();
    EXPECT_EQ(LastB2Bits, b2After);
    EXPECT_EQ(LastA1Bits, a1After);
}

TEST(RewriteShownText, ChangesMapTheOldTextOntoTheNew) {
    LineTool tool = DoorStatesTool();
    tool.topLines = {"oben"};
    struct Case {
        const char* name;
        std::string text;
        size_t changes;
    } cases[] = {
        {"one changed line among others", "a\n  PORT[C3]   [00000001]\n\xC3\xA4 b", 1},
        {"every line changed", "PORT[C3]   [00000001]\nPORT[C3]   [00000010]", 2},
        {"an empty last line", "PORT[C3]   [00000001]\n", 1},
        {"an empty text gets the top line without an end", "", 0},
    };
    for (const Case& c : cases) {
        const ToolRewrite rewrite = RewriteShownText(c.text, tool, kPlainCodec);
        // The top text ends its line only when text follows it.
        EXPECT_EQ(rewrite.topText, c.text.empty() ? "oben" : "oben\n") << c.name;
        ASSERT_EQ(rewrite.changes.size(), c.changes) << c.name;
        // The old text with each change put in, from the bottom up, is the new text.
        std::string applied = c.text;
        // Going from the bottom up keeps the old offsets of the remaining changes valid. The new
        // offsets count the top text too: old offset 2 is new offset 7 behind "oben\n".
        for (auto change = rewrite.changes.rbegin(); change != rewrite.changes.rend(); ++change) {
            applied.replace(change->oldStart, change->oldEnd - change->oldStart,
                            rewrite.newText.substr(change->newStart, change->newEnd - change->newStart));
        }
        EXPECT_EQ(rewrite.topText + applied, rewrite.newText) << c.name;
        EXPECT_EQ(rewrite.newText.find("---A.AUF---") != std::string::npos, c.changes > 0) << c.name;
    }
}

}  // namespace
}  // namespace capdecode
