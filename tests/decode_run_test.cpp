/*
 * Tests the way from a capture file to its listing: splitting into lines, dropping repeats,
 * decoding, the header, the listing's name, the VCD made along the way, and the refusal to write
 * over files that must stay. Tests on the DecodeRunTest fixture put a capture into a temporary
 * folder, run WriteListing and compare the result, often without its header. Decoding depends on
 * program-wide state such as EventFilter and IniStore, so the tables of repeat and splitting rules
 * reset that state before each case. Long lines and the VCD are checked by producing the same
 * result in two ways.
 */
#include "app/decode_run.h"
#include "app/listing_vcd.h"
#include "app/signal_vcd.h"
#include "app/session.h"
#include "decoder/line_decoder.h"
#include "decoder/port_events.h"
#include "env/capture_reader.h"
#include "env/environment.h"
#include "env/ini_store.h"
#include "tests/listing_forms.h"
#include "tests/program_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace capdecode {
namespace {

using test::BuildSignalChart;

using test::ReadBytes;
using test::ReadCrLfLines;
using test::TempDir;
using test::WriteBytes;

// Has to agree with the number of lines that the HeaderLines test expects; otherwise header lines
// would slip into the compared bodies, or body lines would be lost.
constexpr size_t kHeaderLines = 9;

// A listing shorter than the header gives an empty body, because the start is capped at the number
// of lines.
std::vector<std::string> Body(const std::string& listing) {
    auto lines = ReadCrLfLines(listing);
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(kHeaderLines, lines.size())), lines.end()};
}

// The test framework builds a new fixture for each test, so options_ starts from its defaults.
// Within one test, DecodeBody calls with the same name replace the earlier capture and its
// listing.
class DecodeRunTest : public test::ProgramTest {
protected:
    // Decodes capture bytes and returns the listing body.
    std::vector<std::string> DecodeBody(const std::string& bytes, const std::string& name = "run.cap") {
        WriteBytes(dir_.File(name), bytes);
        return Body(WriteListing(dir_.File(name), options_));
    }

    DecodeRunOptions options_;
};

// The time line does not make the run forget the event before it, so the third 01,05,02,10 is
// still dropped as a repeat. The closing comment is listed again because an event was listed since
// its first appearance. The empty line gives no output. The time bytes come low byte first in
// steps of two seconds: 2C,01 is 0x012C = 300, hence ten minutes. The last byte of an event
// appears times eight, 0x10 as 128 and 0x18 as 192.
TEST_F(DecodeRunTest, WorkedExampleOfRepeatsAndTimeLines) {
    EventFilter = kDefaultEventTypes.Without(2);  // type 2 yields nothing
    const auto body = DecodeBody(
        "; capture of car 2\r\n01,05,02,10\r\n01,05,02,10\r\nFE,2C,01,00\r\n01,05,02,10\r\n\r\n"
        "02,03,00,20\r\n03,04,01,18\r\n; capture of car 2\r\n");
    EXPECT_EQ(body, (std::vector<std::string>{"; capture of car 2", "  128   RD 1:2,5", "-- 0:10: 0",
                                              "  192   TA 3:4,1", "; capture of car 2"}));
}

TEST_F(DecodeRunTest, ShaftCopyTextIsTheRunsOwn) {
    // The copy text an earlier run ended with does not suppress this run's
    // first copy line.
    const std::string capture = "07,01,2D,00\r\n06,B2,12,05\r\n07,01,2D,00\r\n";
    // The second copy line is missing although a port line stands between the two, so it is
    // dropped for its unchanged copy text and not by the rule for repeated lines.
    const std::vector<std::string> expected{"    0             >[ 1]< a-bF-U", "   40   PORT[B2]   [00010010]"};
    EXPECT_EQ(DecodeBody(capture), expected);
    EXPECT_EQ(DecodeBody(capture), expected) << "the next run starts afresh too";
}

