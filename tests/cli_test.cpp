// capdecode-cli end to end: the real binary on copies of the example files,
// listings checked byte for byte against the expected bodies in tests/data.

#include "app/condition.h"
#include "app/program_version.h"
#include "app/view_text.h"
#include "tests/test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace capdecode {
namespace {

using test::ReadBytes;
using test::ReadCrLfLines;
using test::TempDir;

// The outcome of one run. exitCode is -1 where no normal exit was reported, a value that no real
// exit status has, so it cannot pass for one.
struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};

// Makes text one word for the shell by single quotes. A quote inside ends the string, adds an
// escaped quote and starts a new string: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs capdecode-cli with args in folder, in the C locale, away from the
// user's settings; env adds variables. asUser drops root's right to read any
// file (as user nobody), so that unreadable files are unreadable.
RunResult RunCli(const std::string& folder, const std::string& args, const std::string& env = "",
                 bool asUser = false) {
    // The captured output lies in a folder of its own, so that a test which lists the run's folder
    // finds nothing from here in it.
    TempDir io;
    // Needed just for root, whom file modes do not stop. For other users, a file of mode 0 is
    // unreadable anyway.
    const std::string user = asUser && ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    std::string program = CAPDECODE_CLI_PATH;
    if (!user.empty()) {
        // The build folder may lie where that user cannot go (a clone in /root).
        program = folder + "/capdecode-cli";
        std::filesystem::copy_file(CAPDECODE_CLI_PATH, program, std::filesystem::copy_options::overwrite_existing);
        // The substituted user owns nothing here, so it needs the read and execute rights given to
        // others.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                  std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
    }
    // env stands after the fixed assignments, so an XDG_CONFIG_HOME in it replaces the one set
    // here. It may also hold a wrapper command: with bash -c '...; exec "$0" "$@"' the program
    // becomes $0 and args become $@, so limits set by that shell apply to the program. args is not
    // quoted, so that a test can put several words or a redirection in it.
    const std::string command = "cd " + Quoted(folder) + " && LC_ALL=C XDG_CONFIG_HOME=/nonexistent/capdecode-tests " +
                                env + " " + user + Quoted(program) + " " + args + " >" +
                                Quoted(io.File("out")) + " 2>" + Quoted(io.File("err"));
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(io.File("out")), ReadBytes(io.File("err"))};
}

// Starts capdecode-cli in folder as the leader of a process group of its
// own, as a terminal's foreground job is, with its output into files there.
pid_t StartCliInItsOwnGroup(const std::string& folder, const std::vector<std::string>& args) {
    // The parent returns at once with the child's number, or -1 when fork failed. The child has to
    // end in execve or _exit: a return from here would run the rest of the tests a second time in
    // the copy.
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    std::vector<char*> argv{const_cast<char*>(CAPDECODE_CLI_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // execve hands over these two variables and nothing else, so the environment the tests were
    // started in does not reach the program.
    char* env[] = {const_cast<char*>("LC_ALL=C"), const_cast<char*>("XDG_CONFIG_HOME=/nonexistent/capdecode-tests"),
                   nullptr};
    const int out = ::open((folder + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((folder + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child makes itself a group leader before execve, so by the time the program runs, a
    // signal to -pid reaches it and its workers but not the test process. Any failure ends with
    // 127, the status shells use for a command that cannot be run.
    if (::setpgid(0, 0) != 0 || ::chdir(folder.c_str()) != 0 || out < 0 || err < 0 ||
        ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
        ::_exit(127);
    }
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::execve(CAPDECODE_CLI_PATH, argv.data(), env);
    ::_exit(127);
}

// Opens a FIFO once its reader has opened it, or gives -1 after ten seconds.
int OpenFifoWhenRead(const std::string& fifo) {
    // A non-blocking open for writing fails at once while the FIFO has no reader, hence up to 1000
    // tries, 10 ms apart. A descriptor therefore proves that the program has opened its capture,
    // which the callers use as the sign that the capture is begun. The flag is then cleared, so
    // that later writes wait as usual.
    for (int i = 0; i < 1000; ++i) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, 0);
            return fd;
        }
        ::usleep(10000);
    }
    return -1;
}

// The body of a listing from line skip on, as bytes with CR LF line ends.
std::string BodyFrom(const std::string& listing, size_t skip) {
    std::string body;
    // skip is 9 for a plain listing and 13 for one with the four stamp lines of --drive. A listing
    // shorter than skip gives an empty body, which then differs from the expected one.
    const auto lines = ReadCrLfLines(listing);
    for (size_t i = skip; i < lines.size(); ++i) body += lines[i] + "\r\n";
    return body;
}

// The bytes of a listing's nine header lines.
size_t HeaderBytes(const std::string& listing) {
    // Reads just the first 64 KiB, because the caller's listing holds a line of 200 MiB. The nine
    // line ends must lie within that part.
    std::ifstream in(listing, std::ios::binary);
    std::string top(1 << 16, '\0');
    in.read(top.data(), static_cast<std::streamsize>(top.size()));
    size_t bytes = 0;
    // Each step finds the next CR LF and goes past its two bytes, so after nine steps bytes is the
    // offset of the first body line.
    for (int line = 0; line < 9; ++line) bytes = top.find("\r\n", bytes) + 2;
    return bytes;
}

// Gives each test its own copy of the example folder, with settings, captures and texts, so that a
// test may overwrite, lock or replace any file in it. The logs and listings found there afterwards
// come from the test's own runs, which is what lets tests count log lines.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(CAPDECODE_EXAMPLES_DIR, dir_.Path(), std::filesystem::copy_options::recursive);
        // Leave out what earlier runs on the examples wrote there.
        std::vector<std::filesystem::path> leftovers;
        // The paths are gathered first and removed after the walk, since removing entries while
        // the iterator is under way leaves open what it still visits.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.Path())) {
            const auto ext = entry.path().extension();
            if (ext == ".TXT" || ext == ".LST" || ext == ".log" || ext == ".jsonl" || ext == ".csv") {
                leftovers.push_back(entry.path());
            }
        }
        for (const auto& path : leftovers) std::filesystem::remove(path);
    }
    // The expected files hold listing bodies without a header, because the header names folders
    // that change with each run.
    std::string Expected(const std::string& name) { return ReadBytes(std::string(CAPDECODE_TEST_DATA_DIR) + "/" + name); }

    TempDir dir_;
};

TEST_F(CliTest, DecodesTheExamplesLikeTheExpectedListings) {
    const RunResult run = RunCli(dir_.Path(), "daten/COR55-0.CAP daten/gestoert.cap daten/tuerstoerung.cap");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Standard output gets the full path of each listing, one a line, in the order of the
    // arguments, even though the arguments were relative.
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
    // SetUp removed the old logs, so both lines belong to this run, the second being its closing
    // line.
    ASSERT_EQ(logOn.size(), 2u);
    EXPECT_NE(logOn[1].find(" - zu  ** "), std::string::npos) << "the batch run is visible in the log-on log";
}

TEST_F(CliTest, DriveAndDoorAnnotation) {
    const RunResult run = RunCli(dir_.Path(), "--drive --doors daten/COR55-0.CAP");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = ReadCrLfLines(dir_.File("daten/COR55-0.TXT"));
    EXPECT_EQ(lines[0], std::string(66, '-'));
    EXPECT_EQ(lines[2], "Antrieb: i=INRU 2=V2 1=V1 0=V0 s=Stern d=Dreieck F=Auf B=Ab k=K1 K=Kurve u=Umgehung");
    // 13 header lines are skipped here: the usual nine after the four of the drive stamp, whose
    // third line is the legend checked above.
    EXPECT_EQ(BodyFrom(dir_.File("daten/COR55-0.TXT"), 13), Expected("COR55-0-drive-doors.expected"));

    // Each file starts from an empty drive state, whatever was decoded before.
    ASSERT_EQ(RunCli(dir_.Path(), "--drive --doors daten/tuerstoerung.cap daten/COR55-0.CAP").exitCode, 0);
    EXPECT_EQ(BodyFrom(dir_.File("daten/COR55-0.TXT"), 13), Expected("COR55-0-drive-doors.expected"));
}

TEST_F(CliTest, TypeFilter) {
    ASSERT_EQ(RunCli(dir_.Path(), "--types=PORTS daten/gestoert.cap").exitCode, 0);
    // The filter acts on decoded events alone: the comment, the time lines and the malformed lines
    // all stay, and of the events only the port line is left. The literals are split after \xE4
    // and \xDC because the d and b that follow are hex digits and would be read into the escape.
    EXPECT_EQ(BodyFrom(dir_.File("daten/gestoert.TXT"), 9),
              "; Capture mit besch\xE4" "digten Zeilen (\xDC" "bertragungsfehler)\r\n-- 0:13:58\r\n??fe,10,0e,00\r\n"
              "??01,02,03,4G\r\n??01,02,03   \r\n--abc        \r\n    8   PORT[05]   [00000000]\r\n--36:24:30\r\n");
}

TEST_F(CliTest, FailedFileIsReportedAndTheBatchGoesOn) {
    const RunResult run = RunCli(dir_.Path(), "daten/absent.cap daten/gestoert.cap");
    // One failed capture sets the status of the whole run to 1, although the capture after it is
    // decoded and its listing named.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "capdecode-cli: " + dir_.File("daten/absent.cap") + ": No such file or directory\n");
    EXPECT_EQ(run.out, dir_.File("daten/gestoert.TXT") + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.File("daten/absent.TXT")));
}

// Positions in the warning count from 1: the first line has 11 characters and CR LF, 13 bytes, so
// the mark behind it is byte 14. The block of 70000 puts the mark beyond the first 64 KiB. Line
// ends or further marks after the first one are no lost content and give no warning.
TEST_F(CliTest, AnEndMarkWithBytesAfterItIsNamed) {
    const std::string block(70000, ';');
    const struct {
        std::string capture;
        std::string warning;  // empty: none
    } cases[] = {
        {"06,B2,12,05\r\n\x1A" "06,A1,12,05\r\n", "0x1A bei Byte 14"},
        {block + "\x1A" "x", "0x1A bei Byte 70001"},
        {"06,B2,12,05\r\n\x1A\r\n\x1A\n", ""},
        {"\x1A", ""},
        {"06,B2,12,05\r\n", ""},
    };
    for (const auto& c : cases) {
        test::WriteBytes(dir_.File("ende.cap"), c.capture);
        const RunResult run = RunCli(dir_.Path(), "ende.cap");
        EXPECT_EQ(run.exitCode, 0) << c.warning;
        EXPECT_EQ(run.err, c.warning.empty() ? std::string()
                                             : "capdecode-cli: Warnung: " + dir_.File("ende.cap") + ": " + c.warning +
                                                   ": der Rest der Datei wurde nicht gelesen\n");
        EXPECT_EQ(run.out, dir_.File("ende.TXT") + "\n");
    }
}

