/*
 * Runs the decoder on text files written into a temporary folder and compares the rendered lines
 * with the expected ones, blanks included. The fixture writes the decoder file, the error texts
 * and the settings that name them, then starts the environment and after it the decoder; tests
 * render single records or decode a whole capture to a listing. The later tests call the template
 * and placeholder functions directly. Program state is global, so a second start within a test
 * follows a reset.
 */
#include "app/decode_run.h"
#include "decoder/decoder_file.h"
#include "decoder/decoder_startup.h"
#include "decoder/line_decoder.h"
#include "decoder/panic_events.h"
#include "env/environment.h"
#include "tests/line_cases.h"
#include "tests/program_test.h"

#include <gtest/gtest.h>


namespace capdecode {
namespace {

using test::WriteBytes;

// Start puts this text behind the keys of [test], so it must open with a section header or its
// first keys would fall into [test]. The <> entry is the template for values without a key of
// their own: 02,04,07 asks [2:4] for key 7, does not match 07, and fills T [dd] to T [07].
const char* const kDecoderEntries =
    "[2:3]\n5=X5\n"
    "[2:4]\n07=Z\n255=Top\n9=first\n9=second\n<>=T [dd]\n"
    "[1:128]\n<>=Text [dd]\n"
    "[3:12]\n<>=Code [hh]\n"
    "[3:13]\n<>=In [bbbbbbbb] end\n"
    "[3:14]\n<>=Plain\n"
    "[3:15]\n<>=W [ddd]\n"
    "[3:16]\n<>=V [d]\n"
    "[3:17]\n1=\xE4\xE4\n<>=\n"
    "[3:18]\n2=\n";

// Texts are sought in section b1:b2 with the next byte as key, or in a section named b1 alone with
// b2 as key: 09,04,12,06 finds no [4:18] and asks [4] for 18, the decimal of hex 12.
const char* const kErrorTexts =
    "[3:17]\n5=Msg %m/%n: code %3, raw %2d, rec %1, %1d\n"
    "[3]\n<>=Group %t b2=%n\n%t=G3\n"
    "[4]\n18=?\n<>=\n"
    "[5]\n<>=A %t B %o %o\n"
    "[6:1]\n1=x\n"
    "[8]\n<>=Q %t end\n%t=?\n";

// Starts the decoder as the program does: settings name both files.
class DecoderFilesTest : public test::ProgramTest {
protected:
    // Writes all three files before InitEnvironment reads the settings. The decoder file is named
    // by its full path, the error texts by a bare name that DataDir completes.
    void Start(const std::string& kennung, const std::string& decoderEntries = kDecoderEntries,
               const std::string& errorTexts = kErrorTexts) {
        decoderFile_ = dir_.File("decoder.ini");
        WriteBytes(decoderFile_, "[test]\nkennung=" + kennung + "\n" + decoderEntries);
        WriteBytes(dir_.File("errors.ini"), errorTexts);
        WriteBytes(dir_.File("settings.INI"), "[files]\ndecodefile=" + decoderFile_ + "\nDataDir=" + dir_.Path() +
                                                  "\nFehler=errors.ini\n");
        InitEnvironment({"prog", "/i=" + dir_.File("settings.INI")});
        StartDecoder();
    }

