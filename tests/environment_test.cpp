/*
 * Checks how the program sets itself up: folding of paths, the search for switches, the choice of
 * the settings file, the folders and names read from it, and the two logs. A typical test writes
 * files into a temporary folder, makes that the working directory, calls InitEnvironment and reads
 * globals and getters, or the logs after CloseEnvironment. This state belongs to the process, as
 * do the working directory, HOME and XDG_CONFIG_HOME. So files and variables are set before the
 * start, and a further start follows a close or a reset.
 */
#include "env/date_time.h"
#include "env/environment.h"
#include "env/full_path.h"
#include "env/log_files.h"
#include "env/reports.h"
#include "env/warnings.h"
#include "tests/program_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace capdecode {
namespace {

using test::ReadBytes;
using test::ReadCrLfLines;
using test::ScopedWorkingDirectory;
using test::TempDir;
using test::WriteBytes;

using EnvironmentTest = test::ProgramTest;

// The folder goes before a relative name, then the parts are folded: /w/a/./b/../c loses the dot
// and the pair b/.. and becomes /w/a/c. Surplus .. parts stop at the root, and an empty name stays
// empty instead of turning into the folder.
TEST(FullPath, FoldsDotsAndSlashes) {
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    } cases[] = {
        {"/w", "a/./b/../c", "/w/a/c"},
        {"/w", "/abs//x/", "/abs/x"},
        {"/w", "../../..", "/"},
        {"/w", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FullPathFrom(c.folder, c.name), c.expected) << c.name;
}

// The link ly/sub leads to lx/deep, so a .. behind it means lx, not ly. Dropping the pair sub/..
// as mere text would name another file than the one the system opens.
TEST(FullPath, FoldsDotDotAfterALinkWhereItLeads) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.File("lx/deep/x"));
    std::filesystem::create_directory(dir.File("ly"));
    std::filesystem::create_directory_symlink("../lx/deep", dir.File("ly/sub"));
    // Once a link has been followed the result holds resolved paths, so links in the temporary
    // folder's own path must be resolved for the comparison too.
    const std::string real = std::filesystem::canonical(dir.Path()).string();
    EXPECT_EQ(FullPathFrom(dir.Path(), "ly/sub/../a.cap"), real + "/lx/a.cap") << "as the system opens it";
    // Here the .. follows x, a real folder inside the link's target. Removing that pair as text
    // leads to the same file, and the link stays in the name.
    EXPECT_EQ(FullPathFrom(dir.Path(), "ly/sub/x/../a.cap"), dir.File("ly/sub/a.cap")) << "no link before it";
    EXPECT_EQ(FullPathFrom(dir.Path(), "ly/fehlt/../a.cap"), dir.File("ly/a.cap"));
}

// By default a switch is found anywhere within an argument, but its value is cut at a fixed place:
// the fourth character of x/m=mid is the equals sign, which gives =mid. The first match counts, so
// the empty /m= at the end has no effect.
TEST_F(EnvironmentTest, FindSwitch) {
    CommandLine = {"/usr/bin/capdecode", "/I=upper", "x/m=mid", "/i=first", "/i=second", "/m="};
    EXPECT_EQ(FindSwitch("/i="), "first") << "case counts, the first of two wins";
    EXPECT_EQ(FindSwitch("/m="), "=mid") << "contained anywhere, value from position 4";
    EXPECT_EQ(FindSwitch("/x="), "");
    CommandLine = {"prog", "/i=" + std::string(300, 'a')};
    EXPECT_EQ(FindSwitch("/i=").size(), 300u) << "a long path is not cut";
    // From here on a switch must stand at the start of its argument: q/i=r/a.cap is passed over,
    // and x/m=mid no longer matches /m=.
    Environment.SwitchesIn = SwitchSearch::ArgumentStart;
    CommandLine = {"/usr/bin/capdecode-cli", "q/i=r/a.cap", "x/m=mid", "/i=own.ini"};
    EXPECT_EQ(FindSwitch("/i="), "own.ini") << "a path that holds a switch is no switch";
    EXPECT_EQ(FindSwitch("/m="), "");
}

