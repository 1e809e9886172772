/*
 * Pins the lookup rules of MemIniStore with texts held in memory or written to a temporary folder.
 * Each lookup passes a default, and getting that default back is how a test sees that nothing was
 * found. The last test also reads the warnings that loading a file leaves behind, a list shared
 * across calls, so it is emptied before each load.
 */
#include "env/ini_store.h"
#include "env/warnings.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace capdecode {
namespace {

TEST(MemIniStore, ReadsByTheToolsOwnRules) {
    // Order matters in this text: the repeated key and the second section of the same name come
    // after the first ones, so a reader that let the later entry win would fail.
    const MemIniStore store = MemIniStore::FromText(
        "orphan=before any section\r\n"
        "[files]\r\n"
        "DataDir=C:\\Daten\r\n"
        "; comment=ignored\r\n"
        "spaced =never found\r\n"
        "after= leading blank kept\r\n"
        "eq=a=b\r\n"
        "dup=first\r\n"
        "DUP=second\r\n"
        "empty=\r\n"
        "[Files]\r\n"
        "late=in a second section of the same name\r\n"
        " [indented]\r\n"
        "[open\r\n"
        "[umlaut\xC4]\r\n"
        "key=found by lower-case name\r\n");
    struct Case {
        const char* name;
        // The umlaut row asks with byte E4 for a section written with C4, lower and upper case of
        // one letter in Windows-1252; folding ASCII letters alone would miss it.
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"value as written", "files", "DataDir", "C:\\Daten"},
        {"section and key ignore case", "FILES", "datadir", "C:\\Daten"},
        {"blank before = is part of the key", "files", "spaced", "default"},
        {"blank after = is part of the value", "files", "after", " leading blank kept"},
        {"value runs past a second =", "files", "eq", "a=b"},
        {"first key of a name wins", "files", "dup", "first"},
        {"empty value is not missing", "files", "empty", ""},
        {"comment line is no key", "files", "; comment", "default"},
        {"lines before the first section are ignored", "", "orphan", "default"},
        {"second section of a name is never read", "files", "late", "default"},
        {"indented line belongs to the open section", "files", " [indented]", "default"},
        {"section line must end in ]", "open", "key", "default"},
        {"Windows-1252 letters ignore case", "umlaut\xE4", "KEY", "found by lower-case name"},
        {"missing section", "nothing", "DataDir", "default"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.ReadString(c.section, c.key, "default"), c.expected) << c.name;
    }
}

TEST(MemIniStore, EndsLinesAtCrLfCrOrLfAndInputAt1A) {
    // Each value names the line end in front of its line: x follows LF, y follows CR, z follows CR
    // LF. Byte 1A then cuts z off at "crlf" and hides w.
    const MemIniStore store = MemIniStore::FromText("[a]\nx=lf\ry=cr\r\nz=crlf\x1Aw=after end\n");
    EXPECT_EQ(store.ReadString("a", "x", "?"), "lf");
    EXPECT_EQ(store.ReadString("a", "y", "?"), "cr");
    EXPECT_EQ(store.ReadString("a", "z", "?"), "crlf");
    EXPECT_EQ(store.ReadString("a", "w", "?"), "?");
}

TEST(MemIniStore, SectionHasEntriesOnlyWithLines) {
    // Blank lines and comments do not count as entries, but a line without "=" does.
    const MemIniStore store = MemIniStore::FromText("[empty]\n\n;only a comment\n[full]\nnot a key line\n");
    EXPECT_FALSE(store.SectionHasEntries("empty"));
    EXPECT_TRUE(store.SectionHasEntries("FULL"));
    EXPECT_FALSE(store.SectionHasEntries("absent"));
}

TEST(MemIniStore, MissingFileFolderOrEmptyNameGivesEmptyStore) {
    test::TempDir dir;
    EXPECT_EQ(MemIniStore::FromFile(dir.File("absent.ini")).ReadString("a", "b", "d"), "d");
    EXPECT_EQ(MemIniStore::FromFile(dir.Path()).ReadString("a", "b", "d"), "d");
    EXPECT_EQ(MemIniStore::FromFile("").ReadString("a", "b", "d"), "d");
}

TEST(MemIniStore, FileSavedAsUtf8Warns) {
    struct Case {
        const char* name;
        // FC before "r" and C4 before DF are no UTF-8 pairs, while C3 BC is one. In the last row
        // C3 has no byte after it to check.
        std::string text;
        bool warned;
    } cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF[files]\nDataDir=/d\n", true},
        {"UTF-8 umlaut, no mark", "[files]\nDataDir=/d\n[t]\n1=T\xC3\xBCr zu\n", true},
        {"Windows-1252 umlauts", "[files]\nDataDir=/d\n[t]\n1=T\xFCr zu \xC4\xDF\n", false},
        {"ASCII only", "[files]\nDataDir=/d\n", false},
        {"a UTF-8 lead byte at the end", "[files]\nDataDir=/d\n1=\xC3", false},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        test::WriteBytes(dir.File("s.ini"), c.text);
        // Drops what earlier cases left, so the list taken after the load belongs to this case
        // alone.
        TakeWarnings();
        // The first section is found also behind a mark.
        EXPECT_EQ(MemIniStore::FromFile(dir.File("s.ini")).ReadString("files", "DataDir", ""), "/d") << c.name;
        const std::vector<std::string> warnings = TakeWarnings();
        EXPECT_EQ(warnings, c.warned ? std::vector<std::string>{"Warnung: " + dir.File("s.ini") +
                                                                " ist als UTF-8 gespeichert; Umlaute darin werden "
                                                                "falsch gelesen"}
                                     : std::vector<std::string>{})
            << c.name;
    }
}

}  // namespace
}  // namespace capdecode