// A line is compared only with the last one remembered, so a repeat comes back once another event
// was listed in between. Time lines are not remembered, so equal ones both appear. A comment needs
// its semicolon in the first column; other text that cannot be decoded is listed after "--" and
// padded with blanks.
TEST_F(DecodeRunTest, RepeatRules) {
    struct Case {
        const char* name;
        const char* capture;
        std::vector<std::string> body;
    } cases[] = {
        {"empty capture", "", {}},
        {"repeated comments listed once", ";a\r\n;a\r\n;b\r\n", {";a", ";b"}},
        {"another event between repeats", "06,B2,12,05\r\n06,A1,00,05\r\n06,B2,12,05\r\n",
         {"   40   PORT[B2]   [00010010]", "   40   PORT[A1]   [00000000]", "   40   PORT[B2]   [00010010]"}},
        {"equal time lines in a row are both listed", "FE,10,0E,00\r\nFE,10,0E,00\r\n",
         {"-- 2: 0: 0", "-- 2: 0: 0"}},
        {"a line of blanks goes to the decoder", "   \r\n", {"--           "}},
        {"semicolon after blanks is no comment", " ;x\r\n", {"-- ;x        "}},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so what one decode leaves in program-wide state must not
        // reach the next.
        test::ResetProgramState();
        EXPECT_EQ(DecodeBody(c.capture), c.body) << c.name;
    }
}

TEST_F(DecodeRunTest, RepeatsAcrossTheListingsWrittenParts) {
    // Megabytes of listing: whichever line ends a part written out, its
    // repeat comes next and must still be dropped.
    std::string capture;
    // About 3 MB of expected listing. The growing number makes each line unique, so a repeat that
    // got through, or a line lost where two parts meet, shows up in the comparison.
    std::vector<std::string> expected;
    for (int i = 0; i < 100000; ++i) {
        const std::string line = "; line " + std::to_string(i) + std::string(16, '.');
        capture += line + "\r\n" + line + "\r\n";
        expected.push_back(line);
    }
    EXPECT_EQ(DecodeBody(capture), expected);
}

// CR ends a line and takes one LF with it; a further LF is the first character of the next line,
// which is why "\n;b" no longer counts as a comment. LF alone ends nothing, so the LF-only file is
// a single line whose first columns give one event. Text in front of 0x1A still counts as a line.
TEST_F(DecodeRunTest, LineSplitting) {
    struct Case {
        const char* name;
        std::string capture;
        std::vector<std::string> body;
    } cases[] = {
        {"last line without line end", ";a\r\n;b", {";a", ";b"}},
        {"CR alone ends a line", ";a\r;b\r", {";a", ";b"}},
        {"LF after CR belongs to the line end", ";a\r\n\n;b", {";a", "--\n;b        "}},
        {"0x1A ends the input", ";a\r\n;b\x1A;c\r\n;d\r\n", {";a", ";b"}},
        {"LF-only file is one line", "06,B2,12,05\n06,A1,00,05\n", {"   40   PORT[B2]   [00010010]"}},
    };
    for (const Case& c : cases) {
        test::ResetProgramState();
        EXPECT_EQ(DecodeBody(c.capture), c.body) << c.name;
    }
}