// The placeholder is replaced once, in the folder as well as in the name. An empty folder still
// gives a rooted name, /rel, while an empty name stays empty.
TEST_F(EnvironmentTest, ExpandBaseAndMakeAbsolute) {
    BaseDir = "/L";
    EXPECT_EQ(ExpandBase("$(base)/Data/$(BASE)"), "/L/Data/$(BASE)") << "first only, any case";
    EXPECT_EQ(MakeAbsolute("/dir", "/abs/name"), "/abs/name");
    EXPECT_EQ(MakeAbsolute("/dir", "rel/name"), "/dir/rel/name");
    EXPECT_EQ(MakeAbsolute("", "rel"), "/rel");
    EXPECT_EQ(MakeAbsolute("/dir", ""), "");
    EXPECT_EQ(MakeAbsolute("$(BASE)", "x"), "/L/x");
}

// The base is expanded before the name is tested for a leading slash: base srv makes srv/err.ini,
// which is still relative, so /data goes in front. Unlike FullPathFrom, nothing is folded here: //
// and /./ stay.
TEST_F(EnvironmentTest, LeadingSlashMakesANameAbsolute) {
    struct Case {
        const char* name;
        const char* base;
        const char* fileName;
        const char* expected;
    } cases[] = {
        {"base ending in / leaves a // that keeps the name absolute", "/srv/qel/", "$(BASE)/err.ini", "/srv/qel//err.ini"},
        {"base without / at its end", "/srv/qel", "$(BASE)/err.ini", "/srv/qel/err.ini"},
        {"a /./ inside", "", "/srv/./err.ini", "/srv/./err.ini"},
        {"a relative name is joined to the folder", "/srv/qel", "err.ini", "/data/err.ini"},
        {"a relative name from the base", "srv", "$(BASE)/err.ini", "/data/srv/err.ini"},
        {"empty stays empty", "/srv", "", ""},
    };
    for (const Case& c : cases) {
        BaseDir = c.base;
        EXPECT_EQ(MakeAbsolute("/data", c.fileName), c.expected) << c.name;
    }
}

// Relative names have different anchors: sys is taken from the working directory, err.ini from
// DataDir, which gives data/err.ini. The decoder file does not go through DataDir, and its dec/../
// is folded away although no folder dec exists. The machine type is turned to capitals.
TEST_F(EnvironmentTest, DefaultSettingsFileInWorkingDirectory) {
    WriteBytes(dir_.File("capdecode.INI"),
               "[files]\nbase=" + dir_.Path() + "\nDataDir=$(BASE)/data\nSystemDir=sys\nFehler=err.ini\n"
               "decodefile=dec/../dec.ini\n[machine]\ntype=qel7\n");
    ScopedWorkingDirectory cwd(dir_.Path());
    InitEnvironment({"/opt/bin/capdecode"});
    EXPECT_TRUE(SettingsFileFound);
    EXPECT_EQ(SettingsFileName, dir_.File("capdecode.INI"));
    EXPECT_EQ(MachineType, "QEL7");
    EXPECT_EQ(GetDataDir(), dir_.File("data"));
    EXPECT_EQ(Directories.SystemDir, dir_.File("sys")) << "relative to the working directory";
    EXPECT_EQ(Directories.helpdir, "") << "a missing key leaves the folder empty";
    EXPECT_EQ(GetErrorFileName(), dir_.File("data/err.ini"));
    EXPECT_EQ(GetDecodeFileName(), dir_.File("dec.ini"));
    CloseEnvironment();
    EXPECT_EQ(GetDataDir(), "");
}

// Three runs share one process, each closed before the next. The missing /i= file ends the search
// although capdecode.INI lies in the working directory. The value of /m= is turned to capitals
// like the one from the settings; with neither, the machine is QEL.
TEST_F(EnvironmentTest, SwitchesChooseSettingsAndMachine) {
    WriteBytes(dir_.File("capdecode.INI"), "[files]\nDataDir=/default\n");
    WriteBytes(dir_.File("other.ini"), "[files]\nDataDir=/other\n");
    ScopedWorkingDirectory cwd(dir_.Path());

    InitEnvironment({"capdecode", "/i=other.ini", "/m=abc"});
    EXPECT_EQ(GetDataDir(), "/other");
    EXPECT_EQ(MachineType, "ABC");
    CloseEnvironment();

    InitEnvironment({"capdecode", "/i=missing.ini"});
    EXPECT_FALSE(SettingsFileFound) << "no fall-back to the default name";
    EXPECT_EQ(SettingsFileName, "");
    EXPECT_EQ(GetDataDir(), "");
    CloseEnvironment();

    InitEnvironment({"capdecode", "/I=other.ini"});
    EXPECT_EQ(GetDataDir(), "/default") << "/I= is no settings switch";
    EXPECT_EQ(MachineType, "QEL");
    CloseEnvironment();
}