// Each fault fails its listing with a message and exit status 1, the old
// listing stays whole, and no temporary file is left.
TEST_F(CliTest, WriteFaultsLeaveTheOldListingWhole) {
    std::string capture;
    // Two lines take turns because a line that repeats the one before it can be left out of a
    // listing, as the test with the two huge lines shows. 20000 lines of 31 bytes make about 620
    // KB, far beyond the limits set below.
    for (int i = 0; i < 20000; ++i) capture += i % 2 ? "06,B2,12,05\r\n" : "06,A1,12,05\r\n";
    // With .cap this makes 255 bytes, the longest name that common Linux file systems take. A
    // temporary name made by adding to the listing's name would no longer fit.
    const std::string longName(251, 'n');
    struct Case {
        const char* name;
        std::function<std::string(const std::string& folder)> run;  // the run's stderr
        int exitCode;
    };
    const auto inFolder = [&](const std::string& folder, const std::string& args, const std::string& env = "") {
        // Status and messages are joined in one string; the check below takes the status from its
        // first character, which is enough for 0 and 1.
        const RunResult run = RunCli(folder, args, env);
        return std::to_string(run.exitCode) + " " + run.err;
    };
    const std::vector<Case> cases = {
        {"a file size limit",
         [&](const std::string& f) { return inFolder(f, "x.cap", "bash -c 'ulimit -f 16; exec \"$0\" \"$@\"'"); }, 1},
        {"a name as long as a folder takes", [&](const std::string& f) {
             test::WriteBytes(f + "/" + longName + ".cap", capture);
             return inFolder(f, longName + ".cap");
         }, 0},
    };
    for (const Case& c : cases) {
        TempDir folder;
        test::WriteBytes(folder.File("x.cap"), capture);
        const std::string old = "old listing\r\n";
        // An earlier listing with known content: a run that wrote straight into x.TXT would have
        // cut it before the fault came.
        test::WriteBytes(folder.File("x.TXT"), old);
        const std::string result = c.run(folder.Path());
        EXPECT_EQ(result.substr(0, 1), std::to_string(c.exitCode)) << c.name << ": " << result;
        if (c.exitCode != 0) {
            EXPECT_EQ(ReadBytes(folder.File("x.TXT")), old) << c.name;
            EXPECT_NE(result.find("x.TXT: File too large"), std::string::npos) << c.name << ": " << result;
        }
        // Temporary files are recognised by the beginning of their names, .capdecode-. They are
        // looked for after the successful case too, since a finished listing must leave none
        // either.
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            EXPECT_NE(entry.path().filename().string().rfind(".capdecode-", 0), 0u) << c.name << ": " << entry.path();
        }
    }

    // A full disk, where a small one can be made.
    TempDir disk;
    const std::string full = disk.File("voll");
    std::filesystem::create_directory(full);
    // Mounting takes root and a system that allows it; elsewhere this part is passed over. The
    // capture lies outside the small disk, so that the listing of about 620 KB is what meets the
    // 64 KB.
    if (::geteuid() == 0 && std::system(("mount -t tmpfs -o size=64k tmpfs " + Quoted(full) + " 2>/dev/null").c_str()) == 0) {
        test::WriteBytes(disk.File("x.cap"), capture);
        test::WriteBytes(full + "/x.TXT", "old listing\r\n");
        const RunResult run = RunCli(disk.Path(), "--out-dir voll x.cap");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(full + "/x.TXT: No space left on device"), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(full + "/x.TXT"), "old listing\r\n");
        // The old listing must be the one entry on the small disk.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(full), {}), 1) << "no temporary file left";
        // Unmounted before the folder around it goes out of scope, as a mount point cannot be
        // removed.
        EXPECT_EQ(std::system(("umount " + Quoted(full)).c_str()), 0);
    }

    // The output folder removed while the capture is read: nothing can be
    // put in place, and that is said.
    TempDir out;
    const std::string gone = out.File("gone");
    std::filesystem::create_directory(gone);
    // A FIFO as capture holds the run between its start and its end: the program has opened the
    // capture but gets no bytes until the test writes some. That leaves time to remove the output
    // folder in between.
    ASSERT_EQ(::mkfifo(dir_.File("langsam.cap").c_str(), 0600), 0);
    const pid_t batch = StartCliInItsOwnGroup(dir_.Path(), {"--out-dir", gone, "langsam.cap"});
    const int writer = OpenFifoWhenRead(dir_.File("langsam.cap"));
    ASSERT_GE(writer, 0);
    // Waits up to a second for the run's first file in the output folder, so that the folder is
    // removed after the program has begun to write there and not before.
    for (int i = 0; i < 100 && std::filesystem::is_empty(gone); ++i) ::usleep(10000);
    std::filesystem::remove_all(gone);
    const std::string small = ReadBytes(dir_.File("daten/gestoert.cap"));
    ASSERT_EQ(::write(writer, small.data(), small.size()), static_cast<ssize_t>(small.size()));
    ::close(writer);
    int status = 0;
    // waitpid comes before the output files are read: they are complete only when the program has
    // ended.
    ASSERT_EQ(::waitpid(batch, &status, 0), batch);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadBytes(dir_.File("err")), "capdecode-cli: " + gone + "/langsam.TXT: No such file or directory\n");
    EXPECT_EQ(ReadBytes(dir_.File("out")), "");
}

TEST_F(CliTest, TwoRunsWritingOneListingNeverMix) {
    // Two captures of one name in two folders, decoded into one folder at
    // once, over and over: the listing is always one of the two, whole.
    TempDir a;
    TempDir b;
    std::string first;
    std::string second;
    // Each capture repeats a pair of different lines, which gives 80000 body lines, enough for the
    // two runs to overlap. The two share no line, so a mixed listing would show.
    for (int i = 0; i < 40000; ++i) {
        first += "06,B2,12,05\r\n06,A1,12,05\r\n";
        second += "01,05,02,10\r\n03,04,01,18\r\n";
    }
    test::WriteBytes(a.File("x.cap"), first);
    test::WriteBytes(b.File("x.cap"), second);
    TempDir out;
    for (int round = 0; round < 5; ++round) {
        // The first run goes into the background and the second runs beside it in the foreground;
        // wait then collects the first. The listing is therefore final when system returns.
        const std::string command = "cd " + Quoted(out.Path()) + " && LC_ALL=C XDG_CONFIG_HOME=/nonexistent " +
                                    Quoted(CAPDECODE_CLI_PATH) + " --out-dir . " + Quoted(a.File("x.cap")) +
                                    " >/dev/null 2>&1 & LC_ALL=C XDG_CONFIG_HOME=/nonexistent " +
                                    Quoted(CAPDECODE_CLI_PATH) + " --out-dir . " + Quoted(b.File("x.cap")) +
                                    " >/dev/null 2>&1; wait";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const auto lines = ReadCrLfLines(out.File("x.TXT"));
        ASSERT_EQ(lines.size(), 9u + 80000u) << round;
        // The first body line tells which run was last to put its listing in place. The last line
        // and the input file in the header must then come from the same run. The numbers in front
        // follow from the last byte, which is hexadecimal, times 8: 05 gives 40, and 18 gives 24 *
        // 8 = 192.
        const bool fromFirst = lines[9] == "   40   PORT[B2]   [00010010]";
        EXPECT_EQ(lines.back(), fromFirst ? "   40   PORT[A1]   [00010010]" : "  192   TA 3:4,1") << round;
        EXPECT_NE(lines[6].find(fromFirst ? a.File("x.cap") : b.File("x.cap")), std::string::npos) << round;
    }
}

TEST_F(CliTest, SettingsFilesTooLargeToHoldAreLeftOut) {
    // A device gives no end; the files are read up to 64 MiB.
    const RunResult settings = RunCli(dir_.Path(), "/i=/dev/zero daten/gestoert.cap");
    EXPECT_EQ(settings.exitCode, 0);
    EXPECT_EQ(settings.err, "capdecode-cli: Warnung: /dev/zero: größer als 64 MiB (Datei nicht lesbar, es geht ohne "
                            "sie weiter)\n");
    // Here the settings file itself can be read, and the decoder file it names has no end. The run
    // must get past that as well and still end with 0.
    test::WriteBytes(dir_.File("zero.INI"), "[files]\ndecodefile=/dev/zero\n");
    const RunResult decoder = RunCli(dir_.Path(), "/i=zero.INI daten/gestoert.cap");
    EXPECT_EQ(decoder.exitCode, 0);
    EXPECT_NE(decoder.err.find("/dev/zero: größer als 64 MiB"), std::string::npos) << decoder.err;
}

TEST_F(CliTest, ManyStartsAtOnce) {
    // Each start replaces the one main log; one that finds it gone meanwhile goes on.
    std::string command = "cd " + Quoted(dir_.Path()) + " && for i in $(seq 64); do LC_ALL=C " +
                          Quoted(CAPDECODE_CLI_PATH) + " --stdout daten/gestoert.cap >/dev/null 2>>err || echo $? >>failed & "
                          "done; wait";
    // A start that fails adds its status to the file failed, which otherwise does not come into
    // being; reading it then gives an empty text. All starts share one folder and so one main log.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadBytes(dir_.File("failed")), "");
    EXPECT_EQ(ReadBytes(dir_.File("err")), "");
}

TEST_F(CliTest, UsageErrorsExitWithTwo) {
    // No argument at all, an unknown switch and a type above 15 all give status 2 with the usage
    // text, which sets them apart from the 1 of a failed capture.
    for (const char* args : {"", "--bogus daten/gestoert.cap", "--types=20 daten/gestoert.cap"}) {
        const RunResult run = RunCli(dir_.Path(), args);
        EXPECT_EQ(run.exitCode, 2) << args;
        EXPECT_NE(run.err.find("Aufruf: capdecode-cli"), std::string::npos) << args;
    }
    // An output folder that does not exist is refused before anything is decoded.
    const RunResult noFolder = RunCli(dir_.Path(), "--out-dir nix daten/gestoert.cap");
    EXPECT_EQ(noFolder.exitCode, 2);
    EXPECT_EQ(noFolder.err, "capdecode-cli: --out-dir: kein Ordner: nix\n");
    const RunResult help = RunCli(dir_.Path(), "--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--drive"), std::string::npos);
}

TEST_F(CliTest, FullDiskFailsTheRunAndKeepsTheCapture) {
    TempDir bare;  // no settings, so no logs that the limit could stop first
    std::string capture;
    for (int i = 0; i < 20000; ++i) capture += i % 2 ? "06,B2,12,05\r\n" : "06,A1,12,05\r\n";
    test::WriteBytes(bare.File("big.cap"), capture);
    // A file-size limit stands in for a full disk; the program ignores the
    // signal it raises, so that the write fails with its error instead.
    const RunResult run = RunCli(bare.Path(), "big.cap");
    // Decoded once without a limit, which shows that the capture itself is in order and that the
    // failure below comes from the limit.
    ASSERT_EQ(run.exitCode, 0);
    // The parentheses make a subshell, so the limit ends with it. A child inherits the limit, so
    // it holds for the program started there.
    const std::string command = "cd " + Quoted(bare.Path()) + " && (ulimit -f 16; LC_ALL=C " +
                                Quoted(CAPDECODE_CLI_PATH) + " big.cap) 2>" + Quoted(bare.File("err")) + " >/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    // After the one line that says no settings file was found.
    const std::string err = ReadBytes(bare.File("err"));
    EXPECT_EQ(err.substr(err.find('\n') + 1), "capdecode-cli: " + bare.File("big.TXT") + ": File too large\n");
    EXPECT_EQ(ReadBytes(bare.File("big.cap")), capture);
}