// Lines too long to hold go by their offset, or through a temporary file
// where the capture cannot be read again (a FIFO): the listing is byte for
// byte the one made with every line held whole.
TEST_F(DecodeRunTest, LongLinesGoInPartsWithTheSameBytes) {
    // The size includes the tail but not the line end, so two lines of equal size can differ in
    // their last byte alone.
    const auto line = [](size_t size, char fill, std::string_view tail = {}) {
        return std::string(size - tail.size(), fill) + std::string(tail) + "\r\n";
    };
    // Each tag text is 21 characters long, so the replacements keep the line at 3000. All three
    // start well beyond the 512-byte limit and are therefore not in the part of the line seen
    // first.
    std::string deepTags(3000, 'x');
    deepTags.replace(1500, 21, "PORT[B2]   [10100000]");
    deepTags.replace(2600, 21, "PORT[C3]   [00010010]");
    deepTags.replace(2900, 21, "PORT[A1]   [00111000]");
    const struct {
        const char* name;
        std::string capture;
    } cases[] = {
        {"a long line repeated is listed once", line(3000, 'A') + line(3000, 'A')},
        {"two that differ in their last byte", line(3000, 'A') + line(3000, 'A', "B")},
        {"an LF at the end goes, then it repeats", line(3000, 'A', "\n") + line(3000 - 1, 'A')},
        {"a comment keeps its LF", line(3000, ';', "\n") + line(3000 - 1, ';') + line(3000 - 1, ';')},
        {"an event line's first columns decide it", "06,B2,12,05" + line(5000, 'Z') + "06,B2,12,05\r\n"},
        {"a long time-like line is never remembered",
         "06,B2,12,05\r\n" + line(3000, 'y', "") .replace(0, 8, "12:34:56") + "06,B2,12,05\r\n"},
        {"long, short, long", line(3000, 'A') + "06,B2,12,05\r\n" + line(3000, 'A')},
        {"short, then a long one as long as the limit",
         line(511, 'A') + line(511, 'A') + line(512, 'A') + line(512, 'A') + line(513, 'A')},
        {"a long line ended by 0x1A", line(3000, 'A').substr(0, 2000) + "\x1A" + "more"},
        {"LFs inside a long line", line(3000, 'A', "\nB\nC\n")},
        {"port tags deep inside", deepTags + "\r\n" + deepTags + "\r\n"},
    };
    Session session;
    session.settings.DriveLegend = "Legende";
    // From the line after "List-File erzeugt": the names above differ.
    const auto afterNames = [](const std::string& listing) {
        // The runs use different file names, which show in the header. If the marker is absent,
        // the whole text is compared.
        const size_t names = listing.find("List-File erzeugt");
        return names == std::string::npos ? listing : listing.substr(listing.find('\n', names));
    };
    // A FIFO cannot be read again, nor can a pipe standing for standard output.
    const auto throughFifo = [&](const std::string& capture, const std::function<std::string(const std::string&)>& run) {
        const std::string fifo = dir_.File("pipe.cap");
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Opening a FIFO blocks until its other end is opened too, so the capture has to be
        // written from a second thread while the run reads it.
        std::thread writer([&] { WriteBytes(fifo, capture); });
        const std::string listing = run(fifo);
        writer.join();
        // The name must be free again, since mkfifo fails on a name that exists.
        std::filesystem::remove(fifo);
        return listing;
    };
    // Runs WriteListingTo in a child process whose standard output is a pipe, and collects what
    // arrives. Fork copies only the calling thread, so a FIFO's writer thread goes on working in
    // the parent.
    const auto toPipe = [&](const std::string& captureFile, const DecodeRunOptions& options) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            // The child must leave through _exit on both ways out: an exception or a normal return
            // would carry a second copy of the test program onward, and a normal exit would flush
            // output buffers inherited from the parent.
            try {
                WriteListingTo(captureFile, kStandardStream, options);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        std::string listing;
        char chunk[1 << 16];
        // Read returns 0 only when no write end is open any more, which is why the parent has
        // closed its own copy first.
        for (ssize_t got; (got = ::read(fds[0], chunk, sizeof chunk)) > 0;) listing.append(chunk, static_cast<size_t>(got));
        ::close(fds[0]);
        // The child is waited for only after the pipe has been drained. A pipe holds a limited
        // amount, so with a large listing the child would block on writing while the parent waited
        // for it.
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(status, 0);
        return listing;
    };
    for (const auto& c : cases) {
        for (const bool annotated : {false, true}) {
            const std::string what = std::string(c.name) + (annotated ? ", annotated" : "");
            WriteBytes(dir_.File("run.cap"), c.capture);
            const auto options = [&](size_t longLineBytes) {
                DecodeRunOptions o = AnnotatedRunOptions(session, annotated, annotated);
                o.longLineBytes = longLineBytes;
                return o;
            };
            // A limit of 1 << 20 bytes is above the length of any line here, so this run holds
            // them whole and serves as the reference. The four runs that follow use 512 and differ
            // only in whether input and output are a file or a pipe.
            const std::string expected = afterNames(ReadBytes(WriteListing(dir_.File("run.cap"), options(1 << 20))));
            EXPECT_TRUE(afterNames(ReadBytes(WriteListing(dir_.File("run.cap"), options(512)))) == expected) << what;
            EXPECT_TRUE(afterNames(throughFifo(c.capture, [&](const std::string& fifo) {
                            return ReadBytes(WriteListing(fifo, options(512)));
                        })) == expected)
                << what << ", from a FIFO";
            EXPECT_TRUE(afterNames(toPipe(dir_.File("run.cap"), options(512))) == expected) << what << ", into a pipe";
            EXPECT_TRUE(afterNames(throughFifo(c.capture, [&](const std::string& fifo) {
                            return toPipe(fifo, options(512));
                        })) == expected)
                << what << ", from a FIFO into a pipe";
        }
    }
}