    std::string decoderFile_;
};

TEST_F(DecoderFilesTest, DecoderFileTextsAndTemplates) {
    Start("version-3");
    test::ExpectEachLine({
        {"02,03,05,01", "    8   KB X5", "the value's own key"},
        {"02,03,06,01", "    8   KB 2:3,6", "section found, neither key nor template"},
        {"02,04,07,01", "    8   KB T [07]", "a key with a leading zero is no value's key"},
        {"02,04,FF,01", "    8   KB Top", "three-digit key"},
        {"02,04,09,01", "    8   KB first", "the first key of a name wins"},
        {"01,03,80,00", "    0   RD Text [03]", "RD: section from b2, value from b1"},
        {"03,0C,AB,00", "    0   TA Code [AB]", "hex field"},
        {"03,0D,05,00", "    0   TA In [00000101] end", "bit field"},
        {"03,0E,05,00", "    0   TA Plain??", "template without a field"},
        {"03,0F,07,00", "    0   TA W [007]", "three-place decimal, two zeros"},
        {"03,0F,7B,00", "    0   TA W [123]", "three-place decimal, full"},
        {"03,10,2A,00", "    0   TA V [4]", "42 in a one-place field"},
        {"03,11,01,00", "    0   TA ??", "missing marker leads to an empty template"},
        {"03,12,02,00", "    0   TA ", "empty value gives the bare label"},
    });
}

// The identity must match exactly: a capital V, an empty text or a trailing blank leaves
// DecoderIniValid false, and then 02,03,05 shows numbers although the file holds X5 for it.
TEST_F(DecoderFilesTest, InvalidIdentityIgnoresTheDecoderFile) {
    for (const char* kennung : {"Version-3", "", "version-3 "}) {
        test::ResetProgramState();
        Start(kennung);
        EXPECT_FALSE(DecoderIniValid) << "kennung '" << kennung << "'";
        test::ExpectEachLine({
            {"02,03,05,01", "    8   KB 2:3,5", "plain numbers"},
            {"01,03,80,00", "    0   RD 1:128,3", "plain numbers"},
        });
    }
}

TEST_F(DecoderFilesTest, EditBetweenRunsReachesTheNextRun) {
    Start("version-3");
    WriteBytes(dir_.File("run.cap"), "02,03,05,01\r\n");
    // Each call is a whole run over the same capture; only the last listing line is compared.
    auto decode = [&] { return test::ReadCrLfLines(WriteListing(dir_.File("run.cap"), {})).back(); };
    EXPECT_EQ(decode(), "    8   KB X5");
    // A different size is enough to tell the edit even within one clock tick.
    WriteBytes(decoderFile_, "[test]\nkennung=version-3\n[2:3]\n5=Door open\n");
    EXPECT_EQ(decode(), "    8   KB Door open");
    // Identity is fixed at start-up: a later change of kennung is not seen.
    WriteBytes(decoderFile_, "[test]\nkennung=other\n[2:3]\n5=Still read\n");
    // The size differs here too, 40 bytes after 43, so the edit is seen even if the clock has not
    // moved. Keep it so when changing these texts.
    EXPECT_EQ(decode(), "    8   KB Still read");
}

// An existing section b1:b2 ends the search even when it lacks the key; [3] is tried for 09,03,12
// only because there is no [3:18]. In the first row %n gives the second byte as decimal 17 and %3
// gives it as hex 11.
TEST_F(DecoderFilesTest, PanicMessagesFromTheErrorTextStore) {
    Start("version-3");
    test::ExpectEachLine({
        {"09,03,11,05", "   40   IP  PANIC  [ 17:  5]     Msg 3/17: code 11, raw 3, rec F7, %1d",
         "only the first %1 is replaced"},
        {"09,03,11,06", "   48   IP  PANIC  [ 17:  6]            [3:17:6]", "section 3 is not consulted"},
        {"09,03,12,06", "   48   IP  PANIC  [ 18:  6]     Group G3 b2=18", "%t of the section"},
        {"09,04,12,06", "   48   KB  PANIC  [ 18:  6]            [4:18:6]", "? is missing, <> empty"},
        {"09,05,02,03", "   24   TA  PANIC  [  2:  3]     A %t B 3 %o", "%t stays, second %o stays"},
        {"09,06,02,02", "   16   BG  PANIC  [  2:  2]            [6:2:2]", "6:1 does not match"},
        {"09,07,01,01", "    8   REC        [7:1:1]", "no PANIC bracket from module 7"},
        {"09,FF,00,00", "    0   REC        [255:0:0]", "largest module"},
        {"09,08,02,01", "    8   REC Q %t end", "a %t of value ? is missing: the %t stays"},
    });
}

TEST_F(DecoderFilesTest, PanicMessagesKeptByTheRunGiveTheSameLines) {
    // One run meets each section twice, through "b1:b2" and through the "b1"
    // fallback, and a miss twice: what it keeps must not change a line.
    Start("version-3");
    WriteBytes(dir_.File("run.cap"),
               "09,03,11,05\r\n09,03,12,06\r\n09,03,11,06\r\n09,04,12,06\r\n"
               "09,03,11,05\r\n09,03,12,06\r\n09,03,11,06\r\n");
    const auto lines = test::ReadCrLfLines(WriteListing(dir_.File("run.cap"), {}));
    // Seven records give the last seven lines; what the listing puts before them is left out.
    const std::vector<std::string> body(lines.end() - 7, lines.end());
    const std::string message = "   40   IP  PANIC  [ 17:  5]     Msg 3/17: code 11, raw 3, rec F7, %1d";
    const std::string fallback = "   48   IP  PANIC  [ 18:  6]     Group G3 b2=18";
    const std::string miss = "   48   IP  PANIC  [ 17:  6]            [3:17:6]";
    EXPECT_EQ(body, (std::vector<std::string>{message, fallback, miss, "   48   KB  PANIC  [ 18:  6]            [4:18:6]",
                                              message, fallback, miss}));
}

// The settings name both files, so this covers names that lead nowhere, not missing keys.
TEST_F(DecoderFilesTest, BothFilesAbsentGivePlainNumbers) {
    WriteBytes(dir_.File("settings.INI"), "[files]\ndecodefile=" + dir_.File("none.ini") + "\nFehler=none.ini\n");
    InitEnvironment({"prog", "/i=" + dir_.File("settings.INI")});
    StartDecoder();
    EXPECT_FALSE(DecoderIniValid);
    test::ExpectEachLine({
        {"02,03,05,01", "    8   KB 2:3,5", "plain numbers"},
        {"09,03,11,05", "   40   IP  PANIC  [ 17:  5]            [3:17:5]", "raw numbers"},
    });
}

// Decimal values are padded with zeros to the places of the field, and surplus digits on the right
// are dropped: 5 gives 05, 123 gives 12. A third d counts whatever stands before it, a third h
// only after a second. A bit field takes ten characters, two brackets and eight digits, so x[bb
// grows to x[10000001].
TEST(TemplateFields, FillRules) {
    struct Case {
        const char* name;
        char letter;
        const char* templ;
        uint8_t value;
        const char* expected;
    } cases[] = {
        {"two-place decimal takes a zero", 'd', "[dd]", 5, "[05]"},
        {"two-place decimal drops surplus digits", 'd', "[dd]", 123, "[12]"},
        {"third d makes three places whatever is between", 'd', "[dxd]", 5, "[005]"},
        {"only the first field is filled", 'd', "[d] [d]", 7, "[7] [d]"},
        {"one-place hex shows the high digit", 'h', "[h]", 0xAB, "[A]"},
        {"three-place hex takes a leading zero", 'h', "[hhh]", 0xAB, "[0AB]"},
        {"an h after the field is a suffix, not a third place", 'h', "[h]h", 0xAB, "[A]h"},
        {"a third h needs the second", 'h', "[hxh]", 0xAB, "[Axh]"},
        {"bit field overwrites ten positions", 'b', "x[bbbbbbbb]y", 0x81, "x[10000001]y"},
        {"bit field near the end lengthens the text", 'b', "x[bb", 0x81, "x[10000001]"},
    };
    for (const Case& c : cases) {
        std::string filled;
        AppendFilledTemplate(filled, c.templ, FindTemplateField(c.templ, c.letter), c.value);
        EXPECT_EQ(filled, c.expected) << c.name;
    }
}

// %2d uses up the one turn of %2, so the plain %2 behind it stays. A d belongs to the placeholder
// only if it directly follows, hence %3d gives decimal 17 and %1 at the end gives hex F7.
TEST(ExpandPanicText, PlaceholderOrderAndForms) {
    const PanicRecord record = MakePanicRecord(3, 17, 5);
    EXPECT_EQ(ExpandPanicText("%2d %2 %8 %3d%d", "", record), "3 %2 00 17%d") << "first occurrence only";
    EXPECT_EQ(ExpandPanicText("end %1", "", record), "end F7") << "end of text is not d";
    EXPECT_EQ(ExpandPanicText("%M %m", "", record), "%M 3") << "placeholders are case-sensitive";
}

// A run prepares each message once and fills its placeholders by place; the
// result must be what filling them one after the other gives.
TEST_F(DecoderFilesTest, PreparedMessagesExpandAsInOrder) {
    // ExpandPanicText looks up %t in this store, while PanicMessage is handed typeText; the two
    // must be equal or both sides would expand different texts.
    IniStore = std::make_unique<MemIniStore>(MemIniStore::FromText("[typed]\n%t=T%1%%m\n[plain]\nx=1\n"));
    const std::string typeText = "T%1%%m";
    const struct Case {
        const char* name;
        const char* message;
        bool typed;
    } cases[] = {
        {"every placeholder once", "%o %n %m %8 %7d %6 %5 %4d %3 %2d %1", false},
        {"second occurrences stay", "%m %m %1 %1d", false},
        {"d after a placeholder that is filled", "%1%m d", false},
        {"%% lets a filled number form a placeholder", "%%m %%1 %1", false},
        {"%t brings placeholders and a %%", "%t %n %t", true},
        {"missing %t stays", "a %t %o", false},
        {"placeholder at the end", "end %8", false},
        {"no placeholder", "plain text", false},
    };
    for (const Case& c : cases) {
        // With module 3, %%m turns into %3, which has the form of a placeholder itself. The second
        // record gives longer numbers. The x in front shows that expansion appends to the string.
        for (const PanicRecord& record : {MakePanicRecord(3, 17, 5), MakePanicRecord(0x3A, 200, 0)}) {
            std::string prepared = "x";
            PanicMessage(c.message, c.typed ? &typeText : nullptr).AppendExpanded(prepared, record);
            EXPECT_EQ(prepared, "x" + ExpandPanicText(c.message, c.typed ? "typed" : "plain", record)) << c.name;
        }
    }
}

TEST(DecoderVersion, Text) {
    EXPECT_EQ(DecoderVersionText(), "unit26.040402");
}

}  // namespace
}  // namespace capdecode
