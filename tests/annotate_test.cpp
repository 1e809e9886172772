/*
 * Checks the letters written into listing lines for the drive, the door states appended to port
 * lines and the indenting of matching lines, on small listings made by hand. The fixture sets
 * program-wide state, SettingsFileFound and IniStore, before each drive test, and the bits of the
 * last B2 line live on in LastB2Bits between calls. AnnotateDrive puts four stamp lines in front
 * and NineHeaderLinesAnd supplies nine more, so the first body line ends up at index 13.
 */
#include "annotate/drive_annotation.h"
#include "annotate/text_tools.h"
#include "env/date_time.h"
#include "env/environment.h"
#include "tests/listing_forms.h"
#include "tests/program_test.h"

#include <gtest/gtest.h>

namespace capdecode {
namespace {

using test::AnnotateDrive;
using test::AnnotateDoors;

// Pads a listing line to 90 columns and puts letters at 1-based columns.
std::string Lettered(std::string line, std::initializer_list<std::pair<size_t, char>> letters) {
    // resize would also cut a longer line, so callers pass at most 90 characters. Columns count
    // from 1: column 66 is index 65.
    line.resize(90, ' ');
    for (const auto& [column, letter] : letters) line[column - 1] = letter;
    return line;
}

std::vector<std::string> NineHeaderLinesAnd(std::vector<std::string> body) {
    std::vector<std::string> lines(9, "header");
    lines.insert(lines.end(), body.begin(), body.end());
    return lines;
}

// Says that a settings file was found but gives an empty store, which makes the built-in letters
// appear, such as s, k and i. A test that needs others replaces IniStore itself.
class DriveAnnotationTest : public test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        SettingsFileFound = true;
        IniStore = std::make_unique<MemIniStore>();
    }
};

// Traces the state from line to line: the first B2 line sets s and k, and the C3 line repeats them
// because no new B2 bits came. The A1 line adds i, 1 and 0. The B2 line of zeros clears s and k
// but leaves the A1 letters, and the A1 line of zeros clears those, so the last line stays
// unpadded.
TEST_F(DriveAnnotationTest, WorkedExample) {
    auto lines = NineHeaderLinesAnd({
        "  128   PORT[B2]   [10100000]",
        "  136   PORT[C3]   [00010010]",
        "  144   PORT[A1]   [00111000]",
        "  152   PORT[B2]   [00000000]",
        "  160   PORT[A1]   [00000000]",
    });
    AnnotateDrive(lines, "leer");
    // Four stamp lines, nine header lines and five body lines.
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], std::string(66, '-'));
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the b and e would become part of it.
    EXPECT_EQ(lines[1], "\xFC" "berarbeitet von PORTA1B2 : 15.12.2026 14:30:05");
    EXPECT_EQ(lines[2], "leer");
    EXPECT_EQ(lines[3], std::string(66, '-'));
    EXPECT_EQ(lines[13], Lettered("  128   PORT[B2]   [10100000]", {{66, 's'}, {75, 'k'}}));
    EXPECT_EQ(lines[14], Lettered("  136   PORT[C3]   [00010010]", {{66, 's'}, {75, 'k'}}));
    EXPECT_EQ(lines[15], Lettered("  144   PORT[A1]   [00111000]", {{58, 'i'}, {62, '1'}, {64, '0'}, {66, 's'}, {75, 'k'}}));
    EXPECT_EQ(lines[16], Lettered("  152   PORT[B2]   [00000000]", {{58, 'i'}, {62, '1'}, {64, '0'}}));
    EXPECT_EQ(lines[17], "  160   PORT[A1]   [00000000]");
}

TEST_F(DriveAnnotationTest, StampKeepsTheTimeAtMidnight) {
    // The logs leave the time out at midnight; the stamp always has it.
    SetClock([] {
        std::tm when = test::FixedTime();
        when.tm_hour = when.tm_min = when.tm_sec = 0;
        return when;
    });
    auto lines = NineHeaderLinesAnd({});
    AnnotateDrive(lines, "leer");
    EXPECT_EQ(lines[1], "\xFC" "berarbeitet von PORTA1B2 : 15.12.2026 00:00:00");
}