// The VCD a run makes as it writes, from the decoder's facts where it can,
// against the chart built from the listing's lines as the desktop view
// splits them (a lone LF ends a line there too).
TEST_F(DecodeRunTest, VcdMadeWhileDecodingIsTheChartOfTheListing) {
    // Error texts that hold port tags, which the chart reads as port lines.
    IniStore = std::make_unique<MemIniStore>(MemIniStore::FromText("[3:17]\n5=PORT[B2]   [11110000] im Text\n"));
    // The list mixes events, time lines, undecodable text, an empty line and comments with port
    // tags. One comment contains lone LFs, so a single capture line becomes several lines in the
    // view. The bytes 03,11,05 match section 3:17 and key 5 of the store above, as 0x11 is 17.
    const char* lines[] = {
        "06,B2,12,05", "06,A1,FF,00", "06,C3,05,01", "06,05,00,01", "FE,10,0E,00", "09,03,11,05", "09,04,01,02",
        "01,03,80,00", "07,05,2D,10", "08,00,C3,02", "; PORT[C3]   [11111111] im Kommentar", "; a\nb\nPORT[A1]   [1]",
        "abc", "01,02,03,4G", "", "06,B2,00,05", "04,01,02,03",
    };
    std::mt19937 random(7);
    Session session;
    for (int round = 0; round < 40; ++round) {
        std::string capture;
        const int count = 1 + static_cast<int>(random() % 120);
        for (int i = 0; i < count; ++i) {
            capture += lines[random() % std::size(lines)];
            // The addition is 600 to 1499 characters, so such a line exceeds the limit of 512
            // whatever it is added to.
            if (random() % 29 == 0) capture += std::string(600 + random() % 900, 'q');  // long, for a 512-byte limit
            capture += "\r\n";
        }
        const bool annotated = round % 2 == 1;
        WriteBytes(dir_.File("run.cap"), capture);
        DecodeRunOptions options = AnnotatedRunOptions(session, annotated, annotated);
        options.longLineBytes = 512;
        std::string streamed;
        // The options keep only a pointer to this sink, so it has to live until WriteListing has
        // returned.
        ListingVcd vcd([&](std::string_view bytes) { streamed += bytes; });
        options.sinks.push_back(&vcd);
        const std::string listing = ReadBytes(WriteListing(dir_.File("run.cap"), options));
        ASSERT_FALSE(vcd.Failure());

        std::vector<std::string> viewLines;
        for (size_t pos = 0; pos < listing.size();) {
            // A last line without a line end runs to the end of the text. The position then
            // becomes size + 1, which ends the loop.
            const size_t end = std::min(listing.find_first_of("\r\n", pos), listing.size());
            viewLines.push_back(listing.substr(pos, end - pos));
            // CR LF is skipped as one line end, a lone CR or LF as one character, so "a\nb\r\n"
            // gives a and b. Header lines are split as well, because the chart is built from the
            // whole listing.
            pos = end + (listing.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        }
        EXPECT_EQ(streamed, SignalVcd(BuildSignalChart(viewLines))) << "round " << round;
    }
}

// Line ends, long lines and the end mark must not depend on where a buffer stops. Were the LF in
// the second buffer not tied to the CR in the first, the next line would read "\n;next". A line
// that fills the buffer exactly is still returned when 0x1A follows it.
TEST(CaptureLineReader, LinesAcrossBufferEnds) {
    const size_t size = CaptureLineReader::kBufferSize;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        // The CR is the last byte of the first buffer, the LF the first of the next.
        {"line end split", std::string(size - 1, 'x') + "\r\n;next\r\n", {std::string(size - 1, 'x'), ";next"}},
        {"line longer than the buffer", std::string(size + 10, 'y') + "\r\n;next", {std::string(size + 10, 'y'), ";next"}},
        {"0x1A first in the next buffer", std::string(size, 'z') + "\x1A;gone\r\n", {std::string(size, 'z')}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir.File("c.cap"), c.bytes);
        CaptureLineReader reader(dir.File("c.cap"));
        std::vector<std::string> lines;
        std::string line;
        while (reader.ReadLine(line)) lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

// The capture is empty, so the listing is the header alone. The first two header entries share a
// line, the third is the decoder file and the fourth the error file. WriteListing returns the name
// in UTF-8, although the same name inside the listing is converted. Literals are split after an
// escape such as \xFC because a following d or e would be read as another hex digit. The time is
// compared literally and so needs a fixed clock.
TEST_F(DecodeRunTest, HeaderLines) {
    // Names are UTF-8 on Linux and the listing is Windows-1252: a name is
    // converted where it can be ("\xC3\xB6" is ö), else kept as its bytes
    // (a Latin-1 name, "\xC5\x82" for a character without a byte).
    options_.header = {"/usr/bin/capdecode", "/i=\xC5\x82.INI", "/d/S\xC3\xBC" "d/decoder.ini", "/d/\xFC" "errors.ini"};
    WriteBytes(dir_.File("St\xC3\xB6rung.cap"), "");
    const std::string listing = WriteListing(dir_.File("St\xC3\xB6rung.cap"), options_);
    EXPECT_EQ(listing, dir_.File("St\xC3\xB6rung.TXT"));
    EXPECT_EQ(ReadCrLfLines(listing),
              (std::vector<std::string>{
                  "--Parameter-------------------------------------------------------------",
                  "/usr/bin/capdecode /i=\xC5\x82.INI",
                  "Decoder          : /d/S\xFC" "d/decoder.ini",
                  "Fehler           :  /d/\xFC" "errors.ini",
                  std::string(72, '-'),
                  "QEl/Cor55/Capture.Decode.3.2 am: 15.12.2026, 14:30:05",
                  "Input File       : " + dir_.File("St\xF6rung.cap"),
                  "List-File erzeugt: " + dir_.File("St\xF6rung.TXT"),
                  std::string(72, '-'),
              }));
    // The last header line has its line end too, even with no body after it.
    EXPECT_EQ(ReadBytes(listing).substr(ReadBytes(listing).size() - 2), "\r\n");
}

// The program's own name comes first and is passed over. A leading slash alone does not make a
// switch, since a capture's path may start with one. A name that does not exist is still chosen
// ahead of a later file that does; only an existing folder is turned down.
TEST(CaptureArgument, FirstArgumentThatIsNoSwitchOptionOrFolder) {
    TempDir dir;
    WriteBytes(dir.File("a.cap"), "");
    WriteBytes(dir.File("b.cap"), "");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {"switches are skipped", {"capdecode", "/i=" + dir.File("a.cap"), "/m=x", dir.File("b.cap")}, dir.File("b.cap")},
        {"a missing file is named, so that its run reports it", {"capdecode", dir.File("missing.cap"), dir.File("b.cap")},
         dir.File("missing.cap")},
        {"an option the toolkit left is skipped", {"capdecode", "--unknown", dir.File("b.cap")}, dir.File("b.cap")},
        {"a folder is no capture", {"capdecode", dir.Path()}, ""},
        {"none", {"capdecode"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CaptureArgument(c.args), c.expected) << c.name;
}

// Three characters are cut, not the extension: "log.cap1" loses "ap1" and becomes "log.cTXT". A
// file name shorter than three is replaced whole. The cut stops at the slash, since taking three
// characters from "/d/n/ab" would give "/d/nTXT", in another folder.
TEST(ListingNameFor, ReplacesTheLastThreeCharacters) {
    EXPECT_EQ(ListingNameFor("/d/run.cap"), "/d/run.TXT");
    EXPECT_EQ(ListingNameFor("/d/trace.dat"), "/d/trace.TXT");
    EXPECT_EQ(ListingNameFor("/d/log.cap1"), "/d/log.cTXT");
    EXPECT_EQ(ListingNameFor("ab"), "TXT");
    EXPECT_EQ(ListingNameFor("/d/n/ab"), "/d/n/TXT") << "stays in the capture's folder";
    EXPECT_EQ(ListingNameFor("/d/n/abc"), "/d/n/TXT");
}

TEST_F(DecodeRunTest, SameBodyWhenDecodedTwice) {
    const std::string capture = "07,05,2D,10\r\n06,B2,12,05\r\n";
    const auto first = DecodeBody(capture);
    EXPECT_EQ(DecodeBody(capture), first) << "the last shaft-copying text of a run does not reach the next";
}

// RunDecode passes the listing's name to the callback once the file can be shown, and an exception
// from the callback does not reach the caller.
TEST_F(DecodeRunTest, ShowGetsTheListingAndItsFailureIsIgnored) {
    WriteBytes(dir_.File("c.cap"), ";x\r\n");
    std::string shown;
    RunDecode(dir_.File("c.cap"), options_, [&](const std::string& name) { shown = name; });
    EXPECT_EQ(shown, dir_.File("c.TXT"));
    EXPECT_NO_THROW(RunDecode(dir_.File("c.cap"), options_,
                              [](const std::string&) { throw std::runtime_error("unreadable"); }));
}

TEST_F(DecodeRunTest, FailuresLeaveFilesAsTheyWere) {
    // Missing capture: no listing is created.
    EXPECT_THROW(WriteListing(dir_.File("absent.cap"), options_), std::system_error);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("absent.TXT")));

    // A folder is no capture.
    std::filesystem::create_directory(dir_.File("folder.cap"));
    // On Linux a folder can be opened for reading and fails only when it is read, so this must be
    // noticed before the listing is created.
    EXPECT_THROW(WriteListing(dir_.File("folder.cap"), options_), std::system_error);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("folder.TXT")));
}