TEST_F(CliTest, UnwritableLogStopsTheStartUp) {
    test::WriteBytes(dir_.File("bad.INI"), "[logfiles]\nmainlogfile=no/such/folder/main.log\n");
    const RunResult run = RunCli(dir_.Path(), "/i=bad.INI daten/gestoert.cap");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "capdecode-cli: " + dir_.File("no/such/folder/main.log") +
                           " (Protokolldatei, [logfiles] mainlogfile): No such file or directory\n");
    // The log is opened before the first capture is decoded, so a failure there leaves no listing
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("daten/gestoert.TXT")));

    // The main log opened before the log-on log failed: it gets its closing line.
    test::WriteBytes(dir_.File("bad.INI"), "[logfiles]\nmainlogfile=main.log\nlogonfile=no/such/folder/on.log\n");
    // The main log can be opened and the second log cannot, so the run has something to close
    // although it fails during its start.
    const RunResult logOn = RunCli(dir_.Path(), "/i=bad.INI daten/gestoert.cap");
    EXPECT_EQ(logOn.exitCode, 1);
    EXPECT_EQ(logOn.err, "capdecode-cli: " + dir_.File("no/such/folder/on.log") +
                             " (Protokolldatei, [logfiles] logonfile): No such file or directory\n")
        << "a relative name shown where it was looked for";
    const auto log = ReadCrLfLines(dir_.File("main.log"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].rfind("- zu  ** ", 0), 0u);
}

TEST_F(CliTest, LogNamedThroughALinkToStandardOutput) {
    // A log on a pipe or terminal, through a link, is written into; the link stays.
    std::filesystem::create_symlink("/dev/stdout", dir_.File("ausgabe.log"));
    test::WriteBytes(dir_.File("aus.INI"), "[logfiles]\nmainlogfile=ausgabe.log\n");
    const std::string command = "cd " + Quoted(dir_.Path()) + " && LC_ALL=C " + Quoted(CAPDECODE_CLI_PATH) +
                                " /i=aus.INI --stdout daten/gestoert.cap | cat >aus.txt";
    // A pipe's status is that of its last command, here cat, so this shows only that the pipe
    // worked. What the program did is seen in aus.txt.
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("ausgabe.log")));
    const std::string out = ReadBytes(dir_.File("aus.txt"));
    // The log's opening line and the listing's header must both arrive: log and listing share the
    // one standard output here, and neither may cut off the other.
    EXPECT_NE(out.find("- auf ** "), std::string::npos) << out;
    EXPECT_NE(out.find("Input File"), std::string::npos) << out;
}

// The example settings with one of the three file names replaced.
std::string SettingsNaming(const std::string& decoder, const std::string& errors, const std::string& language) {
    // Names are put in as they are: a relative one is looked for through the folders set here, a
    // full path stands for itself, and an empty one leaves an empty value, which is a case of its
    // own below.
    return "[files]\nbase=.\nDataDir=$(BASE)/daten\nSystemDir=$(BASE)/system\nhelpdir=$(BASE)/hilfe\n"
           "decodefile=" + decoder + "\nlanguage=" + language + "\nFehler=" + errors + "\n"
           "[logfiles]\nmainlogfile=log/capdecode.log\nlogonfile=log/anmeldung.log\nreports=1\n";
}

TEST_F(CliTest, FilesThatCannotBeReadGiveTheFallback) {
    std::filesystem::create_directory(dir_.File("ordner"));
    test::WriteBytes(dir_.File("gesperrt.ini"), "[test]\nkennung=version-3\n");
    ::chmod(dir_.File("gesperrt.ini").c_str(), 0);
    std::filesystem::create_symlink("schleife.ini", dir_.File("schleife.ini"));
    test::WriteBytes(dir_.File("probe.cap"), "02,03,05,01\r\n09,03,11,05\r\n");
    // The runs go as a user that root's rights do not cover.
    std::filesystem::permissions(dir_.Path(), std::filesystem::perms::all);
    // The run's user is neither the owner of this copy nor in its group, so it needs write access
    // for the listing, the logs and the system folder.
    for (const char* sub : {"daten", "log", "system"}) std::filesystem::permissions(dir_.File(sub), std::filesystem::perms::all);

    // The two capture lines with and without their text files. 02,03,05,01 falls back to its plain
    // numbers 2:3,5 without the decoder file. 09,03,11,05 loses its sentence without the error
    // texts and shows [3:17:5], as 11 is hexadecimal for 17.
    const std::string kbText = "    8   KB Kabine steht, T\xFCr offen";
    const std::string kbPlain = "    8   KB 2:3,5";
    const std::string panicText = "   40   IP  PANIC  [ 17:  5]     Schachtkopierung 3/17: Code 11, roh 3, Satz F7";
    const std::string panicRaw = "   40   IP  PANIC  [ 17:  5]            [3:17:5]";
    // A missing file, a folder and an empty name count as no file and are passed over in silence.
    // The other three cannot be read although something was named, and give one warning.
    const struct State {
        const char* name;
        std::string fileName;
        bool warned;
    } states[] = {
        {"missing", dir_.File("fehlt.ini"), false},
        {"a folder", dir_.File("ordner"), false},
        {"unreadable", dir_.File("gesperrt.ini"), true},
        {"a link loop", dir_.File("schleife.ini"), true},
        {"a name too long", dir_.File(std::string(300, 'x') + ".ini"), true},
        {"an empty name", "", false},
    };
    for (const State& state : states) {
        // Each round spoils one of the three names and leaves the other two usable, so the body
        // shows which text depends on which file. The language file changes neither line, so both
        // texts stay whole.
        const struct {
            const char* file;
            std::string settings;
            std::vector<std::string> body;
        } files[] = {
            {"decoder file", SettingsNaming(state.fileName, "fehlertexte.ini", "sprache.ini"), {kbPlain, panicText}},
            {"error-text file", SettingsNaming("corvan55-decoder.ini", state.fileName, "sprache.ini"), {kbText, panicRaw}},
            {"language file", SettingsNaming("corvan55-decoder.ini", "fehlertexte.ini", state.fileName),
             {kbText, panicText}},
        };
        for (const auto& file : files) {
            const std::string what = std::string(file.file) + " " + state.name;
            test::WriteBytes(dir_.File("case.INI"), file.settings);
            const RunResult run = RunCli(dir_.Path(), "/i=case.INI probe.cap", "", true);
            EXPECT_EQ(run.exitCode, 0) << what << ": " << run.err;
            const auto lines = ReadCrLfLines(dir_.File("probe.TXT"));
            // std::min keeps the start inside a listing shorter than its header; the comparison
            // then fails instead of running past the end.
            EXPECT_EQ(std::vector<std::string>(lines.begin() + std::min<size_t>(9, lines.size()), lines.end()), file.body)
                << what;
            if (state.warned) {
                EXPECT_EQ(run.err.rfind("capdecode-cli: Warnung: " + state.fileName + ": ", 0), 0u) << what << ": " << run.err;
                // One line feed means one warning, even where the program tries the same file more
                // than once.
                EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << ": " << run.err;
            } else {
                EXPECT_EQ(run.err, "") << what;
            }
            // The logs are closed in the normal way after a fallback too.
            EXPECT_EQ(ReadCrLfLines(dir_.File("log/capdecode.log")).back().rfind("- zu  ** ", 0), 0u) << what;
            EXPECT_NE(ReadCrLfLines(dir_.File("log/anmeldung.log")).back().find(" - zu  ** "), std::string::npos) << what;
        }
    }
}

