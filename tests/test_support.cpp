/*
 * Gives the tests temporary folders, byte-exact file access, a fixed clock and a scoped working
 * directory. The destructors swallow file system errors, because an exception leaving a destructor
 * would end the test program. The reset acts on state of the whole process, so tests that rely on
 * it cannot share a process at the same moment.
 */
#include "tests/test_support.h"

#include "app/session.h"

#include "annotate/drive_annotation.h"
#include "decoder/decoder_file.h"
#include "decoder/line_decoder.h"
#include "decoder/port_events.h"
#include "env/date_time.h"
#include "env/environment.h"
#include "env/log_files.h"
#include "env/reports.h"
#include "env/warnings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace capdecode::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "capdecode-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
    // buffer.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken rights from the folder; without them its content could not be listed
    // or removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void WriteBytes(const std::string& fileName, const std::string& bytes) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + fileName);
}

std::string ReadBytes(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> ReadCrLfLines(const std::string& fileName) {
    return SplitCrLfLines(ReadBytes(fileName));
}

std::vector<std::string> SplitCrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find("\r\n", pos);
        // A last line without CR LF is kept. The step of 2 then passes the end, so "a\r\n" gives
        // one line, not an extra empty one.
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

std::tm FixedTime() {
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so 11 is December.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 15;
    when.tm_hour = 14;
    when.tm_min = 30;
    when.tm_sec = 5;
    return when;
}

void ResetProgramState() {
    // The qualified name reaches the program's own reset; without it this function would call
    // itself.
    capdecode::ResetProgramState();
    // The user's and the system's settings must not reach a test.
    SystemSettingsFolder.clear();
    ::setenv("XDG_CONFIG_HOME", "/nonexistent/capdecode-tests", 1);
    SetClock([] { return FixedTime(); });
    SetDateTimeFormats({"%d.%m.%Y", "%H:%M:%S"});
}

// The old folder is stored before the change, so the destructor can go back to it.
ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& dir)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace capdecode::test
