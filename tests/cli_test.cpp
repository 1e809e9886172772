// capdecode-cli end to end: the real binary on copies of the example files,
// listings checked byte for byte against the expected bodies in tests/data.

#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace capdecode {
namespace {

using testing::ReadBytes;
using testing::ReadCrLfLines;
using testing::TempDir;

struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs capdecode-cli with args in folder, in the C locale.
RunResult RunCli(const std::string& folder, const std::string& args) {
    TempDir io;
    const std::string command = "cd " + Quoted(folder) + " && LC_ALL=C " + Quoted(CAPDECODE_CLI_PATH) + " " + args +
                                " >" + Quoted(io.File("out")) + " 2>" + Quoted(io.File("err"));
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(io.File("out")), ReadBytes(io.File("err"))};
}

// The body of a listing from line skip on, as bytes with CR LF line ends.
std::string BodyFrom(const std::string& listing, size_t skip) {
    std::string body;
    const auto lines = ReadCrLfLines(listing);
    for (size_t i = skip; i < lines.size(); ++i) body += lines[i] + "\r\n";
    return body;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(CAPDECODE_EXAMPLES_DIR, dir_.Path(), std::filesystem::copy_options::recursive);
        // Leave out what earlier runs on the examples wrote there.
        std::vector<std::filesystem::path> leftovers;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.Path())) {
            const auto ext = entry.path().extension();
            if (ext == ".TXT" || ext == ".LST" || ext == ".log") leftovers.push_back(entry.path());
        }
        for (const auto& path : leftovers) std::filesystem::remove(path);
    }
    std::string Expected(const std::string& name) { return ReadBytes(std::string(CAPDECODE_TEST_DATA_DIR) + "/" + name); }

    TempDir dir_;
};

TEST_F(CliTest, DecodesTheExamplesLikeTheExpectedListings) {
    const RunResult run = RunCli(dir_.Path(), "daten/COR55-0.CAP daten/gestoert.cap daten/tuerstoerung.cap");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, dir_.File("daten/COR55-0.TXT") + "\n" + dir_.File("daten/gestoert.TXT") + "\n" +
                           dir_.File("daten/tuerstoerung.TXT") + "\n");
    for (const char* name : {"COR55-0", "gestoert", "tuerstoerung"}) {
        EXPECT_EQ(BodyFrom(dir_.File("daten/") + name + ".TXT", 9), Expected(std::string(name) + ".expected")) << name;
    }
    const auto header = ReadCrLfLines(dir_.File("daten/COR55-0.TXT"));
    EXPECT_EQ(header[1], std::string(CAPDECODE_CLI_PATH) + " daten/COR55-0.CAP");
    EXPECT_EQ(header[2], "Decoder          : " + dir_.File("corvan55-decoder.ini"));
    EXPECT_EQ(header[3], "Fehler           :  " + dir_.File("daten/fehlertexte.ini"));
    EXPECT_EQ(header[6], "Input File       : " + dir_.File("daten/COR55-0.CAP"));
    EXPECT_EQ(header[7], "List-File erzeugt: " + dir_.File("daten/COR55-0.TXT"));

    const auto logOn = ReadCrLfLines(dir_.File("log/anmeldung.log"));
    ASSERT_EQ(logOn.size(), 2u);
    EXPECT_NE(logOn[1].find(" - zu  ** "), std::string::npos) << "the batch run is visible in the log-on log";
}

TEST_F(CliTest, DriveAndDoorAnnotation) {
    const RunResult run = RunCli(dir_.Path(), "--drive --doors daten/COR55-0.CAP");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = ReadCrLfLines(dir_.File("daten/COR55-0.TXT"));
    EXPECT_EQ(lines[0], std::string(66, '-'));
    EXPECT_EQ(lines[2], "Antrieb: i=INRU 2=V2 1=V1 0=V0 s=Stern d=Dreieck F=Auf B=Ab k=K1 K=Kurve u=Umgehung");
    EXPECT_EQ(BodyFrom(dir_.File("daten/COR55-0.TXT"), 13), Expected("COR55-0-drive-doors.expected"));

    // Each file starts from an empty drive state, whatever was decoded before.
    ASSERT_EQ(RunCli(dir_.Path(), "--drive --doors daten/tuerstoerung.cap daten/COR55-0.CAP").exitCode, 0);
    EXPECT_EQ(BodyFrom(dir_.File("daten/COR55-0.TXT"), 13), Expected("COR55-0-drive-doors.expected"));
}