TEST_F(CliTest, DecoderFileChangedDuringABatchIsReadAgain) {
    // Section 2:3 with key 5 gives 02,03,05 the text ALT. A listing line with ALT therefore proves
    // that the decoder file was read, and one with 2:3,5 that it was not.
    test::WriteBytes(dir_.File("dec.ini"), "[test]\nkennung=version-3\n[2:3]\n5=ALT\n");
    test::WriteBytes(dir_.File("case.INI"), SettingsNaming("dec.ini", "fehlertexte.ini", "sprache.ini"));
    for (const char* name : {"n1.cap", "n2.cap"}) test::WriteBytes(dir_.File(name), "02,03,05,00\r\n");
    // Each worker is held on a FIFO until the decoder file has turned into a
    // link loop, which cannot be read. A valve opens the FIFOs after a
    // while, should the test go wrong, so that nothing waits for ever.
    for (const char* name : {"halt1.cap", "halt2.cap"}) ASSERT_EQ(::mkfifo(dir_.File(name).c_str(), 0600), 0);
    // Opening descriptors 3 and 4 waits until a worker has opened each FIFO for reading, so when
    // both are open, both workers have begun. Then dec.ini is replaced by a link to itself, and
    // the FIFOs get their lines and are closed, which lets the workers go on to n1 and n2. The
    // valve opens a FIFO with <>, which takes both ends and so releases whoever waits; its trap
    // also ends the sleep, so that nothing outlives the test.
    const std::string script =
        "cd " + Quoted(dir_.Path()) +
        " && ((trap 'kill $nap; exit' TERM; sleep 20 & nap=$!; wait $nap; : <>halt1.cap; : <>halt2.cap) "
        "</dev/null >/dev/null 2>&1 & valve=$!; LC_ALL=C " +
        Quoted(CAPDECODE_CLI_PATH) + " /i=case.INI --jobs 2 halt1.cap halt2.cap n1.cap n2.cap >out 2>err & batch=$!; "
        "exec 3>halt1.cap 4>halt2.cap; rm dec.ini; ln -s dec.ini dec.ini; "
        "printf '02,03,05,00\\r\\n' >&3; printf '02,03,05,00\\r\\n' >&4; exec 3>&- 4>&-; "
        "wait $batch; echo $? >rc; kill $valve)";
    ASSERT_EQ(std::system(script.c_str()), 0);
    EXPECT_EQ(ReadBytes(dir_.File("rc")), "0\n");
    // The two held captures were begun with the readable file and keep its text. The two begun
    // after the change get the fallback.
    for (const char* name : {"halt1.TXT", "halt2.TXT"}) EXPECT_EQ(ReadCrLfLines(dir_.File(name)).back(), "    0   KB ALT") << name;
    for (const char* name : {"n1.TXT", "n2.TXT"}) EXPECT_EQ(ReadCrLfLines(dir_.File(name)).back(), "    0   KB 2:3,5") << name;
    // Both workers met the change; it is told once.
    const std::string err = ReadBytes(dir_.File("err"));
    EXPECT_EQ(err.rfind("capdecode-cli: Warnung: " + dir_.File("dec.ini") + ": ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(CliTest, MainLogThatIsNoFileIsWrittenIntoNotReplaced) {
    // A device such as /dev/null would be removed as root; a FIFO shows the
    // same without root. A valve ends the reader, should the log never come.
    ASSERT_EQ(::mkfifo(dir_.File("log/live.log").c_str(), 0600), 0);
    std::string settings = SettingsNaming("corvan55-decoder.ini", "fehlertexte.ini", "sprache.ini");
    // 17 is the length of log/capdecode.log.
    settings.replace(settings.find("log/capdecode.log"), 17, "log/live.log");
    test::WriteBytes(dir_.File("case.INI"), settings);
    // The reader is started first and in the background, because a FIFO needs both sides. The
    // timeout bounds its wait, and wait makes sure that got is complete before the test reads it.
    const std::string script = "cd " + Quoted(dir_.Path()) + " && (timeout 20 cat log/live.log >got & reader=$!; LC_ALL=C " +
                               Quoted(CAPDECODE_CLI_PATH) + " /i=case.INI daten/gestoert.cap >out 2>err; echo $? >rc; wait $reader)";
    ASSERT_EQ(std::system(script.c_str()), 0);
    EXPECT_EQ(ReadBytes(dir_.File("rc")), "0\n") << ReadBytes(dir_.File("err"));
    struct stat st {};
    // lstat looks at the name itself, so a link or a new file put in the FIFO's place would be
    // noticed.
    ASSERT_EQ(::lstat(dir_.File("log/live.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    const auto lines = ReadCrLfLines(dir_.File("got"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("- auf ** ", 0), 0u);
    EXPECT_EQ(lines.back().rfind("- zu  ** ", 0), 0u);
}

TEST_F(CliTest, MainLogOfARealStart) {
    ASSERT_EQ(RunCli(dir_.Path(), "daten/COR55-0.CAP").exitCode, 0);
    const auto log = ReadCrLfLines(dir_.File("log/capdecode.log"));
    // The opening line, the 17 lines compared below and the closing line. The first and the last
    // hold more than their fixed beginnings, so just those are checked.
    ASSERT_EQ(log.size(), 19u);
    EXPECT_EQ(log[0].rfind("- auf ** ", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end() - 1),
              (std::vector<std::string>{
                  "parameter= daten/COR55-0.CAP ",
                  "inifile=" + dir_.File("capdecode.INI"),
                  "reports=1",
                  "",
                  "*** TestAbsolute: " + dir_.File("system/sprache.ini"),
                  "   IniFileName=" + dir_.File("capdecode.INI"),
                  "   ini_machine=QEL",
                  "       Helpdir=" + dir_.File("hilfe"),
                  "       Dokudir=",
                  "      Debugdir=",
                  "      Filesdir=",
                  "   Expfilesdir=",
                  "     Bilderdir=",
                  "       Datadir=" + dir_.File("daten"),
                  "     Systemdir=" + dir_.File("system"),
                  // Window creation, then the decoder's start.
                  "*** TestAbsolute: " + dir_.File("daten/fehlertexte.ini"),
                  "*** TestAbsolute: " + dir_.File("daten/fehlertexte.ini"),
              }));
    EXPECT_EQ(log.back().rfind("- zu  ** ", 0), 0u);
}

TEST_F(CliTest, SettingsFromTheUsersConfigurationFolder) {
    // A copy of the examples as the user's settings, started from elsewhere.
    TempDir config;
    std::filesystem::copy(dir_.Path(), config.File("capdecode"), std::filesystem::copy_options::recursive);
    TempDir elsewhere;
    // The folder the run starts in holds no settings, so they can come only from the folder
    // capdecode under XDG_CONFIG_HOME.
    const RunResult run = RunCli(elsewhere.Path(), Quoted(config.File("capdecode/daten/COR55-0.CAP")),
                                 "XDG_CONFIG_HOME=" + Quoted(config.Path()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(BodyFrom(config.File("capdecode/daten/COR55-0.TXT"), 9), Expected("COR55-0.expected"));
    EXPECT_TRUE(std::filesystem::exists(config.File("capdecode/log/capdecode.log")));

    // No settings anywhere: one line says so, and the decode goes on.
    test::WriteBytes(elsewhere.File("x.cap"), "02,03,05,01\r\n");
    // RunCli's usual XDG_CONFIG_HOME names a folder that does not exist, so this run finds
    // settings in neither place.
    const RunResult bare = RunCli(elsewhere.Path(), "x.cap");
    EXPECT_EQ(bare.exitCode, 0);
    EXPECT_EQ(bare.err.rfind("capdecode-cli: Warnung: keine Einstellungsdatei gefunden", 0), 0u) << bare.err;
    EXPECT_EQ(std::count(bare.err.begin(), bare.err.end(), '\n'), 1);
}

// The samples of each channel as sigrok-cli reads a VCD file, by channel name.
std::map<std::string, std::string> SigrokSamples(const std::string& vcdFile, const std::string& folder) {
    // The lambda limits the life of the temporary folder: its files are read into the result
    // before it goes.
    const RunResult run = [&] {
        TempDir io;
        const std::string command = "sigrok-cli -I vcd -i " + Quoted(vcdFile) + " -O csv >" + Quoted(io.File("out")) +
                                    " 2>" + Quoted(io.File("err"));
        const int status = std::system(command.c_str());
        return RunResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(io.File("out")),
                         ReadBytes(io.File("err"))};
    }();
    EXPECT_EQ(run.exitCode, 0) << "sigrok-cli (.ci/install-deps installs it): " << run.err << " in " << folder;
    std::vector<std::string> names;
    std::vector<std::string> columns;
    std::istringstream rows(run.out);
    for (std::string row; std::getline(rows, row);) {
        // The line that starts with "; Channels" lists the names after its colon, and one column
        // is prepared for each. It has to come before the samples, as rows that arrive while
        // columns is empty add nothing.
        if (row.rfind("; Channels", 0) == 0) {
            std::istringstream list(row.substr(row.find(':') + 1));
            for (std::string name; std::getline(list >> std::ws, name, ',');) names.push_back(name);
            columns.resize(names.size());
        } else if (!row.empty() && (row[0] == '0' || row[0] == '1')) {
            // A row holds one digit for each channel with a comma between them, so channel col is
            // at character 2 * col: in 0,1,1 the third channel is at character 4. Each digit is
            // added to its channel's own string, which turns rows of samples into one text per
            // channel.
            for (size_t col = 0; col < columns.size() && 2 * col < row.size(); ++col) columns[col] += row[2 * col];
        }
    }
    std::map<std::string, std::string> samples;
    for (size_t col = 0; col < names.size(); ++col) samples[names[col]] = columns[col];
    return samples;
}

TEST_F(CliTest, VcdBesideTheListingReadsBackThroughSigrok) {
    const RunResult run = RunCli(dir_.Path(), "--vcd daten/COR55-0.CAP daten/tuerstoerung.cap");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, dir_.File("daten/COR55-0.TXT") + "\n" + dir_.File("daten/COR55-0.vcd") + "\n" +
                           dir_.File("daten/tuerstoerung.TXT") + "\n" + dir_.File("daten/tuerstoerung.vcd") + "\n");
    EXPECT_EQ(ReadBytes(dir_.File("daten/COR55-0.vcd")), Expected("COR55-0.vcd.expected"));

    // Independently of the chart: each bit as the port lines set it, two
    // samples per listing line; an unknown bit reads as 0 in sigrok.
    for (const char* name : {"COR55-0", "tuerstoerung"}) {
        const auto lines = ReadCrLfLines(dir_.File("daten/") + name + ".TXT");
        const auto samples = SigrokSamples(dir_.File("daten/") + name + ".vcd", dir_.Path());
        // Three ports of eight bits, and the two pulse channels Zeit and PANIC.
        ASSERT_EQ(samples.size(), size_t{26}) << name;
        for (const char* port : {"A1", "B2", "C3"}) {
            for (int bit = 0; bit < 8; ++bit) {
                // Wires are named by port and bit first, e.g. "B2.3_Antrieb_AUF".
                const std::string prefix = std::string(port) + "." + std::to_string(bit) + "_";
                // The map is sorted, so lower_bound finds the first name not before the prefix.
                // The check after it is needed because, without a matching wire, that would be the
                // next channel or the end.
                const auto channel = samples.lower_bound(prefix);
                ASSERT_TRUE(channel != samples.end() && channel->first.rfind(prefix, 0) == 0) << prefix;
                std::string expected;
                // An unknown bit reads as 0, so the level is 0 until the first line of the port
                // sets it, and it keeps its value on lines that are not about this port.
                char level = '0';
                for (size_t idx = 0; idx < lines.size(); ++idx) {
                    const std::string tag = std::string("PORT[") + port + "]   [";
                    const size_t at = lines[idx].find(tag);
                    // The digits run from bit 7 down to bit 0, so bit 0 is 7 places after the
                    // bracket: in 00010010, bits 1 and 4 are set. The first nine lines are header
                    // and may not change the level.
                    if (idx >= 9 && at != std::string::npos) level = lines[idx][at + tag.size() + 7 - bit] == '1' ? '1' : '0';
                    expected += std::string(2, level);
                }
                EXPECT_EQ(channel->second, expected) << name << " " << channel->first;
            }
        }
        std::string timePulses;
        // A pulse is high in the first of the line's two samples and low in the second, so that
        // marks on two lines in a row stay apart.
        for (const std::string& line : lines) timePulses += line.rfind("-- ", 0) == 0 ? "10" : "00";
        EXPECT_EQ(samples.at("Zeit"), timePulses) << name;
        std::string panicPulses;
        for (const std::string& line : lines) {  // modules from 7 on are listed as "REC", without "PANIC"
            const bool panic = line.find(" PANIC ") != std::string::npos || line.find(" REC ") != std::string::npos;
            panicPulses += panic ? "10" : "00";
        }
        EXPECT_EQ(samples.at("PANIC"), panicPulses) << name;
    }
}

TEST_F(CliTest, VcdNeverReplacesTheCapture) {
    std::filesystem::copy_file(dir_.File("daten/gestoert.cap"), dir_.File("daten/spur.vcd"));
    const std::string capture = ReadBytes(dir_.File("daten/spur.vcd"));
    for (const std::string jobs : {"", "--jobs 2 "}) {
        // The first capture is itself named .vcd, so its VCD would land on it. That one output is
        // refused and sets the status to 1, while its listing and the whole second capture go
        // through. The loop checks the same with workers.
        const RunResult run = RunCli(dir_.Path(), jobs + "--vcd daten/spur.vcd daten/gestoert.cap");
        EXPECT_EQ(run.exitCode, 1) << jobs;
        EXPECT_EQ(run.err, "capdecode-cli: " + dir_.File("daten/spur.vcd") + ": Permission denied\n") << jobs;
        // The listing before it was written, and is named.
        EXPECT_EQ(run.out, dir_.File("daten/spur.TXT") + "\n" + dir_.File("daten/gestoert.TXT") + "\n" +
                               dir_.File("daten/gestoert.vcd") + "\n")
            << jobs;
        EXPECT_EQ(ReadBytes(dir_.File("daten/spur.vcd")), capture) << jobs;
        EXPECT_TRUE(std::filesystem::exists(dir_.File("daten/gestoert.vcd"))) << jobs;
    }
}

// Lines of bytes written with CR LF line ends.
std::vector<std::string> CrLfLines(const std::string& bytes) {
    TempDir dir;
    test::WriteBytes(dir.File("lines"), bytes);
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
    // The path q/i=r/gestoert.cap contains the text /i=r, which looks like the switch that names a
    // settings file but stands inside an argument.
    std::filesystem::create_directories(dir_.File("q/i=r"));
    std::filesystem::copy_file(dir_.File("daten/gestoert.cap"), dir_.File("q/i=r/gestoert.cap"));
    struct Case {
        const char* args;
        std::string out;          // the whole standard output; empty: it is the listing
        std::string listing;      // the listing file checked, empty for standard output
        std::string inputLine;    // header lines 7 and 8
        std::string listingLine;
        const char* expected;     // the body
    } cases[] = {
        {"--version", std::string("capdecode-cli ") + kProgramVersion + " (" + kProgramVersionText + ")\n", "", "", "", nullptr},
        {"--stdout daten/gestoert.cap", "", "", dir_.File("daten/gestoert.cap"), "-", "gestoert.expected"},
        {"--stdout - <daten/gestoert.cap", "", "", "-", "-", "gestoert.expected"},
        // A folder's name that holds a switch leaves the settings as they are.
        {"--stdout q/i=r/gestoert.cap", "", "", dir_.File("q/i=r/gestoert.cap"), "-", "gestoert.expected"},
        {"--jobs=2 --out-dir aus daten/gestoert.cap - <daten/tuerstoerung.cap",
         dir_.File("aus/gestoert.TXT") + "\n" + dir_.File("aus/stdin.TXT") + "\n", dir_.File("aus/stdin.TXT"), "-",
         dir_.File("aus/stdin.TXT"), "tuerstoerung.expected"},
        {"--out-dir ./aus/ daten/COR55-0.CAP", dir_.File("aus/COR55-0.TXT") + "\n", dir_.File("aus/COR55-0.TXT"),
         dir_.File("daten/COR55-0.CAP"), dir_.File("aus/COR55-0.TXT"), "COR55-0.expected"},
        // The VCD goes where the listing goes.
        {"--vcd --out-dir aus daten/tuerstoerung.cap",
         dir_.File("aus/tuerstoerung.TXT") + "\n" + dir_.File("aus/tuerstoerung.vcd") + "\n",
         dir_.File("aus/tuerstoerung.TXT"), dir_.File("daten/tuerstoerung.cap"), dir_.File("aus/tuerstoerung.TXT"),
         "tuerstoerung.expected"},
    };
    for (const Case& c : cases) {
        // Some cases carry a redirection such as <daten/gestoert.cap in args; it works because
        // RunCli puts args into the shell's command line as it is.
        const RunResult run = RunCli(dir_.Path(), c.args);
        EXPECT_EQ(run.exitCode, 0) << c.args << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.args;
        // An empty out means that the listing itself went to standard output; it is then checked
        // line by line further down.
        if (!c.out.empty()) {
            EXPECT_EQ(run.out, c.out) << c.args;
        }
        // --version decodes nothing, so there is no listing to look at.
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
    // Three ways to collide with daten/gestoert.cap: kopie holds another file of the same name,
    // link leads to the same file by another path, and ./daten/../daten spells its path
    // differently. Comparing the names as typed would miss the last two.
    std::filesystem::create_directory_symlink(dir_.File("daten"), dir_.File("link"));
    // Listing names that are links: to another capture's listing, to another capture.
    test::WriteBytes(dir_.File("daten/gestoert.TXT"), "alt");
    for (const char* name : {"x", "y"}) {
        std::filesystem::copy_file(dir_.File("daten/gestoert.cap"), dir_.File("kopie/") + name + ".cap");
    }
    std::filesystem::create_symlink("../daten/gestoert.TXT", dir_.File("kopie/x.TXT"));
    std::filesystem::create_symlink("../daten/tuerstoerung.cap", dir_.File("kopie/y.TXT"));
    std::filesystem::copy_file(dir_.File("daten/gestoert.cap"), dir_.File("kopie/z.cap"));
    std::filesystem::create_symlink("../daten/tuerstoerung.cap", dir_.File("kopie/z.vcd"));
    // Links that lead nowhere yet: a write through them creates the file they name.
    std::filesystem::create_symlink("../daten/tuerstoerung.TXT", dir_.File("kopie/v.TXT"));
    std::filesystem::create_symlink("u.TXT", dir_.File("kopie/u.vcd"));
    for (const char* name : {"v", "u"}) {
        std::filesystem::copy_file(dir_.File("daten/gestoert.cap"), dir_.File("kopie/") + name + ".cap");
    }
    // kopie/y.TXT and kopie/z.vcd lead to this capture, so a write through either would destroy
    // it. Its bytes are compared after all cases.
    const std::string capture = ReadBytes(dir_.File("daten/tuerstoerung.cap"));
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
        {"--jobs 2 daten/tuerstoerung.cap daten/gestoert.cap kopie/x.cap", "dieselbe Liste "},
        {"daten/tuerstoerung.cap kopie/y.cap", "wäre der Capture daten/tuerstoerung.cap"},
        {"--vcd daten/tuerstoerung.cap kopie/z.cap", "wäre der Capture daten/tuerstoerung.cap"},
        {"daten/tuerstoerung.cap kopie/v.cap", "dieselbe Liste "},
        {"--vcd daten/tuerstoerung.cap kopie/u.cap", "die VCD-Datei " /* over its own listing */},
        {"--summary --stdout daten/tuerstoerung.cap", "nur eine Ausgabe auf die Standardausgabe: --stdout und --summary"},
        {"--summary=xml daten/tuerstoerung.cap", "--summary kennt nur"},
        {"--events=xml daten/tuerstoerung.cap", "--events braucht jsonl oder csv: xml"},
        {"--events=csv --stdout --summary daten/tuerstoerung.cap",
         "nur eine Ausgabe auf die Standardausgabe: --events mit --stdout und --summary"},
    };
    // Each case must be refused before any work: no new listing, nothing in the output folder, and
    // the old gestoert.TXT still as it was. In several cases the clash comes after a first capture
    // without fault, whose missing listing shows that the whole command line was checked first.
    for (const Case& c : cases) {
        const RunResult run = RunCli(dir_.Path(), c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.args;
        EXPECT_FALSE(std::filesystem::exists(dir_.File("daten/tuerstoerung.TXT"))) << c.args;
        EXPECT_TRUE(std::filesystem::is_empty(dir_.File("aus"))) << c.args;
        EXPECT_EQ(ReadBytes(dir_.File("daten/gestoert.TXT")), "alt") << c.args;
    }
    EXPECT_EQ(ReadBytes(dir_.File("daten/tuerstoerung.cap")), capture) << "the capture behind a listing's link";
}

TEST_F(CliTest, StandardStreamsFromFilesAreFilesOfTheRun) {
    std::filesystem::create_directory(dir_.File("aus"));
    const std::string capture = ReadBytes(dir_.File("daten/gestoert.cap"));
    // Known content in two places that would be listings. In the cases below one of them is also
    // standard output or standard input, so a change would show that the run wrote over a file it
    // was using.
    test::WriteBytes(dir_.File("daten/gestoert.TXT"), "alt");
    test::WriteBytes(dir_.File("aus/gestoert.TXT"), "alt");
    // The VCD for standard input is called stdin.vcd in the output folder; here this very file is
    // the input. The FIFO made next gives the same clash with something that is no plain file.
    std::filesystem::copy_file(dir_.File("daten/gestoert.cap"), dir_.File("aus/stdin.vcd"));
    std::filesystem::create_directory(dir_.File("fifo"));
    ASSERT_EQ(::mkfifo(dir_.File("fifo/stdin.vcd").c_str(), 0600), 0);
    struct Case {
        const char* args;
        int exitCode;
        const char* message;
        const char* file;  // must keep its content
        // Shell text run ahead of the program; the FIFO case needs a writer in the background, or
        // the redirection would wait for one.
        const char* before = "";
    } cases[] = {
        {"daten/tuerstoerung.cap daten/gestoert.cap >>daten/gestoert.TXT", 2,
         "die Standardausgabe ist die Liste ", "daten/gestoert.TXT"},
        {"--stdout daten/tuerstoerung.cap daten/gestoert.cap >>daten/gestoert.cap", 2,
         "die Standardausgabe wäre der Capture daten/gestoert.cap", "daten/gestoert.cap"},
        {"--out-dir aus daten/gestoert.cap - <aus/gestoert.TXT", 2, "wäre der Capture - (Standardeingabe)",
         "aus/gestoert.TXT"},
        // Its own VCD the run refuses, as it does its own listing.
        {"--vcd --out-dir aus - <aus/stdin.vcd", 1, "aus/stdin.vcd: Permission denied", "aus/stdin.vcd"},
        {"--vcd --out-dir fifo - <fifo/stdin.vcd", 1, "fifo/stdin.vcd: Permission denied", "daten/gestoert.cap",
         "{ cat daten/gestoert.cap >fifo/stdin.vcd & } ; "},
        // Standard output sent into one of the program's own files.
        {"--stdout daten/gestoert.cap >>capdecode.INI", 1,
         "die Standardausgabe: die Liste wäre zugleich die Einstellungsdatei", "capdecode.INI"},
        {"--stdout daten/gestoert.cap >>log/capdecode.log", 1, "ist zugleich die Standardausgabe",
         "log/capdecode.log"},
    };
    for (const Case& c : cases) {
        const std::string before = ReadBytes(dir_.File(c.file));
        // >/dev/null comes before args, so a redirection in args is handled later and wins. Where
        // args has none, the output is dropped.
        const std::string command = "cd " + Quoted(dir_.Path()) + " && " + c.before +
                                    "LC_ALL=C XDG_CONFIG_HOME=/nonexistent/capdecode-tests " +
                                    Quoted(CAPDECODE_CLI_PATH) + " >/dev/null " + c.args + " 2>err";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.args;
        EXPECT_NE(ReadBytes(dir_.File("err")).find(c.message), std::string::npos) << c.args << ": "
                                                                                  << ReadBytes(dir_.File("err"));
        EXPECT_EQ(ReadBytes(dir_.File(c.file)), before) << c.args;
        // This capture stands first in two of the cases; its listing must be missing because the
        // clash is found before the batch begins.
        EXPECT_FALSE(std::filesystem::exists(dir_.File("daten/tuerstoerung.TXT"))) << c.args;
    }
    EXPECT_EQ(ReadBytes(dir_.File("daten/gestoert.cap")), capture);
}

TEST_F(CliTest, ClosedStandardStreamsStayOutOfTheLogs) {
    // A closed standard stream's number would go to the first file opened, a log.
    const std::string cli = "cd " + Quoted(dir_.Path()) + " && LC_ALL=C " + Quoted(CAPDECODE_CLI_PATH);
    struct Case {
        const char* args;
        const char* errFile;  // where the messages go, if anywhere
    } cases[] = {
        {" --stdout daten/gestoert.cap >&- 2>err", "err"},
        {" fehlt.cap daten/gestoert.cap >/dev/null 2>&-", nullptr},
    };
    for (const Case& c : cases) {
        const int status = std::system((cli + c.args).c_str());
        // Both cases fail with 1: in the first the listing has nowhere to go, in the second a
        // capture is missing and its message has nowhere to go.
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.args;
        if (c.errFile) {
            EXPECT_NE(ReadBytes(dir_.File(c.errFile)).find("Bad file descriptor"), std::string::npos) << c.args;
        }
        for (const char* log : {"log/capdecode.log", "log/anmeldung.log"}) {
            const std::string text = ReadBytes(dir_.File(log));
            // Input File stands in a listing's header and capdecode-cli: starts a message. Either
            // of them in a log would mean that the log had taken the number of the closed stream.
            EXPECT_EQ(text.find("Input File"), std::string::npos) << c.args << ": " << log;
            EXPECT_EQ(text.find("capdecode-cli: "), std::string::npos) << c.args << ": " << log;
        }
    }
}

TEST_F(CliTest, NamesThatCannotBeWritten) {
    // The string opens a parenthesis that each command below closes, so that rc and err are
    // written within the subshell whatever the pipe does.
    const std::string cli = "cd " + Quoted(dir_.Path()) + " && (LC_ALL=C " + Quoted(CAPDECODE_CLI_PATH) + " ";
    // The reader takes the first name and goes; the FIFO's capture comes only
    // then (or after a while, should the name never come).
    ASSERT_EQ(::mkfifo(dir_.File("langsam.cap").c_str(), 0600), 0);
    // The second capture is a FIFO that is filled only after the reader has taken one name, so
    // later names go to a pipe without a reader. The status is kept in rc because the pipe itself
    // reports the status of its last command.
    const std::string reader = "daten/gestoert.cap langsam.cap daten/tuerstoerung.cap 2>err; echo $? >rc) | "
                               "(read -t 10 -r name; cat daten/gestoert.cap >langsam.cap)";
    ASSERT_EQ(std::system((cli + reader).c_str()), 0);
    EXPECT_EQ(ReadBytes(dir_.File("rc")), "0\n") << "a reader that went away ends the batch quietly";
    EXPECT_EQ(ReadBytes(dir_.File("err")), "");
    const auto logOn = ReadCrLfLines(dir_.File("log/anmeldung.log"));
    ASSERT_FALSE(logOn.empty());
    EXPECT_NE(logOn.back().find(" - zu  ** "), std::string::npos) << "the logs are closed";

    for (const char* args : {"daten/gestoert.cap", "--jobs 2 daten/gestoert.cap daten/tuerstoerung.cap", "--version"}) {
        // /dev/full refuses every write with the error of a full disk. Unlike a reader that went
        // away, this is a failure, with a message and status 1.
        ASSERT_EQ(std::system((cli + args + " >/dev/full 2>err; echo $? >rc)").c_str()), 0);
        EXPECT_EQ(ReadBytes(dir_.File("rc")), "1\n") << args;
        EXPECT_NE(ReadBytes(dir_.File("err")).find("capdecode-cli: -: No space left on device\n"), std::string::npos)
            << args;
    }
}

TEST_F(CliTest, WorkerHeldOnACapture) {
    // A FIFO that nobody writes to holds the worker that opens it. Should the
    // test go wrong, a valve opens it after a while, so that nothing waits
    // for ever.
    ASSERT_EQ(::mkfifo(dir_.File("stau.cap").c_str(), 0600), 0);
    // The start shared by both parts. It runs two workers, one held on the FIFO. In /proc/PID/stat
    // the first field is the process and the fourth its parent, which is how workers() finds the
    // batch's children. The loop looks every 0.1 s, at most 100 times, until one child is left; w
    // is then the held worker. The parenthesis opened here is closed by the text each part adds.
    const std::string start =
        "cd " + Quoted(dir_.Path()) +
        " && ((trap 'kill $nap; exit' TERM; sleep 20 & nap=$!; wait $nap; : <>stau.cap) </dev/null >/dev/null 2>&1 &"
        " valve=$!; LC_ALL=C " +
        Quoted(CAPDECODE_CLI_PATH) + " --jobs 2 stau.cap daten/gestoert.cap >out 2>err & batch=$!; " +
        // The batch's workers, by their parent in /proc; the held one is left alone once the other is done.
        "workers() { for s in /proc/[0-9]*/stat; do "
        "read -r p c st pp rest <\"$s\" 2>/dev/null && [ \"$pp\" = $batch ] && echo $p; done; }; "
        "for i in $(seq 100); do w=$(workers); [ \"$(echo $w | wc -w)\" = 1 ] && break; sleep 0.1; done; ";

    // Killed, it fails its capture, named in full; the rest of the batch is done.
    ASSERT_EQ(std::system((start + "kill -KILL $w; wait $batch; echo $? >rc; kill $valve)").c_str()), 0);
    // The other capture is finished and named although a worker was killed. The message for the
    // lost one gives its full path and the signal's number.
    EXPECT_EQ(ReadBytes(dir_.File("rc")), "1\n");
    EXPECT_EQ(ReadBytes(dir_.File("out")), dir_.File("daten/gestoert.TXT") + "\n");
    EXPECT_EQ(ReadBytes(dir_.File("err")), "capdecode-cli: " + dir_.File("stau.cap") + ": Abbruch durch Signal 9\n");

    // SIGTERM lets the capture begun finish, as Ctrl+C does; a second one
    // ends the batch at once, and it takes its workers with it: the FIFO has
    // no reader left.
    const std::string gone = "for i in $(seq 50); do st=$(cut -d' ' -f3 /proc/$w/stat 2>/dev/null); "
                             "{ [ -z \"$st\" ] || [ \"$st\" = Z ]; } && break; sleep 0.1; done; ";
    // After the first SIGTERM kill -0 sends nothing and just tests that the batch is still there,
    // which writes the word waits. The second one ends it, and 143 is 128 + 15, the shell's status
    // for a process ended by SIGTERM. The loop in gone then waits up to 5 s until the worker has
    // left /proc or is a zombie.
    ASSERT_EQ(std::system((start + "kill -TERM $batch; sleep 0.5; kill -0 $batch && echo waits >state; "
                                   "kill -TERM $batch; wait $batch; echo $? >rc; " + gone + "kill $valve)")
                              .c_str()),
              0);
    EXPECT_EQ(ReadBytes(dir_.File("state")), "waits\n");
    EXPECT_EQ(ReadBytes(dir_.File("rc")), "143\n");
    // Used as a probe: a non-blocking open for writing fails with ENXIO exactly when no process
    // has the FIFO open for reading, so it shows whether the worker is gone.
    const int fd = ::open(dir_.File("stau.cap").c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(fd, -1) << "a worker still reads the capture";
    EXPECT_EQ(errno, ENXIO);
    if (fd >= 0) ::close(fd);
}

TEST_F(CliTest, ReaderThatGoesAwayEndsTheRunQuietly) {
    std::string capture;
    for (int i = 0; i < 20000; ++i) capture += i % 2 ? "06,B2,12,05\r\n" : "06,A1,12,05\r\n";
    test::WriteBytes(dir_.File("big.cap"), capture);  // a listing far larger than a pipe holds
    // head takes 100 bytes and goes, while the program still has about 620 KB to write. Its status
    // goes to rc, as the pipe reports only head's.
    const std::string command = "cd " + Quoted(dir_.Path()) + " && (LC_ALL=C " + Quoted(CAPDECODE_CLI_PATH) +
                                " --stdout big.cap daten/gestoert.cap 2>err; echo $? >rc) | head -c 100 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadBytes(dir_.File("rc")), "0\n");
    EXPECT_EQ(ReadBytes(dir_.File("err")), "");
    const auto logOn = ReadCrLfLines(dir_.File("log/anmeldung.log"));
    // One pair of lines: the run ends early but goes through its normal end.
    ASSERT_EQ(logOn.size(), 2u);
    EXPECT_NE(logOn[1].find(" - zu  ** "), std::string::npos) << "the logs are closed";
}

TEST_F(CliTest, AnEndlessLineStaysInBoundedMemoryAndMeetsTheSizeLimit) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
    // /dev/zero is one line without end: decoded in parts under a limit on
    // address space, it fills its listing up to the file size limit, which
    // fails that capture with its message (no signal ends the program), and
    // the batch goes on.
    for (const char* jobs : {"1", "2"}) {
        // bash counts both limits in KiB: about 293 MiB of address space and 19.5 MiB for a file.
        // A program that gathered the endless line in memory would meet the first; one that writes
        // it out in parts meets the second.
        const RunResult run = RunCli(dir_.Path(), std::string("--jobs ") + jobs +
                                                      " --out-dir daten /dev/zero daten/gestoert.cap",
                                     "bash -c 'ulimit -v 300000; ulimit -f 20000; exec \"$0\" \"$@\"'");
        EXPECT_EQ(run.exitCode, 1) << jobs;
        EXPECT_EQ(run.out, dir_.File("daten/gestoert.TXT") + "\n") << jobs;
        // The listing's name comes from replacing the last three characters of the capture's name
        // by TXT, so zero becomes zTXT.
        EXPECT_EQ(run.err, "capdecode-cli: " + dir_.File("daten/zTXT") + ": File too large\n") << jobs;
        EXPECT_FALSE(std::filesystem::exists(dir_.File("daten/zTXT"))) << jobs << ": nothing put in place";
        for (const auto& entry : std::filesystem::directory_iterator(dir_.File("daten"))) {
            EXPECT_NE(entry.path().filename().string().rfind(".capdecode-", 0), 0u) << entry.path();
        }
    }
}

TEST_F(CliTest, AHugeLineDecodesInBoundedMemory) {
    // Two lines of 200 MB, the second a repeat, then an event: the listing
    // holds the first once, and the program never holds a whole line.
    constexpr size_t kLine = size_t{200} << 20;
    {
        // One MiB of the letter A, written 200 times for each line, so that the test itself does
        // not hold a whole line either.
        std::string part(1 << 20, 'A');
        FILE* capture = std::fopen(dir_.File("riesig.cap").c_str(), "wb");
        ASSERT_NE(capture, nullptr);
        for (int copy = 0; copy < 2; ++copy) {
            for (size_t done = 0; done < kLine; done += part.size()) std::fwrite(part.data(), 1, part.size(), capture);
            std::fputs("\r\n", capture);
        }
        std::fputs("06,B2,12,05\r\n", capture);
        std::fclose(capture);
    }
    // The time program stands in front of the decoder as a wrapper and writes its largest resident
    // size in KB to the file peak.
    const RunResult run = RunCli(dir_.Path(), "riesig.cap", "/usr/bin/time -f %M -o " + Quoted(dir_.File("peak")));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string listing = dir_.File("riesig.TXT");
    // After the header come the two dashes put before the line, its 200 MiB once, its CR LF and
    // the port line with 29 characters and CR LF, 31 bytes. A repeat that was listed again would
    // double the size.
    EXPECT_EQ(std::filesystem::file_size(listing), HeaderBytes(listing) + 2 + kLine + 2 + 31);
    std::ifstream in(listing, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(HeaderBytes(listing)));
    std::string start(4, '\0');
    in.read(start.data(), 4);
    EXPECT_EQ(start, "--AA");
    // 33 bytes from the end: the CR LF that ends the long line and the 31 bytes of the port line.
    // Start and end are read on their own, so the listing is not loaded.
    in.seekg(-33, std::ios::end);
    std::string end(33, '\0');
    in.read(end.data(), 33);
    EXPECT_EQ(end, "\r\n   40   PORT[B2]   [00010010]\r\n");
#ifndef __SANITIZE_ADDRESS__
    // 64 MiB is under a third of one line, so a program that held a whole line could not stay
    // below it.
    EXPECT_LT(std::stol(ReadBytes(dir_.File("peak"))), 64 * 1024) << "peak KB";
#endif
}

TEST_F(CliTest, CtrlCFinishesTheCapturesBegunAndBeginsNoMore) {
    struct Case {
        const char* jobs;
        std::vector<std::string> held;     // FIFOs: a capture begun and not yet read
        std::vector<std::string> leftOut;  // captures not begun
        int signal = SIGINT;               // SIGTERM stops a batch the same way
    };
    const std::vector<std::string> rest{"daten/tuerstoerung.cap", "daten/COR55-0.CAP"};
    const std::string capture = ReadBytes(dir_.File("daten/gestoert.cap"));
    // Both signals are tried with one and with two jobs. The third case has no capture left over:
    // all were begun, so nothing is reported as left out, but the batch still ends by the signal.
    for (const Case& c : {Case{"1", {"halt1.cap"}, rest}, Case{"2", {"halt1.cap", "halt2.cap"}, rest},
                          Case{"2", {"halt1.cap", "halt2.cap"}, {}}, Case{"1", {"halt1.cap"}, rest, SIGTERM},
                          Case{"2", {"halt1.cap", "halt2.cap"}, rest, SIGTERM}}) {
        std::vector<std::string> args{"--jobs", c.jobs};
        std::string expectedOut;
        for (const std::string& fifo : c.held) {
            ASSERT_EQ(::mkfifo(dir_.File(fifo).c_str(), 0600), 0);
            args.push_back(fifo);
            expectedOut += dir_.File(fifo.substr(0, fifo.size() - 3) + "TXT") + "\n";
        }
        args.insert(args.end(), c.leftOut.begin(), c.leftOut.end());
        const pid_t batch = StartCliInItsOwnGroup(dir_.Path(), args);
        ASSERT_GT(batch, 0);

        std::vector<int> writers;
        // Each open succeeds only once a worker reads that FIFO. When all have succeeded, every
        // job is busy, so the captures after them are certain not to be begun when the signal
        // comes.
        for (const std::string& fifo : c.held) writers.push_back(OpenFifoWhenRead(dir_.File(fifo)));
        const bool held = std::count(writers.begin(), writers.end(), -1) == 0;
        // The terminal signals the whole group: the batch and its workers.
        // A batch that never read its capture is stopped, not waited for.
        ::kill(-batch, held ? c.signal : SIGKILL);
        for (int fd : writers) {
            if (fd < 0) continue;
            // The content arrives only after the signal, so a complete listing shows that the
            // workers went on reading in spite of it.
            EXPECT_EQ(::write(fd, capture.data(), capture.size()), static_cast<ssize_t>(capture.size()));
            ::close(fd);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(batch, &status, 0), batch);
        ASSERT_TRUE(held) << "the batch never read its capture";

        // Ended by the signal, so that a script running it stops too.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "--jobs " << c.jobs << ": " << status;
        EXPECT_EQ(ReadBytes(dir_.File("out")), expectedOut) << c.jobs;
        std::string expectedErr = c.signal == SIGINT
                                      ? "capdecode-cli: Abbruch nach den begonnenen Captures (noch einmal Strg+C: sofort)\n"
                                      : "capdecode-cli: Abbruch nach den begonnenen Captures (SIGTERM)\n";
        if (!c.leftOut.empty()) {
            // rest holds two captures, so with two FIFOs the message says 2 of 4.
            expectedErr += "capdecode-cli: abgebrochen: 2 von " + std::to_string(c.held.size() + 2) +
                           " Captures nicht dekodiert\n";
        }
        EXPECT_EQ(ReadBytes(dir_.File("err")), expectedErr) << c.jobs;
        for (const std::string& fifo : c.held) {
            const std::string listing = dir_.File(fifo.substr(0, fifo.size() - 3) + "TXT");
            EXPECT_EQ(BodyFrom(listing, 9), Expected("gestoert.expected")) << "--jobs " << c.jobs << ": whole";
            // The next case uses the same names: mkfifo would fail on a FIFO that is still there,
            // and an old listing could pass for a new one.
            std::filesystem::remove(listing);
            std::filesystem::remove(dir_.File(fifo));
        }
        for (const std::string& name : c.leftOut) {
            EXPECT_FALSE(std::filesystem::exists(dir_.File(name.substr(0, name.size() - 3) + "TXT"))) << name;
        }
        const auto logOn = ReadCrLfLines(dir_.File("log/anmeldung.log"));
        ASSERT_FALSE(logOn.empty());
        EXPECT_NE(logOn.back().find(" - zu  ** "), std::string::npos) << "the logs are closed";
    }
}

// Eight captures, copies of the examples, with one that does not exist in the middle.
std::vector<std::string> JobCaptures(const TempDir& dir) {
    // The names run from k0 to k7 and take the three examples in turn, so k0, k3 and k6 are copies
    // of COR55-0. The missing capture comes after k2, with work before and behind it.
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
        // The missing capture has no line in the expected output; the others keep the order of the
        // arguments, whichever worker finishes first.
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
    // Without the missing capture both runs can be required to end with 0.
    std::erase(captures, "daten/absent.cap");
    std::string names;
    for (const std::string& capture : captures) names += " " + capture;
    ASSERT_EQ(RunCli(dir_.Path(), "--jobs 1 --types=0-15" + names).exitCode, 0);
    std::vector<std::string> sequential;
    for (const std::string& capture : captures) {
        // Kept in memory, because the run with four jobs writes the same listing files again.
        sequential.push_back(WithoutTimeLine(dir_.File(capture.substr(0, capture.size() - 3) + "TXT")));
    }
    ASSERT_EQ(RunCli(dir_.Path(), "--jobs 4 --types=0-15" + names).exitCode, 0);
    for (size_t i = 0; i < captures.size(); ++i) {
        EXPECT_EQ(WithoutTimeLine(dir_.File(captures[i].substr(0, captures[i].size() - 3) + "TXT")), sequential[i])
            << captures[i];
    }
}

TEST_F(CliTest, SummaryAsJsonLinesIsReadBackWithEveryKey) {
    const RunResult run = RunCli(dir_.Path(), "--summary=json --jobs 2 daten/COR55-0.CAP daten/gestoert.cap daten/tuerstoerung.cap");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<nlohmann::json> objects;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));  // throws on bad UTF-8
    ASSERT_EQ(objects.size(), 3u);
    const char* names[] = {"COR55-0", "gestoert", "tuerstoerung"};
    for (size_t i = 0; i < objects.size(); ++i) {
        const nlohmann::json& object = objects[i];
        for (const char* key : {"capture", "listing", "lines", "header", "time", "kinds", "panics", "malformed", "events", "bits"}) {
            EXPECT_TRUE(object.contains(key)) << names[i] << ": " << key;
        }
        const std::string listing = dir_.File("daten/") + names[i] + ".TXT";
        EXPECT_EQ(object["listing"], listing);
        EXPECT_EQ(BodyFrom(listing, 9), Expected(std::string(names[i]) + ".expected")) << "the listing is written as ever";
        // The count includes the nine header lines, which header gives on its own, so a reader can
        // work out the body.
        EXPECT_EQ(object["lines"], ReadCrLfLines(listing).size());
        EXPECT_EQ(object["header"], 9);
        uint64_t counted = 0;
        for (const char* kind : {"time", "comment", "malformed", "panic", "port", "copy", "approach", "rd", "kb", "ta", "event", "text"}) {
            ASSERT_TRUE(object["kinds"].contains(kind)) << kind;
            counted += object["kinds"][kind].get<uint64_t>();
        }
        // Each body line has exactly one kind: the twelve counts and the nine header lines must
        // add up to all lines, so a line counted twice or not at all is noticed.
        EXPECT_EQ(counted + 9, object["lines"].get<uint64_t>()) << names[i];
        // Three ports of eight bits. Index 16 further down is the first bit of the third port,
        // C3.0.
        ASSERT_EQ(object["bits"].size(), 24u);
        for (const nlohmann::json& bit : object["bits"]) {
            for (const char* key : {"bit", "name", "rises", "falls", "first", "ones"}) EXPECT_TRUE(bit.contains(key)) << key;
        }
    }
    const nlohmann::json& doors = objects[2];
    EXPECT_EQ(doors["capture"], dir_.File("daten/tuerstoerung.cap"));
    EXPECT_EQ(doors["time"], nlohmann::json({{"first", "2: 0: 0"}, {"last", "2: 0: 8"}, {"seconds", 8}}));
    ASSERT_EQ(doors["panics"].size(), 10u);
    EXPECT_EQ(doors["panics"][1], nlohmann::json({{"count", 1}, {"first", 15}, {"last", 15}, {"module", "IP"}, {"code", "17:6"},
                                                  {"text", "Schachtkopierung gest\u00f6rt, Z\u00e4hler 6"}}));
    EXPECT_EQ(doors["panics"][9]["code"], nullptr) << "REC has no code";
    EXPECT_EQ(doors["events"][0]["class"], "TA");
    EXPECT_EQ(doors["bits"][16]["bit"], "C3.0");
    EXPECT_EQ(doors["bits"][16]["name"], "T\u00fcr-A: AUF");
    EXPECT_EQ(doors["bits"][16]["first"], 13);
    EXPECT_FALSE(objects[1]["malformed"].empty());
}

TEST_F(CliTest, SummaryForPeopleAfterTheAnnotations) {
    const RunResult run = RunCli(dir_.Path(), "--summary --drive --doors daten/tuerstoerung.cap");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // --drive puts four lines in front of the usual nine, so the header counts 13, and with the
    // capture's 24 lines the listing has 37.
    for (const std::string& part : {dir_.File("daten/tuerstoerung.cap") + "\n  Liste: " + dir_.File("daten/tuerstoerung.TXT"),
                                    std::string("Zeilen: 37, davon Kopf: 13"), std::string("Zeit: 2: 0: 0 bis 2: 0: 8, 8 s"),
                                    std::string("  PANIC:\n    IP 17:5  1x  Zeile 18: Schachtkopierung 3/17: Code 11"),
                                    std::string("    REC  1x  Zeile 28: [7:1:1]"),
                                    std::string("C3.2 T\u00fcr-B: AUF: 1 steigend, 1 fallend, erste Flanke Zeile 17")}) {
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    }
}

// What DuckDB makes of event exports (tests/duckdb/read_events.mjs): per file
// the records per kind and each record's line, text and capture line.
nlohmann::json ReadWithDuckDb(const std::vector<std::string>& files, const std::string& folder) {
    TempDir io;
    // The script runs in the folder where its modules are, so the file names have to be full
    // paths. HOME points to a temporary folder, which keeps anything DuckDB puts there away from
    // the user's.
    std::string command = "cd " + Quoted(CAPDECODE_DUCKDB_DIR) + " && HOME=" + Quoted(io.Path()) + " node read_events.mjs";
    for (const std::string& file : files) command += " " + Quoted(folder + "/" + file);
    command += " >" + Quoted(io.File("out")) + " 2>" + Quoted(io.File("err"));
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << "node and DuckDB (bash .ci/install-deps tests installs them): " << ReadBytes(io.File("err"));
    // After a failure the output may be no JSON at all, so it is not parsed; the failure itself is
    // already reported with the script's messages.
    return status == 0 ? nlohmann::json::parse(ReadBytes(io.File("out"))) : nlohmann::json::object();
}

TEST_F(CliTest, EventsAreReadByDuckDbAndAgreeWithTheSummaryAndTheListing) {
    const std::string captures = " daten/COR55-0.CAP daten/gestoert.cap daten/tuerstoerung.cap";
    const RunResult jsonl = RunCli(dir_.Path(), "--summary=json --events=jsonl --jobs 2" + captures);
    ASSERT_EQ(jsonl.exitCode, 0) << jsonl.err;
    std::vector<nlohmann::json> summaries;
    std::istringstream lines(jsonl.out);
    for (std::string line; std::getline(lines, line);) summaries.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(summaries.size(), 3u);

    const char* names[] = {"COR55-0", "gestoert", "tuerstoerung"};
    std::vector<std::string> files;
    for (const char* name : names) files.push_back(std::string("daten/") + name + ".jsonl");
    const nlohmann::json asJsonl = ReadWithDuckDb(files, dir_.Path());
    for (size_t i = 0; i < std::size(names); ++i) {
        const nlohmann::json& read = asJsonl[dir_.File(files[i])];
        nlohmann::json kinds = nlohmann::json::object();
        for (const auto& [kind, count] : summaries[i]["kinds"].items()) {
            // The summary lists all kinds, also those with a count of 0. The events file has no
            // records for those, so they are dropped before the comparison.
            if (count.get<int>() > 0) kinds[kind] = count;
        }
        EXPECT_EQ(read["kinds"], kinds) << names[i] << ": the records per kind are the summary's";
        // Each record's line is the listing's line of that number.
        const std::vector<std::string> listing = ReadCrLfLines(dir_.File("daten/") + names[i] + ".TXT");
        // One record for each body line and none for the header.
        ASSERT_EQ(read["rows"].size(), listing.size() - 9) << names[i];
        uint64_t captureLine = 0;
        for (const nlohmann::json& row : read["rows"]) {
            const size_t line = row["line"].get<size_t>();
            ASSERT_LE(line, listing.size());
            // line counts from 1 and includes the header. The listing is Windows-1252 and the
            // events are UTF-8, so the listing's text is converted before the comparison.
            EXPECT_EQ(row["text"], Cp1252ToUtf8(listing[line - 1])) << names[i] << " line " << line;
            // Must grow from record to record, and starts above 0. It may skip numbers, since a
            // capture line need not give a listing line.
            EXPECT_GT(row["capture_line"].get<uint64_t>(), captureLine) << names[i] << " line " << line;
            captureLine = row["capture_line"].get<uint64_t>();
        }
    }
    // The CSV with the annotations: the same records, their texts as the annotated listing has them.
    const RunResult csv = RunCli(dir_.Path(), "--events=csv --drive --doors" + captures);
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    // The nested find looks for the second line feed, so this is the first capture's listing and
    // events file.
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n', csv.out.find('\n') + 1) + 1),
              dir_.File("daten/COR55-0.TXT") + "\n" + dir_.File("daten/COR55-0.csv") + "\n")
        << "each events file is named after its listing";
    files.clear();
    for (const char* name : names) files.push_back(std::string("daten/") + name + ".csv");
    const nlohmann::json asCsv = ReadWithDuckDb(files, dir_.Path());
    for (size_t i = 0; i < std::size(names); ++i) {
        const nlohmann::json& read = asCsv[dir_.File(files[i])];
        const std::vector<std::string> listing = ReadCrLfLines(dir_.File("daten/") + names[i] + ".TXT");
        ASSERT_EQ(read["rows"].size(), listing.size() - 13) << names[i] << ": the drive stamp is header";
        for (const nlohmann::json& row : read["rows"]) {
            EXPECT_EQ(row["text"], Cp1252ToUtf8(listing[row["line"].get<size_t>() - 1])) << names[i];
        }
        // Format and annotations change the texts but not how the lines are sorted into kinds.
        EXPECT_EQ(read["kinds"], asJsonl[dir_.File(std::string("daten/") + names[i] + ".jsonl")]["kinds"]) << names[i];
    }
}

TEST_F(CliTest, EventsKeepEveryByteAndFollowTheirFieldList) {
    // NUL, control characters, quotes, commas and 0x80-0x9F in a comment; a
    // malformed line; a stream of two captures to standard output.
    test::WriteBytes(dir_.File("roh.cap"), std::string("; a\0b\x01" "c\x1B \"q\", \x85\x9F\xFC", 16) + "\r\n06,B2,12,05\r\n"
                                               "xx\r\n");
    const RunResult csv = RunCli(dir_.Path(), "--events=csv --stdout roh.cap daten/tuerstoerung.cap");
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("roh.TXT"))) << "the records take the listing's place";
    test::WriteBytes(dir_.File("stream.csv"), csv.out);
    const RunResult fields = RunCli(dir_.Path(), "--list-fields");
    ASSERT_EQ(fields.exitCode, 0);
    // Python's csv module: one header row, the field list's names, 16 columns in every row.
    TempDir io;
    // The script checks the stream with a CSV reader of its own kind: the header must equal the
    // names in the field list, each row must have as many columns, and the header may appear once
    // although two captures were written. It then prints the number of records and the fifth
    // column of the first, the text, as hexadecimal digits, because control characters would not
    // survive a plain print.
    test::WriteBytes(io.File("check.py"),
                     "import csv, sys\n"
                     "names = [line.split()[0] for line in open(sys.argv[2], encoding='utf-8') if line.strip()]\n"
                     "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))\n"
                     "assert rows[0] == names, (rows[0], names)\n"
                     "assert all(len(row) == len(names) for row in rows), 'columns'\n"
                     "assert sum(1 for row in rows if row[0] == 'capture') == 1, 'one header'\n"
                     "print(len(rows) - 1)\n"
                     "print(rows[1][4].encode('utf-8').hex())\n");
    test::WriteBytes(io.File("fields"), fields.out);
    // The man page's table has every field, as --list-fields gives them.
    const std::string manPage = ReadBytes(std::string(CAPDECODE_EXAMPLES_DIR) + "/../cli/capdecode-cli.1");
    std::istringstream fieldLines(fields.out);
    for (std::string line; std::getline(fieldLines, line);) {
        const std::string name = line.substr(0, line.find(' '));
        // In the man page's table a field stands at the start of a line with a tab behind it; both
        // are part of the search, so that the name somewhere in a sentence does not count.
        EXPECT_NE(manPage.find("\n" + name + "\t"), std::string::npos) << name;
    }
    const std::string command = "python3 " + Quoted(io.File("check.py")) + " " + Quoted(dir_.File("stream.csv")) + " " +
                                Quoted(io.File("fields")) + " >" + Quoted(io.File("out")) + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadBytes(io.File("out"));
    // The length is given because the text holds a NUL, where a plain string would end. It has to
    // be the same as in the capture written above.
    const std::string comment = Cp1252ToUtf8(std::string_view("; a\0b\x01" "c\x1B \"q\", \x85\x9F\xFC", 16));
    std::string hex;
    // Two digits for each byte, the high half first: 0x1B gives 1b.
    for (const unsigned char c : comment) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    EXPECT_EQ(ReadBytes(io.File("out")), "27\n" + hex + "\n") << "3 records and 24 of the other capture";

    const RunResult jsonl = RunCli(dir_.Path(), "--events=jsonl roh.cap");
    ASSERT_EQ(jsonl.exitCode, 0) << jsonl.err;
    const nlohmann::json read = ReadWithDuckDb({"roh.jsonl"}, dir_.Path())[dir_.File("roh.jsonl")];
    EXPECT_EQ(read["rows"][0]["text"], comment);
    EXPECT_EQ(read["kinds"], nlohmann::json({{"comment", 1}, {"port", 1}, {"malformed", 1}}));
    std::istringstream records(ReadBytes(dir_.File("roh.jsonl")));
    std::string record;
    std::getline(records, record);
    // The second call replaces the comment's record with that of the port line. Its line is 11,
    // after nine header lines and the comment, and its step is 5 * 8 = 40. Fields that do not
    // apply to the kind are present as null, not left out.
    std::getline(records, record);
    EXPECT_EQ(nlohmann::json::parse(record),
              nlohmann::json({{"capture", dir_.File("roh.cap")}, {"line", 11}, {"capture_line", 2}, {"kind", "port"},
                              {"text", "   40   PORT[B2]   [00010010]"}, {"type", 6}, {"bytes", "06,B2,12,05"},
                              {"step", 40}, {"time", nullptr}, {"port", "B2"}, {"bits", "00010010"},
                              {"module", nullptr}, {"code", nullptr}, {"message", nullptr}, {"drive", nullptr},
                              {"doors", nullptr}}));
}

TEST_F(CliTest, WhereNamesTheLinesWhereAConditionStartsToHoldAndWritesNoListing) {
    for (const char* text : {"B2.3=1", "B2.7=^ C3.0=0", "C3.0=1", "A1.6=1 B2.4=v"}) {
        const RunResult run = RunCli(dir_.Path(), std::string("--where '") + text + "' --jobs 2 daten/COR55-0.CAP daten/tuerstoerung.cap");
        ASSERT_EQ(run.exitCode, 0) << text << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir_.File("daten/COR55-0.TXT"))) << "it only reads";
        // The chart's runs of the golden listings, under a header of nine lines.
        std::string expected;
        for (const char* name : {"COR55-0", "tuerstoerung"}) {
            const std::vector<std::string> body = test::SplitCrLfLines(Expected(std::string(name) + ".expected"));
            // The expected output is worked out from the golden listings with the program's own
            // chart code. The nine dummy lines stand for the header, so that the indexes of the
            // runs match those of a real listing.
            SignalChartBuilder builder(9);
            for (int idx = 0; idx < 9; ++idx) builder.AddLine("Kopf");
            for (const std::string& line : body) builder.AddLine(line);
            ConditionError error;
            // A run covers the lines from first to before end, but only its start is printed: the
            // condition is named where it begins to hold, not on each line. ParseCondition's
            // result is used unchecked because the four texts are valid.
            for (const auto& [first, end] : ConditionRuns(builder.Finish(), *ParseCondition(text, error))) {
                expected += dir_.File("daten/") + name + ".TXT:" + std::to_string(first + 1) + ":" +
                            Cp1252ToUtf8(body[static_cast<size_t>(first - 9)]) + "\n";
            }
        }
        EXPECT_EQ(run.out, expected) << text;
    }
    const RunResult none = RunCli(dir_.Path(), "--where C3.7=1 daten/COR55-0.CAP");
    EXPECT_EQ(none.exitCode, 0) << "no match is no failure";
    EXPECT_EQ(none.out, "");
    // In the first case the position counts from 1: the 2 is the sixth character of B2.3=2. The
    // others combine --where with another output, and all are refused as wrong usage, with status
    // 2.
    const struct {
        const char* args;
        const char* message;
    } refused[] = {
        {"--where 'B2.3=2' daten/COR55-0.CAP", "--where: Bedingung, Zeichen 6: Wert 1, 0"},
        {"--where B2.3=1 --vcd daten/COR55-0.CAP", "kein --vcd"},
        {"--where B2.3=1 --events=csv daten/COR55-0.CAP", "kein --events"},
        {"--where B2.3=1 --summary daten/COR55-0.CAP", "nur eine Ausgabe auf die Standardausgabe"},
    };
    for (const auto& c : refused) {
        const RunResult run = RunCli(dir_.Path(), c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
    }
}

}  // namespace
}  // namespace capdecode
