// Bad input and failing files: the run must neither crash nor lose a file,
// and a failure must carry the system's message.

#include "app/decode_run.h"
#include "decoder/decoder_file.h"
#include "decoder/decoder_startup.h"
#include "decoder/line_decoder.h"
#include "env/environment.h"
#include "env/output_file.h"
#include "env/text_file.h"
#include "env/warnings.h"
#include "tests/listing_forms.h"
#include "tests/program_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <csignal>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace capdecode {
namespace {

using test::DecodeCaptureLine;

using namespace std::string_literals;
using test::ReadBytes;
using test::ReadCrLfLines;
using test::WriteBytes;

using FaultTest = test::ProgramTest;

// Each test lays out captures, listings or settings under dir_, runs the decoder or the file
// writer on them, and judges by what is on disk, by the lines returned or by the std::system_error
// thrown. Steps that depend on file modes go through WithoutRoot, whose forked child hands back a
// single pass or fail, so those checks are folded into one bool instead of using test macros.
// Folders made read-only get their write permission back at the end of the test.
TEST_F(FaultTest, OddCapturesDecodeWithoutHarm) {
    std::string lfOnly;
    for (int i = 0; i < 100000; ++i) lfOnly += "06,B2,12,05\n";
    struct Case {
        const char* name;
        std::string capture;
        // In the LF-only case the bits come from the third column: hex 12 is 00010010.
        std::string firstBodyLine;
    } cases[] = {
        {"a line of several MB", std::string(5 << 20, 'A') + "\r\n", "--" + std::string(5 << 20, 'A')},
        {"only 0x00 bytes", std::string(100000, '\0'), "--" + std::string(100000, '\0')},
        {"only 0xFF bytes", std::string(100000, '\xFF'), "--" + std::string(100000, '\xFF')},
        {"LF-only line ends make one line, decoded by its first columns", lfOnly, "   40   PORT[B2]   [00010010]"},
    };
    for (const Case& c : cases) {
        WriteBytes(dir_.File("odd.cap"), c.capture);
        const auto lines = ReadCrLfLines(WriteListing(dir_.File("odd.cap"), {}));
        // Nine header lines and one body line. This must stop the test when it fails, since
        // lines[9] is read next.
        ASSERT_EQ(lines.size(), 10u) << c.name;
        // Comparing inside EXPECT_TRUE keeps a failure from printing strings of several MB, as
        // EXPECT_EQ would.
        EXPECT_TRUE(lines[9] == c.firstBodyLine) << c.name;
        EXPECT_TRUE(ReadBytes(dir_.File("odd.cap")) == c.capture) << c.name << ": capture unchanged";
    }
}

// Runs check in a child process without root's right to ignore file modes:
// as user nobody when the tests run as root. Returns check's result.
bool WithoutRoot(const std::function<bool()>& check) {
    // The child works on its own copy of the program's state, so settings, signal handling and
    // limits changed inside check never reach the later tests.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to go first: once setuid has given up root, setgid would be refused. If
        // either call fails, check does not run and the result is false.
        const bool dropped = ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
        ::_exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit code and counts as a failure, so a crash inside check
    // is noticed too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(FaultTest, PermissionsAreReportedAndNothingIsLost) {
    ::chmod(dir_.Path().c_str(), 0777);
    const std::string capture = "06,B2,12,05\r\n";
    // A run that ends without an exception counts as false, as does a system_error with another
    // errno value.
    auto failsWith = [](const std::string& captureFile, int expected) {
        try {
            WriteListing(captureFile, {});
        } catch (const std::system_error& e) {
            return e.code().value() == expected;
        }
        return false;
    };

    // An unreadable capture: no listing appears.
    WriteBytes(dir_.File("locked.cap"), capture);
    ::chmod(dir_.File("locked.cap").c_str(), 0);
    EXPECT_TRUE(WithoutRoot([&] { return failsWith(dir_.File("locked.cap"), EACCES); }));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("locked.TXT")));

    // A read-only listing in a read-only folder (a copied CD): capture and old listing stay.
    std::filesystem::create_directory(dir_.File("readonly"));
    // Both files are written before the modes are tightened, because the folder takes no new
    // entries at 0555.
    WriteBytes(dir_.File("readonly/run.cap"), capture);
    WriteBytes(dir_.File("readonly/run.TXT"), "old listing");
    ::chmod(dir_.File("readonly/run.TXT").c_str(), 0444);
    ::chmod(dir_.File("readonly").c_str(), 0555);
    EXPECT_TRUE(WithoutRoot([&] { return failsWith(dir_.File("readonly/run.cap"), EACCES); }));
    EXPECT_EQ(ReadBytes(dir_.File("readonly/run.cap")), capture);
    EXPECT_EQ(ReadBytes(dir_.File("readonly/run.TXT")), "old listing");
    ::chmod(dir_.File("readonly").c_str(), 0755);
}