TEST_F(DriveAnnotationTest, EveryB2ColumnAndLettersFromTheStore) {
    IniStore = std::make_unique<MemIniStore>(MemIniStore::FromText("[umcode]\nSTERN=Star\nAUF=\n"));
    auto lines = NineHeaderLinesAnd({"  PORT[B2]   [11111111]"});
    AnnotateDrive(lines, "legend");
    // Eight bits are set but seven letters expected: AUF has an empty value, so its bit writes
    // nothing.
    EXPECT_EQ(lines[13], Lettered("  PORT[B2]   [11111111]", {{60, '2'}, {66, 'S'}, {68, 'd'}, {72, 'B'}, {75, 'k'},
                                                              {77, 'K'}, {82, 'u'}}))
        << "first character of a value; an empty value writes nothing";
}

TEST_F(DriveAnnotationTest, StateCarriesOverBetweenRuns) {
    auto first = NineHeaderLinesAnd({"  PORT[B2]   [00000001]"});
    AnnotateDrive(first, "leer");
    auto second = NineHeaderLinesAnd({"no port here"});
    AnnotateDrive(second, "leer");
    // The second listing has no B2 line; its 2 in column 60 comes from the last bit of the first
    // listing's B2 line.
    EXPECT_EQ(second[13], Lettered("no port here", {{60, '2'}}));
    EXPECT_EQ(LastB2Bits, "00000001");
}

// b2Bits is the state before the line. A B2 line with a [ after its tag replaces that state before
// the letters are written, which is why the short text 001 gives an s in column 66 and the 2 of
// the old state is gone.
TEST_F(DriveAnnotationTest, LineRules) {
    struct Case {
        const char* name;
        std::string b2Bits;
        std::string line;
        std::string expected;
    } cases[] = {
        {"no flag set: untouched", "00000000", "short", "short"},
        {"long line gets no blanks, letter overwrites", "00100000", std::string(95, 'x'),
         std::string(65, 'x') + "s" + std::string(29, 'x')},
        {"earlier letters stay", "00000001", Lettered("x", {{66, 's'}}), Lettered("x", {{60, '2'}, {66, 's'}})},
        {"lower-case tag is no B2 line", "00000001", "  PORT[b2]   [11111111]",
         Lettered("  PORT[b2]   [11111111]", {{60, '2'}})},
        {"tag without [ keeps the state", "00000001", "  PORT[B2]   no bits", Lettered("  PORT[B2]   no bits", {{60, '2'}})},
        {"short bit text: missing characters are not set", "00000001", "  PORT[B2]   [001",
         Lettered("  PORT[B2]   [001", {{66, 's'}})},
    };
    for (const Case& c : cases) {
        std::string b2 = c.b2Bits;
        std::string a1;
        std::string line = c.line;
        // The thirteen letters are passed by hand, so IniStore plays no part. b2 and a1 are fresh
        // for each case because the state is carried in them.
        LetterLine(line, {'0', '1', '2', 'i', 'f', 'u', 'k', 'd', 's', 'u', 'F', 'B', 'K'}, b2, a1);
        EXPECT_EQ(line, c.expected) << c.name;
    }
}

TEST_F(DriveAnnotationTest, A1FlagsSixAndSevenLetterWithoutAColumn) {
    auto lines = NineHeaderLinesAnd({"  PORT[A1]   [00000110]"});
    AnnotateDrive(lines, "leer");
    // The line is still padded to 90 columns: a set flag is enough for that, even one without a
    // letter.
    EXPECT_EQ(lines[13], Lettered("  PORT[A1]   [00000110]", {}));
}

TEST_F(DriveAnnotationTest, ShortViewsGetOnlyTheStamp) {
    std::vector<std::string> empty;
    AnnotateDrive(empty, "leer");
    EXPECT_EQ(empty.size(), 4u);
    // Four stamp lines and nine others fill indexes 0 to 12, so even a state with every bit set
    // leaves no letter.
    LastB2Bits = "11111111";
    std::vector<std::string> nine(9, "  PORT[B2]   [11111111]");
    AnnotateDrive(nine, "leer");
    EXPECT_EQ(nine[12], "  PORT[B2]   [11111111]") << "indexes 0 to 12 are never lettered";
}