TEST_F(EnvironmentTest, SettingsThatCannotBeReachedStopTheStartUp) {
    // Settings that may be there are not taken for missing: the run would go
    // on without them and say only that none was found.
    std::filesystem::create_symlink("loop.ini", dir_.File("loop.ini"));
    ScopedWorkingDirectory cwd(dir_.Path());
    try {
        InitEnvironment({"capdecode", "/i=loop.ini"});
        ADD_FAILURE() << "expected an I/O error";
    } catch (const std::system_error& e) {
        // The link points to itself, so opening it fails with ELOOP; a file that is simply not
        // there would count as missing and not throw.
        EXPECT_EQ(e.code().value(), ELOOP);
        EXPECT_NE(std::string(e.what()).find(dir_.File("loop.ini")), std::string::npos) << e.what();
    }
}

TEST(FullPath, RelativeNameWithoutAWorkingFolderIsAnError) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("gone"));
    // The folder is removed only after it was entered, which leaves the process in a working
    // directory without a path. An absolute name needs none, so the first call must still work.
    ScopedWorkingDirectory cwd(dir.File("gone"));
    std::filesystem::remove(dir.File("gone"));
    EXPECT_EQ(FullPath("/abs/x.cap"), "/abs/x.cap");
    // Taken against "/" it would write a log or listing into the root folder.
    try {
        FullPath("x.log");
        ADD_FAILURE() << "expected an I/O error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(std::string(e.what()), "Arbeitsordner: No such file or directory");
    }
}

// Without settings ReadIniString hands back the caller's default, the file names come back empty
// rather than as a bare folder, and no main log is opened.
TEST_F(EnvironmentTest, WithoutSettingsEveryReadGivesItsDefault) {
    ScopedWorkingDirectory cwd(dir_.Path());
    InitEnvironment({"capdecode"});
    EXPECT_FALSE(SettingsFileFound);
    EXPECT_EQ(ReadIniString("umcode", "string", "leer"), "leer");
    EXPECT_EQ(GetMachineType(), "QEL");
    EXPECT_EQ(GetDecodeFileName(), "");
    EXPECT_EQ(GetErrorFileName(), "");
    EXPECT_EQ(MainLog, nullptr);
}

// The default settings: working folder, then $XDG_CONFIG_HOME/capdecode (or
// ~/.config/capdecode), then the system folder; "/i=" only where it says.
class SettingsLookupTest : public EnvironmentTest {
protected:
    // Creates the four folders the search can visit and points the system folder into the
    // temporary one, so settings installed on the machine cannot decide a test.
    void SetUp() override {
        EnvironmentTest::SetUp();
        for (const char* folder : {"work", "xdg/capdecode", "home/.config/capdecode", "etc"}) {
            std::filesystem::create_directories(dir_.File(folder));
        }
        SystemSettingsFolder = dir_.File("etc");
    }
    // A settings file whose DataDir and log are relative names.
    void Place(const std::string& folder) {
        WriteBytes(dir_.File(folder + "/capdecode.INI"),
                   "[files]\nDataDir=daten\ndecodefile=dec.ini\n[logfiles]\nmainlogfile=main.log\nlogonfile=logon.log\n");
    }
    // A null value removes the variable, which differs from setting it empty. Both are set before
    // InitEnvironment, as the search for the settings depends on them.
    void Start(std::vector<std::string> args, const char* xdg, const char* home) {
        auto set = [](const char* name, const char* value) {
            if (value) {
                ::setenv(name, value, 1);
            } else {
                ::unsetenv(name);
            }
        };
        set("XDG_CONFIG_HOME", xdg);
        set("HOME", home);
        InitEnvironment(std::move(args));
    }
};