TEST_F(FaultTest, DecoderFileTurnedUnreadableKeepsTheListingWhole) {
    ::chmod(dir_.Path().c_str(), 0777);
    // Set-up belongs in the child too: the files are then owned by the user it runs as, who may
    // change their modes, and the 0777 folder lets that user create them.
    EXPECT_TRUE(WithoutRoot([&] {
        WriteBytes(dir_.File("decoder.ini"), "[test]\nkennung=version-3\n[2:3]\n5=Door open\n");
        WriteBytes(dir_.File("settings.INI"), "[files]\ndecodefile=" + dir_.File("decoder.ini") + "\n");
        WriteBytes(dir_.File("run.cap"), "02,03,05,01\r\n06,B2,12,05\r\n");
        InitEnvironment({"capdecode", "/i=" + dir_.File("settings.INI")});
        StartDecoder();
        auto body = [&] {
            const auto lines = ReadCrLfLines(WriteListing(dir_.File("run.cap"), {}));
            // Drops the nine header lines; the min keeps the start iterator in range when a
            // listing is shorter.
            return std::vector<std::string>(lines.begin() + std::min<size_t>(9, lines.size()), lines.end());
        };
        const bool before = body() == std::vector<std::string>{"    8   KB Door open", "   40   PORT[B2]   [00010010]"};
        ::chmod(dir_.File("decoder.ini").c_str(), 0);
        const bool plain = body() == std::vector<std::string>{"    8   KB 2:3,5", "   40   PORT[B2]   [00010010]"};
        // The order matters: the first TakeWarnings collects what has gathered up to the plain
        // run, then the comma operator decodes again while the file is still unreadable, and that
        // run must add no warning.
        const bool warnedOnce = TakeWarnings().size() == 1 && (body(), TakeWarnings().empty());
        ::chmod(dir_.File("decoder.ini").c_str(), 0666);  // readable again: its texts come back
        const bool after = body().front() == "    8   KB Door open";
        return before && plain && warnedOnce && after;
    }));
}

TEST_F(FaultTest, SaveInAReadOnlyFolderWritesInPlace) {
    ::chmod(dir_.Path().c_str(), 0777);
    std::filesystem::create_directory(dir_.File("ro"));
    const std::string file = dir_.File("ro/list.LST");
    // The mode 0666 set next lets user nobody write this file even when root created it.
    WriteBytes(file, "old listing\r\n");
    ::chmod(file.c_str(), 0666);
    WriteBytes(dir_.File("ro/locked.LST"), "locked\r\n");
    ::chmod(dir_.File("ro/locked.LST").c_str(), 0444);
    ::chmod(dir_.File("ro").c_str(), 0555);
    auto throws = [](const std::string& name, const std::string& bytes) {
        try {
            ReplaceFileAtomically(name, bytes);
        } catch (const std::system_error&) {
            return true;
        }
        return false;
    };
    EXPECT_TRUE(WithoutRoot([&] {
        // No temporary file fits beside it, but the file itself takes the text.
        ReplaceFileAtomically(file, "new\r\n");
        const bool saved = ReadBytes(file) == "new\r\n";
        // A failed write puts the old content back: a file-size limit makes it fail.
        ::signal(SIGXFSZ, SIG_IGN);
        // The five bytes of "new\r\n" fit under the limit of 8, so the old content can be put
        // back, while 100 bytes cannot be written. Ignoring SIGXFSZ turns the overrun into a write
        // error; by default the signal would end the child.
        const rlimit limit{8, 8};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool failed = throws(file, std::string(100, 'x'));
        const bool restored = ReadBytes(file) == "new\r\n";
        // A file that may not be written reports and stays, and so does a new name.
        const bool locked = throws(dir_.File("ro/locked.LST"), "x") && ReadBytes(dir_.File("ro/locked.LST")) == "locked\r\n";
        const bool fresh = throws(dir_.File("ro/new.LST"), "x") && !std::filesystem::exists(dir_.File("ro/new.LST"));
        return saved && failed && restored && locked && fresh;
    }));
    // The two entries are list.LST and locked.LST; a leftover temporary file would make it three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.File("ro")), {}), 2) << "nothing left beside";
    ::chmod(dir_.File("ro").c_str(), 0755);
}