TEST_F(DriveAnnotationTest, NoSettingsFileLettersEveryColumnWithDots) {
    // The fixture's empty store is still in place, so this flag alone turns the letters into dots.
    SettingsFileFound = false;
    auto lines = NineHeaderLinesAnd({"  PORT[B2]   [00100001]"});
    AnnotateDrive(lines, "leer");
    EXPECT_EQ(lines[13], Lettered("  PORT[B2]   [00100001]", {{60, '.'}, {66, '.'}}));
}

TEST_F(DriveAnnotationTest, MoreThan65536LinesAreHandledInFull) {
    // More lines than a 16-bit counter holds. The bit set near the top must still reach the last
    // one.
    std::vector<std::string> lines(70000, "x");
    lines[20] = "  PORT[B2]   [00000001]";
    AnnotateDrive(lines, "leer");
    EXPECT_EQ(lines.back(), Lettered("x", {{60, '2'}}));
}

// The last digit stands for A.AUF and the one before it for A.ZU, so 00010010 gives just A.ZU; its
// other 1 stands too far left to belong to a door state.
TEST(DoorStates, AppendsTheDoorBitsOfPortC3) {
    struct Case {
        const char* name;
        std::string line;
        std::string expected;
    } cases[] = {
        {"door A closing", "  136   PORT[C3]   [00010010]", "  136   PORT[C3]   [00010010] ---A.ZU---"},
        {"all four doors", "  PORT[C3]   [00001111]", "  PORT[C3]   [00001111] ---A.AUF---A.ZU---B.AUF---B.ZU---"},
        {"suffix even with no door bit", "  PORT[C3]   [11110000]", "  PORT[C3]   [11110000] ---"},
        {"positions past the end are not set", "PORT[C3]   [0000", "PORT[C3]   [0000 ---"},
        {"first tag only", "PORT[C3]   [00000001] PORT[C3]   [00000010]",
         "PORT[C3]   [00000001] PORT[C3]   [00000010] ---A.AUF---"},
        {"other ports untouched", "  PORT[B2]   [00000001]", "  PORT[B2]   [00000001]"},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        AppendDoorStates(line);
        EXPECT_EQ(line, c.expected) << c.name;
    }
}

TEST(DoorStates, SecondRunAppendsAgain) {
    std::vector<std::string> lines{"  PORT[C3]   [00000001]"};
    AnnotateDoors(lines);
    AnnotateDoors(lines);
    EXPECT_EQ(lines[0], "  PORT[C3]   [00000001] ---A.AUF--- ---A.AUF---");
}

TEST(ShiftText, IndentsMatchingLines) {
    // The third line is a drive stamp. It contains PORT as part of PORTA1B2, so a search for PORT
    // moves it as well.
    const std::vector<std::string> ports{"  128   PORT[B2]   [10100000]", "  136   PORT[C3]   [00010010]",
                                         "\xFC" "berarbeitet von PORTA1B2 : "};
    struct Case {
        const char* name;
        const char* search;
        int blanks;
        std::vector<std::string> expected;
    } cases[] = {
        {"one match", "PORT[C3]", 4, {ports[0], "    " + ports[1], ports[2]}},
        {"substring match with case", "PORT", 1, {" " + ports[0], " " + ports[1], " " + ports[2]}},
        {"lower case matches nothing", "port", 4, ports},
        {"empty search text", "", 4, ports},
        {"zero blanks", "PORT", 0, ports},
        {"negative blanks", "PORT", -3, ports},
    };
    for (const Case& c : cases) {
        auto lines = ports;
        for (std::string& line : lines) ShiftLine(line, c.search, c.blanks);
        EXPECT_EQ(lines, c.expected) << c.name;
    }
}


}  // namespace
}  // namespace capdecode