TEST_F(CliTest, TypeFilter) {
    ASSERT_EQ(RunCli(dir_.Path(), "--types=PORTS daten/gestoert.cap").exitCode, 0);
    EXPECT_EQ(BodyFrom(dir_.File("daten/gestoert.TXT"), 9),
              "; Capture mit besch\xE4" "digten Zeilen (\xDC" "bertragungsfehler)\r\n-- 0:13:58\r\n??fe,10,0e,00\r\n"
              "??01,02,03,4G\r\n??01,02,03   \r\n--abc        \r\n    8   PORT[05]   [00000000]\r\n--36:24:30\r\n");
}

TEST_F(CliTest, FailedFileIsReportedAndTheBatchGoesOn) {
    const RunResult run = RunCli(dir_.Path(), "daten/absent.cap daten/gestoert.cap");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "capdecode-cli: " + dir_.File("daten/absent.cap") + ": No such file or directory\n");
    EXPECT_EQ(run.out, dir_.File("daten/gestoert.TXT") + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.File("daten/absent.TXT")));
}

TEST_F(CliTest, UsageErrorsExitWithTwo) {
    for (const char* args : {"", "--bogus daten/gestoert.cap", "--types=20 daten/gestoert.cap"}) {
        const RunResult run = RunCli(dir_.Path(), args);
        EXPECT_EQ(run.exitCode, 2) << args;
        EXPECT_NE(run.err.find("Aufruf: capdecode-cli"), std::string::npos) << args;
    }
    const RunResult help = RunCli(dir_.Path(), "--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--drive"), std::string::npos);
}

TEST_F(CliTest, FullDiskFailsTheRunAndKeepsTheCapture) {
    TempDir bare;  // no settings, so no logs that the limit could stop first
    std::string capture;
    for (int i = 0; i < 20000; ++i) capture += i % 2 ? "06,B2,12,05\r\n" : "06,A1,12,05\r\n";
    testing::WriteBytes(bare.File("big.cap"), capture);
    // A file-size limit stands in for a full disk; the signal it raises is ignored
    // so that the write fails with its error instead.
    const RunResult run = RunCli(bare.Path(), "big.cap");
    ASSERT_EQ(run.exitCode, 0);
    const std::string command = "cd " + Quoted(bare.Path()) + " && (trap '' XFSZ; ulimit -f 16; LC_ALL=C " +
                                Quoted(CAPDECODE_CLI_PATH) + " big.cap) 2>" + Quoted(bare.File("err")) + " >/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_EQ(ReadBytes(bare.File("err")), "capdecode-cli: " + bare.File("big.TXT") + ": File too large\n");
    EXPECT_EQ(ReadBytes(bare.File("big.cap")), capture);
}

TEST_F(CliTest, UnwritableLogStopsTheStartUp) {
    testing::WriteBytes(dir_.File("bad.INI"), "[logfiles]\nmainlogfile=no/such/folder/main.log\n");
    const RunResult run = RunCli(dir_.Path(), "/i=bad.INI daten/gestoert.cap");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "capdecode-cli: " + dir_.File("no/such/folder/main.log") + ": No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.File("daten/gestoert.TXT")));
}

// Lines of bytes written with CR LF line ends.
std::vector<std::string> CrLfLines(const std::string& bytes) {
    TempDir dir;
    testing::WriteBytes(dir.File("lines"), bytes);
    return ReadCrLfLines(dir.File("lines"));
}

