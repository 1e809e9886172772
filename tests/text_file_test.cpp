/*
 * Checks the file layer on a real file system, and the conversion of RTF to plain text. Output
 * goes through OutputFile: bytes are written to its descriptor, and Commit makes them the file's
 * content. Without Commit the old content stays. Most targets are replaced by way of a temporary
 * file in the same folder, but one with a second hard link is written in place. Counting the
 * folder's entries shows whether temporary files were left behind. Tests that need another user
 * work in a forked child.
 */
#include "app/rtf_text.h"
#include "env/capture_reader.h"
#include "env/output_file.h"
#include "env/text_file.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace capdecode {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(OpenFile, PlainOnlyRefusesWhatWouldWaitOrIsNoFile) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0666), 0);
    WriteBytes(dir.File("plain"), "x\r\n");
    struct Case {
        const char* name;
        // Opens the file and lets it go again at once; only whether and how it throws matters.
        std::function<void(const std::string&)> open;
    };
    const std::vector<Case> opens = {
        {"reader", [](const std::string& f) { CaptureLineReader reader(f, FileKinds::PlainOnly); }},
        {"writer", [](const std::string& f) { TextFileWriter(f, TextFileWriter::Mode::Replace, FileKinds::PlainOnly); }},
        {"whole read", [](const std::string& f) { ReadWholeFile(f, FileKinds::PlainOnly); }},
    };
    for (const Case& open : opens) {
        // Without the guard a FIFO with no other side would wait here for ever.
        for (const auto& [file, kind] : {std::pair{dir.File("fifo"), "eine FIFO"}, {"/dev/null", "ein Gerät"}}) {
            // std::system_error derives from std::runtime_error, so its handler must come first.
            // It marks a failed system call, whereas the refusal expected here is a plain
            // runtime_error with a message naming the kind of file.
            try {
                open.open(file);
                ADD_FAILURE() << open.name << " opened " << file;
            } catch (const std::system_error&) {
                ADD_FAILURE() << open.name << ": not the plain-file error";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), file + ": keine gewöhnliche Datei, sondern " + kind) << open.name;
            }
        }
        EXPECT_NO_THROW(open.open(dir.File("plain"))) << open.name;
    }
    // The writer wrote nothing, so replacing the file emptied it.
    EXPECT_EQ(ReadBytes(dir.File("plain")), "") << "the writer replaced the plain file";
    EXPECT_EQ(ReadWholeFile("/dev/null"), "") << "without the guard a device is read as a file";
}

TEST(ReplaceFileAtomically, ReplacesContentAndKeepsPermissions) {
    TempDir dir;
    const std::string file = dir.File("list.LST");
    WriteBytes(file, "old");
    ::chmod(file.c_str(), 0640);
    ReplaceFileAtomically(file, "new\r\n");
    EXPECT_EQ(ReadBytes(file), "new\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask cuts off the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The folder held one file before, so a second entry could only be a leftover.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
}

TEST(ReplaceFileAtomically, NewFileTakesTheUmask) {
    TempDir dir;
    // The umask belongs to the whole process, so it must be put back for the tests that follow.
    const mode_t before = ::umask(027);
    ReplaceFileAtomically(dir.File("new.LST"), "new");
    // umask can only be read by setting it: this call restores the old mask and returns the one
    // ReplaceFileAtomically left behind.
    const mode_t after = ::umask(before);
    EXPECT_EQ(after, 027u) << "the mask was not put back";
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("new.LST").c_str(), &st), 0);
    // 0666 without the bits of 027 is 0640.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ReplaceFileAtomically, WritesThroughALinkToItsFile) {
    TempDir dir;
    WriteBytes(dir.File("real.LST"), "old");
    std::filesystem::create_symlink(dir.File("real.LST"), dir.File("link.LST"));
    ReplaceFileAtomically(dir.File("link.LST"), "new");
    // A rename onto the link's own name would turn the link into a file and leave real.LST with
    // the old text.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.LST")));
    EXPECT_EQ(ReadBytes(dir.File("real.LST")), "new");
}