TEST_F(FaultTest, CaptureRemovedDuringTheRunStillDecodesInFull) {
    std::string capture;
    for (int i = 0; i < 5000; ++i) capture += "06,B2," + std::string(i % 2 ? "12" : "13") + ",05\r\n";
    WriteBytes(dir_.File("gone.cap"), capture);
    DecodeRunOptions options;
    options.editLine = [&](std::string&, size_t index) {
        // Removing the file takes away only its name: a handle already open can still read it, but
        // opening it again by name would fail.
        if (index == 10) std::filesystem::remove(dir_.File("gone.cap"));
    };
    EXPECT_EQ(ReadCrLfLines(WriteListing(dir_.File("gone.cap"), options)).size(), 9u + 5000u);
}

TEST_F(FaultTest, HostileSettingsAndDecoderFilesStillStart) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string binary(1 << 20, '\0');
    for (char& c : binary) c = static_cast<char>(random());
    // This text serves as the decoder file, so its DataDir must not turn up as the data folder;
    // the case expects an empty one.
    const std::string huge = "[files]\nDataDir=/huge\n" + std::string(100 << 20, 'x');
    struct Case {
        const char* name;
        std::string settingsTail;  // after a [files] section that names the decoder file
        std::string decoderFile;
        // Values holding a NUL need the s suffix, since a plain literal would end at the NUL when
        // converted to std::string.
        std::string dataDir;
        std::string kbText;
    } cases[] = {
        {"binary files", binary, binary, "", "2:3,5"},
        {"100 MB without a line end", std::string(100 << 20, 'x'), huge, "", "2:3,5"},
        {"NUL inside a value", "DataDir=/a\0b\n"s, "[test]\nkennung=version-3\n[2:3]\n5=X\0Y\n"s, "/a\0b"s, "X\0Y"s},
        {"0x1A ends the file", "DataDir=/kept\n\x1A" "DataDir=/lost\n",
         "[test]\nkennung=version-3\n[2:3]\n5=seen\n\x1A[2:3]\n6=unseen\n", "/kept", "seen"},
    };
    for (const Case& c : cases) {
        // Without the reset, a case could pass or fail on settings left by the one before.
        test::ResetProgramState();
        WriteBytes(dir_.File("decoder.ini"), c.decoderFile);
        WriteBytes(dir_.File("settings.INI"), "[files]\ndecodefile=" + dir_.File("decoder.ini") + "\n" + c.settingsTail);
        ASSERT_NO_THROW(InitEnvironment({"capdecode", "/i=" + dir_.File("settings.INI")})) << c.name;
        EXPECT_EQ(GetDataDir(), c.dataDir) << c.name;
        // StartDecoder comes after InitEnvironment, which reads the settings that name the decoder
        // file.
        ASSERT_NO_THROW(StartDecoder()) << c.name;
        EXPECT_EQ(DecodeCaptureLine("02,03,05,01"), "    8   KB " + c.kbText) << c.name;
        CloseEnvironment();
    }
}

}  // namespace
}  // namespace capdecode