// A listing can be its capture by name, through a symbolic link or through a hard link, so
// comparing names is not enough. The refusal must also come before the listing is opened for
// writing, as truncating it would already empty the capture.
TEST_F(DecodeRunTest, ListingNeverOverwritesItsCapture) {
    const std::string capture = "06,B2,12,05\r\n";
    struct Case {
        const char* name;
        const char* captureName;
        int (*makeListing)(const char* capture, const char* listing);  // null: same name
    } cases[] = {
        {"capture named like its listing", "self.TXT", nullptr},
        {"listing is a symbolic link to the capture", "sym.cap", ::symlink},
        {"listing is a hard link to the capture", "hard.cap", ::link},
    };
    for (const Case& c : cases) {
        const std::string captureFile = dir_.File(c.captureName);
        WriteBytes(captureFile, capture);
        if (c.makeListing) {
            // Both link functions take the existing file first and the new name second, so one
            // pointer type serves for either.
            ASSERT_EQ(c.makeListing(captureFile.c_str(), ListingNameFor(captureFile).c_str()), 0);
        }
        try {
            WriteListing(captureFile, options_);
            ADD_FAILURE() << c.name << ": expected an access error";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), EACCES) << c.name;
        }
        EXPECT_EQ(ReadBytes(captureFile), capture) << c.name;
    }
}