TEST_F(SettingsLookupTest, FirstFolderThatHoldsTheFileWins) {
    // The cases keep the pointer from c_str(), so this string must outlive them and stay
    // unchanged.
    const std::string xdg = dir_.File("xdg");
    const std::string home = dir_.File("home");
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct Case {
        const char* name;
        std::vector<std::string> placed;
        std::vector<std::string> args;
        const char* xdg;
        std::string expectedFolder;  // empty: none found
    } cases[] = {
        {"working folder first", {"work", "xdg/capdecode", "etc"}, {"capdecode"}, xdg.c_str(), "work"},
        {"then XDG_CONFIG_HOME", {"xdg/capdecode", "home/.config/capdecode", "etc"}, {"capdecode"}, xdg.c_str(),
         "xdg/capdecode"},
        {"without XDG_CONFIG_HOME ~/.config", {"home/.config/capdecode", "etc"}, {"capdecode"}, nullptr,
         "home/.config/capdecode"},
        {"a relative XDG_CONFIG_HOME is ignored", {"home/.config/capdecode"}, {"capdecode"}, "xdg",
         "home/.config/capdecode"},
        {"then the system folder", {"etc"}, {"capdecode"}, xdg.c_str(), "etc"},
        {"none", {}, {"capdecode"}, xdg.c_str(), ""},
        {"a missing /i= file does not fall back", {"xdg/capdecode", "etc"}, {"capdecode", "/i=gone.INI"}, xdg.c_str(),
         ""},
    };
    // Old settings files go first, so each case sees only those it places. The system folder is
    // named again after the reset, and the working directory is entered before Start because it is
    // the first place searched.
    for (const Case& c : cases) {
        for (const char* folder : {"work", "xdg/capdecode", "home/.config/capdecode", "etc"}) {
            std::filesystem::remove(dir_.File(std::string(folder) + "/capdecode.INI"));
        }
        for (const std::string& folder : c.placed) Place(folder);
        test::ResetProgramState();
        SystemSettingsFolder = dir_.File("etc");
        ScopedWorkingDirectory cwd(dir_.File("work"));
        Start(c.args, c.xdg, home.c_str());
        // A file that was found gives no warning; a search without result gives exactly one,
        // whether the default places or a /i= name failed.
        const std::vector<std::string> warnings = TakeWarnings();
        if (c.expectedFolder.empty()) {
            EXPECT_FALSE(SettingsFileFound) << c.name;
            EXPECT_EQ(warnings.size(), 1u) << c.name << ": no settings is said once";
        } else {
            const std::string folder = dir_.File(c.expectedFolder);
            EXPECT_EQ(SettingsFileName, folder + "/capdecode.INI") << c.name;
            EXPECT_TRUE(warnings.empty()) << c.name;
            // Names of a file found in a configuration folder are its own;
            // those of the working folder's file are the working folder's anyway.
            EXPECT_EQ(GetDataDir(), folder + "/daten") << c.name;
            EXPECT_EQ(GetDecodeFileName(), folder + "/dec.ini") << c.name;
            // Relative log names follow the settings file as well: found in etc, both logs are
            // created in etc although the working directory is work.
            EXPECT_TRUE(std::filesystem::exists(folder + "/main.log")) << c.name;
            EXPECT_TRUE(std::filesystem::exists(folder + "/logon.log")) << c.name;
        }
        CloseEnvironment();
    }
    ::setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(SettingsLookupTest, SettingsInAConfigurationFolderThatCannotBeReachedStopTheStartUp) {
    // Passed over, the system's settings would take their place unsaid.
    Place("etc");
    std::filesystem::create_symlink("capdecode.INI", dir_.File("xdg/capdecode/capdecode.INI"));
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ScopedWorkingDirectory cwd(dir_.File("work"));
    // The link named capdecode.INI points to itself, so the start must throw at this folder and
    // not reach the readable file in etc.
    try {
        Start({"capdecode"}, dir_.File("xdg").c_str(), dir_.File("home").c_str());
        ADD_FAILURE() << "expected an I/O error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ELOOP);
        EXPECT_NE(std::string(e.what()).find(dir_.File("xdg/capdecode/capdecode.INI")), std::string::npos) << e.what();
    }
    // A home folder that cannot be reached at all holds nothing to miss: the
    // search goes on.
    std::filesystem::create_directory_symlink("closed", dir_.File("closed"));
    test::ResetProgramState();
    SystemSettingsFolder = dir_.File("etc");
    // With XDG_CONFIG_HOME unset the search looks below closed/home/.config. This time the loop
    // lies in a folder above the settings file, not at the file itself, and that decides between
    // going on and stopping.
    Start({"capdecode"}, nullptr, dir_.File("closed/home").c_str());
    EXPECT_EQ(SettingsFileName, dir_.File("etc/capdecode.INI"));
    CloseEnvironment();
    ::setenv("HOME", savedHome.c_str(), 1);
}

// Character n of the text turns on bit n, and only if it is a 1: "x1 1" has ones at 1 and 3, which
// gives 2 + 8 = 10. Short texts are filled with zeros to 21 characters; longer ones are kept
// whole, but only the first 21 count. A lone question mark is stored as 21 zeros.
TEST(ReportSwitches, FromSettingsText) {
    struct Case {
        const char* name;
        std::string text;
        uint32_t switches;
        std::string switchText;
    } cases[] = {
        {"question mark", "?", 0, std::string(21, '0')},
        {"empty", "", 0, std::string(21, '0')},
        {"switch 0", "1", 1, "1" + std::string(20, '0')},
        {"switch 3", "0001", 1u << 3, "0001" + std::string(17, '0')},
        {"only 1 turns on", "x1 1", (1u << 1) | (1u << 3), "x1 1" + std::string(17, '0')},
        {"beyond 21 ignored", std::string(25, '1'), (1u << 21) - 1, std::string(25, '1')},
    };
    for (const Case& c : cases) {
        StartReports();
        SetReportSwitches(c.text);
        EXPECT_EQ(ReportConfig.Switches, c.switches) << c.name;
        EXPECT_EQ(ReportConfig.SwitchText, c.switchText) << c.name;
    }
    StartReports();
}

// Logs: a settings file naming both logs, reports given per case.
class LogFilesTest : public EnvironmentTest {
protected:
    // The reports text comes last and so lands in [Logfiles]. The working directory is entered
    // only for this method, while the tests close the environment later: the relative log names
    // must be resolved at the start, or the closing lines would go to another folder.
    void Start(const std::string& reports, std::vector<std::string> extraArgs = {}) {
        WriteBytes(dir_.File("capdecode.INI"), "[files]\nDataDir=" + dir_.File("data") + "\nSystemDir=" +
                                                   dir_.File("sys") + "\nlanguage=lang.ini\n"
                                                   "[Logfiles]\nmainlogfile=main.log\nlogonfile=logon.log\n" +
                                                   reports);
        std::vector<std::string> args{"/opt/capdecode"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        ScopedWorkingDirectory cwd(dir_.Path());
        InitEnvironment(args);
    }
};

// Switch 0 brings the long header and the trace lines. The old main log is replaced, not
// continued, while the log-on log is created with a first line and gets its entry at the close.
// Each argument in the parameter line is followed by a blank, hence the one at its end.
TEST_F(LogFilesTest, FullHeaderTraceLinesAndClosingLines) {
    WriteBytes(dir_.File("main.log"), "old content\r\n");
    Start("reports=1\n", {"/i=capdecode.INI", "two"});
    // Called for its trace line: without a Fehler key the name is empty, and so is the text behind
    // the second TestAbsolute.
    GetErrorFileName();
    CloseEnvironment();
    const std::string ini = dir_.File("capdecode.INI");
    EXPECT_EQ(ReadCrLfLines(dir_.File("main.log")),
              (std::vector<std::string>{
                  "- auf ** 15.12.2026 14:30:05",
                  "parameter= /i=capdecode.INI two ",
                  "inifile=" + ini,
                  "reports=1",
                  "",
                  "*** TestAbsolute: " + dir_.File("sys") + "/lang.ini",
                  "   IniFileName=" + ini,
                  "   ini_machine=QEL",
                  "       Helpdir=",
                  "       Dokudir=",
                  "      Debugdir=",
                  "      Filesdir=",
                  "   Expfilesdir=",
                  "     Bilderdir=",
                  "       Datadir=" + dir_.File("data"),
                  "     Systemdir=" + dir_.File("sys"),
                  "*** TestAbsolute: ",
                  "- zu  ** 15.12.2026 14:30:05",
              }));
    EXPECT_EQ(ReadCrLfLines(dir_.File("logon.log")),
              (std::vector<std::string>{"15.12.2026 14:30:05- logfile kreiiert", "15.12.2026 14:30:05 - zu  ** "}));
}

// The second run replaces main.log, so the two lines read are its own, written without a reports
// key. The log-on log keeps growing: one creation line and two closing entries make three.
TEST_F(LogFilesTest, ShortHeaderWithoutSwitchZeroAndLogOnAppends) {
    Start("reports=0001\n");
    EXPECT_TRUE(ReportSwitchOn(3));
    CloseEnvironment();
    Start("");
    CloseEnvironment();
    EXPECT_EQ(ReadCrLfLines(dir_.File("main.log")),
              (std::vector<std::string>{"- auf ** 15.12.2026 14:30:05 [no report]", "- zu  ** 15.12.2026 14:30:05"}));
    EXPECT_EQ(ReadCrLfLines(dir_.File("logon.log")).size(), 3u) << "created once, one entry per run";
}

TEST_F(LogFilesTest, LogOnEntryOfAnotherProgramWhileTheFirstRunsIsKept) {
    Start("");  // creates the log-on log
    {
        // Another writer appends while this run is still open. The closing entry must land behind
        // this line, so it has to go to the end the file has at the close, not to a place
        // remembered from the start.
        std::ofstream other(dir_.File("logon.log"), std::ios::binary | std::ios::app);
        other << "15.12.2026 14:30:05 - zu  ** anderes Programm\r\n";
    }
    CloseEnvironment();
    EXPECT_EQ(ReadCrLfLines(dir_.File("logon.log")),
              (std::vector<std::string>{"15.12.2026 14:30:05- logfile kreiiert",
                                        "15.12.2026 14:30:05 - zu  ** anderes Programm",
                                        "15.12.2026 14:30:05 - zu  ** "}));
}

TEST_F(LogFilesTest, MidnightLeavesTheTimeOut) {
    // The clock is set before Start because the header line is written there. A time of 00:00:00
    // is left out, so the header holds only the date.
    SetClock([] {
        std::tm when = test::FixedTime();
        when.tm_hour = when.tm_min = when.tm_sec = 0;
        return when;
    });
    Start("");
    CloseEnvironment();
    EXPECT_EQ(ReadCrLfLines(dir_.File("main.log")).front(), "- auf ** 15.12.2026 [no report]");
}

TEST_F(LogFilesTest, UnwritableLogStopsTheStartUp) {
    WriteBytes(dir_.File("capdecode.INI"), "[logfiles]\nmainlogfile=" + dir_.File("no/such/dir/main.log") + "\n");
    ScopedWorkingDirectory cwd(dir_.Path());
    try {
        InitEnvironment({"capdecode"});
        ADD_FAILURE() << "expected an I/O error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
        EXPECT_NE(std::string(e.what()).find("main.log"), std::string::npos);
    }
}

// What counts is the file meant, not the spelling: ./logs.txt is the same as logs.txt, and
// verweis.log is refused because the link leads to a capture. The name aufzug.CAP is refused for
// its ending, for either log.
TEST_F(LogFilesTest, LogOnTheProgramsOwnFileOrOnACaptureIsRefused) {
    // The main log is deleted at every start, the log-on log written into.
    struct Case {
        const char* logfiles;
        const char* kept;
        const char* what;
    } cases[] = {
        {"mainlogfile=capdecode.INI\n", "capdecode.INI", "ist zugleich die Einstellungsdatei"},
        {"mainlogfile=logs.txt\nlogonfile=./logs.txt\n", "logs.txt", "ist zugleich das Anmeldeprotokoll (logonfile)"},
        {"mainlogfile=dec.ini\n", "dec.ini", "ist zugleich die Decoderdatei"},
        {"mainlogfile=aufzug.CAP\n", "aufzug.CAP", "hat den Namen einer Capture-Datei"},
        {"logonfile=aufzug.CAP\n", "aufzug.CAP", "hat den Namen einer Capture-Datei"},
        {"mainlogfile=verweis.log\n", "aufzug.CAP", "führt zu der Capture-Datei"},
        {"logonfile=capdecode.INI\n", "capdecode.INI", "ist zugleich die Einstellungsdatei"},
    };
    ScopedWorkingDirectory cwd(dir_.Path());
    for (const Case& c : cases) {
        const std::string settings = std::string("[files]\ndecodefile=dec.ini\n[logfiles]\n") + c.logfiles;
        WriteBytes(dir_.File("capdecode.INI"), settings);
        WriteBytes(dir_.File("logs.txt"), "history\r\n");
        WriteBytes(dir_.File("dec.ini"), "[RD]\n");
        WriteBytes(dir_.File("aufzug.CAP"), "01,02,03,04\r\n");
        std::filesystem::remove(dir_.File("verweis.log"));
        std::filesystem::create_symlink("aufzug.CAP", dir_.File("verweis.log"));
        // Read after the files are written anew and before the start. The refusal must come before
        // the main log is deleted, or this file would be lost.
        const std::string before = ReadBytes(dir_.File(c.kept));
        try {
            InitEnvironment({"capdecode"});
            ADD_FAILURE() << c.logfiles << ": started";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
        // The start threw, so no CloseEnvironment follows; the reset makes way for the next case.
        ResetEnvironment();
        EXPECT_EQ(ReadBytes(dir_.File(c.kept)), before) << c.logfiles;
    }
    EXPECT_EQ(ReadBytes(dir_.File("logs.txt")), "history\r\n");

    // A link that leads nowhere yet would create the log-on log: the two logs would be one file.
    std::filesystem::create_symlink("new.log", dir_.File("main.log"));
    // The two names differ and their target does not exist, so the clash shows only when main.log
    // is followed to new.log.
    WriteBytes(dir_.File("capdecode.INI"), "[logfiles]\nmainlogfile=main.log\nlogonfile=new.log\n");
    EXPECT_THROW(InitEnvironment({"capdecode"}), std::runtime_error);
    ResetEnvironment();
    EXPECT_FALSE(std::filesystem::exists(dir_.File("new.log")));

    // A device is written into, never deleted: both logs may be one, also
    // through a link, and the link stays.
    std::filesystem::create_symlink("/dev/null", dir_.File("nichts.log"));
    for (const char* logfiles : {"mainlogfile=/dev/null\nlogonfile=/dev/null\n", "mainlogfile=nichts.log\nlogonfile=/dev/null\n",
                                 "mainlogfile=/dev/null\nlogonfile=nichts.log\n"}) {
        WriteBytes(dir_.File("capdecode.INI"), std::string("[logfiles]\n") + logfiles);
        EXPECT_NO_THROW(InitEnvironment({"capdecode"})) << logfiles;
        CloseEnvironment();
        // An ordinary main log is deleted at the start; doing that to this link would remove it or
        // leave a plain file in its place.
        EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("nichts.log"))) << logfiles;
    }
}

// Without a usable working directory the default search goes on to XDG_CONFIG_HOME. A relative /i=
// name has nothing else to be resolved against, so that start throws.
TEST_F(EnvironmentTest, GoneWorkingFolderStillFindsTheConfiguredSettings) {
    std::filesystem::create_directories(dir_.File("xdg/capdecode"));
    WriteBytes(dir_.File("xdg/capdecode/capdecode.INI"), "[files]\nDataDir=daten\n");
    std::filesystem::create_directory(dir_.File("gone"));
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. Afterwards oldXdg is
    // only tested for null, to choose between restoring the variable and removing it.
    const std::string keptXdg = oldXdg ? oldXdg : "";
    ::setenv("XDG_CONFIG_HOME", dir_.File("xdg").c_str(), 1);
    {
        ScopedWorkingDirectory cwd(dir_.File("gone"));
        std::filesystem::remove(dir_.File("gone"));
        InitEnvironment({"capdecode"});
        EXPECT_EQ(GetDataDir(), dir_.File("xdg/capdecode/daten"));
        CloseEnvironment();
        EXPECT_THROW(InitEnvironment({"capdecode", "/i=own.ini"}), std::system_error) << "a relative name given";
        ResetEnvironment();
    }
    if (oldXdg) {
        ::setenv("XDG_CONFIG_HOME", keptXdg.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
}  // namespace capdecode