TEST(ReplaceFileAtomically, FailureLeavesTheOldFile) {
    TempDir dir;
    // A folder in the way is refused and stays as it was.
    std::filesystem::create_directory(dir.File("busy.LST"));
    WriteBytes(dir.File("busy.LST/inside"), "kept");
    EXPECT_THROW(ReplaceFileAtomically(dir.File("busy.LST"), "new"), std::system_error);
    EXPECT_EQ(ReadBytes(dir.File("busy.LST/inside")), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";

    // Here the parent folder is missing, so there is no place for a temporary file either.
    EXPECT_THROW(ReplaceFileAtomically(dir.File("missing/x.LST"), "new"), std::system_error);

    // Nothing is renamed over a device or a FIFO.
    ASSERT_EQ(::mkfifo(dir.File("fifo.LST").c_str(), 0600), 0);
    // Writing to the FIFO could wait for a reader and renaming over it would destroy it, so the
    // refusal must come before both.
    try {
        ReplaceFileAtomically(dir.File("fifo.LST"), "new");
        ADD_FAILURE() << "replaced a FIFO";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), dir.File("fifo.LST") + ": keine gewöhnliche Datei, sondern eine FIFO");
    }
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("fifo.LST").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(ReplaceFileAtomically, KeepsHardLinksAndTheOwner) {
    TempDir dir;
    const std::string file = dir.File("list.LST");
    WriteBytes(file, "old");
    // Both names share one inode. A rename would give only list.LST the new content and leave
    // other.LST on the old inode.
    std::filesystem::create_hard_link(file, dir.File("other.LST"));
    ReplaceFileAtomically(file, "new");
    EXPECT_EQ(ReadBytes(dir.File("other.LST")), "new") << "the other name still names the file";

    // The skip ends the test at this point for ordinary users, after the hard link part has run.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const std::string owned = dir.File("owned.LST");
    WriteBytes(owned, "old");
    ASSERT_EQ(::chown(owned.c_str(), 65534, 65534), 0);
    ReplaceFileAtomically(owned, "new");
    EXPECT_EQ(ReadBytes(owned), "new");
    struct stat st {};
    ASSERT_EQ(::stat(owned.c_str(), &st), 0);
    // A new file made by root would belong to root, so an owner still at 65534 shows it was kept.
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

TEST(OutputFile, TemporaryNamesAreShortAndBesideTheirTarget) {
    TempDir dir;
    // The longest name a folder takes: a temporary name made by adding to it would not fit.
    const std::string longest = dir.File(std::string(251, 'n') + ".LST");
    ReplaceFileAtomically(longest, "new");
    EXPECT_EQ(ReadBytes(longest), "new");
    const std::string temp = TemporaryNameFor(longest, 3);
    // The temporary file must lie in the target's folder, as rename works only within one file
    // system.
    EXPECT_EQ(temp.substr(0, dir.Path().size() + 1), dir.Path() + "/");
    // The difference covers the slash and the name, so the name does not grow with its target's.
    EXPECT_LT(temp.size() - dir.Path().size(), 40u);
    // The same slot number gives different names for different targets, so writers of two files in
    // a folder do not meet.
    EXPECT_NE(temp, TemporaryNameFor(dir.File("other.LST"), 3));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
}

TEST(OutputFile, AReaderSeesTheOldFileUntilTheNewOneIsComplete) {
    TempDir dir;
    const std::string file = dir.File("list.TXT");
    WriteBytes(file, "old\r\n");
    {
        OutputFile out(file, {});
        ASSERT_EQ(::write(out.Descriptor(), "new", 3), 3);
        // The bytes are in the temporary file so far; a reader opening the target by name still
        // gets the old one.
        EXPECT_EQ(ReadBytes(file), "old\r\n");
        out.Commit();
    }
    EXPECT_EQ(ReadBytes(file), "new");
    {
        // Leaving the block without Commit runs the destructor on an unfinished file, which must
        // remove the temporary one and leave the target alone.
        OutputFile out(file, {});
        ASSERT_EQ(::write(out.Descriptor(), "half", 4), 4);
    }  // the run stopped: its file never appears
    EXPECT_EQ(ReadBytes(file), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
}

TEST(OutputFile, TwoWritersAtOnceEachPutTheirWholeFile) {
    TempDir dir;
    const std::string file = dir.File("list.TXT");
    // Both are open on the same target at once, so each needs a temporary file of its own. The
    // last Commit decides the content, whichever was opened first.
    OutputFile first(file, {});
    OutputFile second(file, {});
    ASSERT_EQ(::write(first.Descriptor(), "first", 5), 5);
    ASSERT_EQ(::write(second.Descriptor(), "second", 6), 6);
    second.Commit();
    EXPECT_EQ(ReadBytes(file), "second");
    first.Commit();
    EXPECT_EQ(ReadBytes(file), "first");
}

TEST(OutputFile, ALeftoverOfAKilledRunGoesWithTheNextWriteButNotOneInUse) {
    TempDir dir;
    const std::string file = dir.File("list.TXT");
    // A killed run's temporary file, and one a running writer holds locked.
    WriteBytes(TemporaryNameFor(file, 0), "killed");
    WriteBytes(TemporaryNameFor(file, 5), "killed too");
    // Opening cleans up: the leftover in slot 0 is reused and emptied, and the one in slot 5 is
    // deleted.
    OutputFile running(file, {});
    EXPECT_FALSE(std::filesystem::exists(TemporaryNameFor(file, 5)));
    EXPECT_EQ(ReadBytes(TemporaryNameFor(file, 0)), "") << "the free slot is taken and emptied";
    {
        // The second writer finds slot 0 locked by the first, so it must use another slot and must
        // not clear that file away as a leftover.
        OutputFile next(file, {});
        next.Commit();
    }
    EXPECT_TRUE(std::filesystem::exists(TemporaryNameFor(file, 0))) << "a writer's own file stays";
    running.Commit();
    // After both commits only the target remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(OutputFile, AnotherUsersLeftoverLeavesItsSlotToIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can leave a file another user cannot open";
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0777);
    const std::string file = dir.File("list.TXT");
    WriteBytes(TemporaryNameFor(file, 0), "root's");
    ::chmod(TemporaryNameFor(file, 0).c_str(), 0600);
    // Giving up root cannot be undone in the process, so a child does it and the test itself stays
    // root.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first, because after setuid the process may no longer change it. Exit
        // status 2 means the switch failed, 1 that the write threw and 0 that it succeeded. _exit
        // skips the child's copies of the destructors, so the folder is not removed under the
        // parent.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        try {
            ReplaceFileAtomically(file, "new");
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The other user could not open slot 0, yet the write went through.
    EXPECT_EQ(ReadBytes(file), "new");
}

TEST(OutputFile, AFileWrittenInPlaceGetsItsOldContentBackWhenTheWriteFails) {
    TempDir dir;
    const std::string file = dir.File("list.TXT");
    WriteBytes(file, "old content");
    // The second name is what makes OutputFile write in place below.
    std::filesystem::create_hard_link(file, dir.File("other.TXT"));
    {
        OutputFile out(file, {});
        EXPECT_TRUE(out.InPlace());
        ASSERT_EQ(::write(out.Descriptor(), "NEW", 3), 3);
        // The target itself was already overwritten, so the old content has to be put back. The
        // empty result goes with a restore that worked.
        EXPECT_EQ(out.Abandon(), "");
    }
    EXPECT_EQ(ReadBytes(dir.File("other.TXT")), "old content");
    {
        OutputFile out(file, {});
        // Three bytes over the eleven of "old content" would leave " content" behind; Commit has
        // to cut the file to length 3.
        ASSERT_EQ(::write(out.Descriptor(), "new", 3), 3);
        out.Commit();
    }
    EXPECT_EQ(ReadBytes(dir.File("other.TXT")), "new") << "cut to what was written";
    // The two entries are the two names of the one file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "no copy of the old content left";
}

TEST(ReplaceFileAtomically, RefusesAFileThatMayNotBeWritten) {
    TempDir dir;
    const std::string file = dir.File("fest.LST");
    WriteBytes(file, "old");
    ::chmod(file.c_str(), 0444);
    ::chmod(dir.Path().c_str(), 0777);  // the folder takes new files from anyone
    // As an ordinary user: root may write any file.
    const pid_t pid = ::fork();
    // A rename needs write permission only on the folder, which is open to everyone here, so it
    // would succeed despite mode 0444. The refusal has to come from the file's own permissions. A
    // user who is not root skips the switch. Exit status 0 stands for EACCES, 3 for another system
    // error, 1 for no error and 2 for a failed switch.
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        try {
            ReplaceFileAtomically(file, "new");
        } catch (const std::system_error& e) {
            ::_exit(e.code().value() == EACCES ? 0 : 3);
        }
        ::_exit(1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
    EXPECT_EQ(ReadBytes(file), "old");
}

TEST(RtfToPlainText, KeepsTextAndParagraphs) {
    struct Case {
        const char* name;
        const char* rtf;
        // The expected text is in CP1252: \'fc becomes the single byte FC. That literal is split
        // in two because "b" and "e" are hex digits and would otherwise run on into the escape.
        const char* text;
    } cases[] = {
        {"paragraphs", "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier;}}\\f0 line one\\par line two\\par}", "line one\nline two\n"},
        {"escaped characters", "{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
        {"hex byte", "{\\rtf1 \\'fcber}", "\xFC" "ber"},
        {"starred destination", "{\\rtf1 {\\*\\generator x;}kept}", "kept"},
        {"line breaks in the source are not text", "{\\rtf1 a\r\nb}", "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(LooksLikeRtf(c.rtf)) << c.name;
        EXPECT_EQ(RtfToPlainText(c.rtf), c.text) << c.name;
    }
    // The signature counts only at the very start of the text.
    EXPECT_FALSE(LooksLikeRtf("plain {\\rtf"));
}

}  // namespace
}  // namespace capdecode