TEST_F(DecodeRunTest, OutputsNeverOverwriteTheProgramsOwnFilesOrACapture) {
    // Captures named like a log or the decoder file, beside them.
    WriteBytes(dir_.File("capdecode.INI"),
               "[files]\ndecodefile=dec.TXT\n[logfiles]\nmainlogfile=haupt.TXT\nlogonfile=spur.vcd\n");
    WriteBytes(dir_.File("dec.TXT"), "[RD]\n");
    // The INI file and the captures below use bare names, which lead to the temporary folder only
    // while it is the working directory.
    test::ScopedWorkingDirectory cwd(dir_.Path());
    InitEnvironment({"capdecode"});
    DecodeSettings settings;
    ReadSettingsAndStartDecoder(settings);  // the store is the error-text file from here on
    // Listings that link to another capture (from an unpacked archive, say),
    // or to a capture name not there yet.
    WriteBytes(dir_.File("andere.cap"), "01,5A,69,01\r\n");
    std::filesystem::create_symlink("andere.cap", dir_.File("verweis.TXT"));
    // This link points to nothing yet; writing through it would create neu.cap, which the check
    // after the loop rules out.
    std::filesystem::create_symlink("neu.cap", dir_.File("vorweg.TXT"));
    struct Case {
        const char* capture;
        const char* kept;
        const char* refusal;
    } cases[] = {
        {"dec.cap", "dec.TXT", "dec.TXT: die Liste wäre zugleich die Decoderdatei"},
        {"haupt.cap", "haupt.TXT", "haupt.TXT: die Liste wäre zugleich die Protokolldatei (mainlogfile)"},
        {"spur.cap", "spur.vcd", "spur.vcd: die VCD-Datei wäre zugleich das Anmeldeprotokoll (logonfile)"},
        {"verweis.cap", "andere.cap", "verweis.TXT: die Liste wäre eine Capture-Datei"},
        {"vorweg.cap", "vorweg.cap", "vorweg.TXT: die Liste wäre eine Capture-Datei"},
    };
    for (const Case& c : cases) {
        WriteBytes(c.capture, "06,B2,12,05\r\n");
        // Read after the capture is written, because in the vorweg case the kept file is the
        // capture itself.
        const std::string before = ReadBytes(c.kept);
        try {
            const std::string listing = WriteListing(c.capture, options_);
            // Only spur.cap is meant to get this far: its listing, spur.TXT, is allowed, and the
            // refusal comes from the VCD file beside it. In the other cases WriteListing throws.
            ListingVcdFile vcd(c.capture, listing);
            ADD_FAILURE() << c.capture << ": written";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadBytes(c.kept), before) << c.kept;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.File("neu.cap")));
    // The first environment has to be closed before InitEnvironment runs again with the rewritten
    // INI file.
    CloseEnvironment();

    // A device is none of the program's files, whatever names it.
    WriteBytes(dir_.File("capdecode.INI"), "[logfiles]\nmainlogfile=/dev/null\nlogonfile=/dev/null\n");
    InitEnvironment({"capdecode"});
    // The listing and both logs now lead to the same device, which a plain test for the same file
    // would refuse.
    std::filesystem::create_symlink("/dev/null", dir_.File("leer.TXT"));
    WriteBytes(dir_.File("leer.cap"), "06,B2,12,05\r\n");
    EXPECT_NO_THROW(WriteListing("leer.cap", options_));
    CloseEnvironment();
}

}  // namespace
}  // namespace capdecode