// A listing's bytes with its time line (header line 6) left out: the only
// line that may differ between two runs.
std::string WithoutTimeLine(const std::string& listing) {
    auto lines = ReadCrLfLines(listing);
    if (lines.size() > 5) lines.erase(lines.begin() + 5);
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

TEST_F(CliTest, StandardStreamsAndOutputFolder) {
    std::filesystem::create_directory(dir_.File("aus"));
    struct Case {
        const char* args;
        std::string out;          // the whole standard output; empty: it is the listing
        std::string listing;      // the listing file checked, empty for standard output
        std::string inputLine;    // header lines 7 and 8
        std::string listingLine;
        const char* expected;     // the body
    } cases[] = {
        {"--version", std::string("capdecode-cli ") + CAPDECODE_VERSION + "\n", "", "", "", nullptr},
        {"--stdout daten/gestoert.cap", "", "", dir_.File("daten/gestoert.cap"), "-", "gestoert.expected"},
        {"--stdout - <daten/gestoert.cap", "", "", "-", "-", "gestoert.expected"},
        {"--jobs=2 --out-dir aus daten/gestoert.cap - <daten/tuerstoerung.cap",
         dir_.File("aus/gestoert.TXT") + "\n" + dir_.File("aus/stdin.TXT") + "\n", dir_.File("aus/stdin.TXT"), "-",
         dir_.File("aus/stdin.TXT"), "tuerstoerung.expected"},
        {"--out-dir ./aus/ daten/COR55-0.CAP", dir_.File("aus/COR55-0.TXT") + "\n", dir_.File("aus/COR55-0.TXT"),
         dir_.File("daten/COR55-0.CAP"), dir_.File("aus/COR55-0.TXT"), "COR55-0.expected"},
    };
    for (const Case& c : cases) {
        const RunResult run = RunCli(dir_.Path(), c.args);
        EXPECT_EQ(run.exitCode, 0) << c.args << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.args;
        if (!c.out.empty()) {
            EXPECT_EQ(run.out, c.out) << c.args;
        }
        if (c.expected == nullptr) continue;
        const auto lines = c.listing.empty() ? CrLfLines(run.out) : ReadCrLfLines(c.listing);
        ASSERT_GT(lines.size(), 9u) << c.args;
        EXPECT_EQ(lines[6], "Input File       : " + c.inputLine) << c.args;
        EXPECT_EQ(lines[7], "List-File erzeugt: " + c.listingLine) << c.args;
        std::string body;
        for (size_t i = 9; i < lines.size(); ++i) body += lines[i] + "\r\n";
        EXPECT_EQ(body, Expected(c.expected)) << c.args;
    }
    // Nothing was written beside the captures.
    for (const char* name : {"gestoert", "tuerstoerung", "COR55-0"}) {
        EXPECT_FALSE(std::filesystem::exists(dir_.File("daten/") + name + ".TXT")) << name;
    }
}

TEST_F(CliTest, UsageErrorsAndListingClashesDecodeNothing) {
    std::filesystem::create_directory(dir_.File("aus"));
    std::filesystem::create_directory(dir_.File("kopie"));
    std::filesystem::copy_file(dir_.File("daten/gestoert.cap"), dir_.File("kopie/gestoert.cap"));
    std::filesystem::create_directory_symlink(dir_.File("daten"), dir_.File("link"));
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"daten/tuerstoerung.cap -", "braucht --stdout oder --out-dir"},
        {"--stdout --out-dir aus daten/gestoert.cap", "schließen einander aus"},
        {"--jobs 0 daten/gestoert.cap", "--jobs"},
        {"--out-dir aus daten/tuerstoerung.cap daten/gestoert.cap kopie/gestoert.cap",
         "dieselbe Liste " /* same name from two folders */},
        {"daten/tuerstoerung.cap daten/gestoert.cap ./daten/../daten/gestoert.cap", "dieselbe Liste "},
        {"daten/tuerstoerung.cap daten/gestoert.cap link/gestoert.cap", "dieselbe Liste "},
    };
    for (const Case& c : cases) {
        const RunResult run = RunCli(dir_.Path(), c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.args;
        EXPECT_FALSE(std::filesystem::exists(dir_.File("daten/tuerstoerung.TXT"))) << c.args;
        EXPECT_TRUE(std::filesystem::is_empty(dir_.File("aus"))) << c.args;
    }
}

TEST_F(CliTest, ReaderThatGoesAwayEndsTheRunQuietly) {
    std::string capture;
    for (int i = 0; i < 20000; ++i) capture += i % 2 ? "06,B2,12,05\r\n" : "06,A1,12,05\r\n";
    testing::WriteBytes(dir_.File("big.cap"), capture);  // a listing far larger than a pipe holds
    const std::string command = "cd " + Quoted(dir_.Path()) + " && (LC_ALL=C " + Quoted(CAPDECODE_CLI_PATH) +
                                " --stdout big.cap daten/gestoert.cap 2>err; echo $? >rc) | head -c 100 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadBytes(dir_.File("rc")), "0\n");
    EXPECT_EQ(ReadBytes(dir_.File("err")), "");
    const auto logOn = ReadCrLfLines(dir_.File("log/anmeldung.log"));
    ASSERT_EQ(logOn.size(), 2u);
    EXPECT_NE(logOn[1].find(" - zu  ** "), std::string::npos) << "the logs are closed";
}

// Eight captures, copies of the examples, with one that does not exist in the middle.
std::vector<std::string> JobCaptures(const TempDir& dir) {
    std::vector<std::string> names;
    const char* sources[] = {"COR55-0.CAP", "gestoert.cap", "tuerstoerung.cap"};
    for (int i = 0; i < 8; ++i) {
        const std::string name = "daten/k" + std::to_string(i) + (i % 3 == 0 ? ".CAP" : ".cap");
        std::filesystem::copy_file(dir.File(std::string("daten/") + sources[i % 3]), dir.File(name));
        names.push_back(name);
        if (i == 2) names.push_back("daten/absent.cap");
    }
    return names;
}

TEST_F(CliTest, JobsReportInArgumentOrderWithTheSameExitStatus) {
    const auto captures = JobCaptures(dir_);
    std::string args = "--jobs 3 --drive --doors";
    std::string expectedOut;
    for (const std::string& capture : captures) {
        args += " " + capture;
        if (capture != "daten/absent.cap") expectedOut += dir_.File(capture.substr(0, capture.size() - 3) + "TXT") + "\n";
    }
    const RunResult run = RunCli(dir_.Path(), args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, expectedOut);
    EXPECT_EQ(run.err, "capdecode-cli: " + dir_.File("daten/absent.cap") + ": No such file or directory\n");
    // Each worker starts from an empty drive state, as each file of a sequential run does.
    for (const char* name : {"daten/k0.TXT", "daten/k3.TXT", "daten/k6.TXT"}) {
        EXPECT_EQ(BodyFrom(dir_.File(name), 13), Expected("COR55-0-drive-doors.expected")) << name;
    }
    const auto logOn = ReadCrLfLines(dir_.File("log/anmeldung.log"));
    EXPECT_EQ(logOn.size(), 2u) << "one entry for the whole run";
}

TEST_F(CliTest, ListingsAreTheSameWithAndWithoutJobs) {
    auto captures = JobCaptures(dir_);
    std::erase(captures, "daten/absent.cap");
    std::string names;
    for (const std::string& capture : captures) names += " " + capture;
    ASSERT_EQ(RunCli(dir_.Path(), "--jobs 1 --types=0-15" + names).exitCode, 0);
    std::vector<std::string> sequential;
    for (const std::string& capture : captures) {
        sequential.push_back(WithoutTimeLine(dir_.File(capture.substr(0, capture.size() - 3) + "TXT")));
    }
    ASSERT_EQ(RunCli(dir_.Path(), "--jobs 4 --types=0-15" + names).exitCode, 0);
    for (size_t i = 0; i < captures.size(); ++i) {
        EXPECT_EQ(WithoutTimeLine(dir_.File(captures[i].substr(0, captures[i].size() - 3) + "TXT")), sequential[i])
            << captures[i];
    }
}

}  // namespace
}  // namespace capdecode
