#include "app/recovery.h"

#include "app/line_walker.h"
#include "app/view_text.h"
#include "env/environment.h"
#include "env/output_file.h"
#include "env/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace capdecode {
namespace {

constexpr std::string_view kMagic = "capdecode-ansicht 1\n";
constexpr std::string_view kPrefix = "ansicht-";
constexpr std::string_view kSuffix = ".txt";

// Writes all of bytes to fd; throws FileError naming name.
void WriteAll(int fd, std::string_view bytes, const std::string& name) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw FileError(errno, name);
        bytes.remove_prefix(static_cast<size_t>(put));
    }
}

// Reads a decimal number up to the next LF of text from at on.
bool ReadNumber(std::string_view text, size_t& at, uint64_t& value) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos || end == at) return false;
    value = 0;
    for (size_t idx = at; idx < end; ++idx) {
        if (text[idx] < '0' || text[idx] > '9') return false;
        value = value * 10 + static_cast<uint64_t>(text[idx] - '0');
    }
    at = end + 1;
    return true;
}

}  // namespace

HeldRecovery::HeldRecovery(std::string kind) : kind_(std::move(kind)) {}

HeldRecovery::~HeldRecovery() {
    Release();
}

void HeldRecovery::Release() {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
}

void HeldRecovery::Write(const std::string& shownFileName, std::string_view text, const FullLineOf& fullLineOf) {
    const std::string folder = StateFolder();
    MakePrivateFolder(folder);
    const std::time_t now = std::time(nullptr);
    if (file_.empty()) {
        std::tm local{};
        ::localtime_r(&now, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        static int made = 0;  // files of this program; two may be made in one second
        file_ = folder + "/" + std::string(kPrefix) + kind_ + "-" + stamp + "-" + std::to_string(::getpid()) + "-" +
                std::to_string(++made) + std::string(kSuffix);
    }
    // The user's own work: through to the disk, as "Sichern" writes.
    OutputFile out(file_, {true, FileKinds::PlainOnly, 0600});
    const int fd = out.Descriptor();
    std::string head(kMagic);
    head += std::to_string(static_cast<int64_t>(now)) + "\n" + std::to_string(shownFileName.size()) + "\n" +
            shownFileName + "\n";
    WriteAll(fd, head, file_);
    // Shortened lines go whole: the text is what the view holds, not what it shows.
    size_t done = 0;
    for (LineWalker lines(text); lines.Next();) {
        if (lines.Line().size() <= kShownLineLimit || !fullLineOf) continue;
        if (const std::string* full = fullLineOf(lines.Line())) {
            WriteAll(fd, text.substr(done, lines.Start() - done), file_);
            WriteAll(fd, Cp1252ToUtf8(*full), file_);
            done = lines.End();
        }
    }
    WriteAll(fd, text.substr(done), file_);
    out.Commit();
    // Held, so that a program started meanwhile does not offer it.
    Release();
    lock_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (lock_ >= 0) ::flock(lock_, LOCK_SH);
}

bool HeldRecovery::Exists() const {
    return !file_.empty() && FileExists(file_);
}

RecoveredView HeldRecovery::Read() const {
    return ReadRecovery(file_);
}

void HeldRecovery::Remove() {
    Release();
    if (!file_.empty()) RemoveRecovery(file_);
}

namespace {

// The file's head: its magic line, time and name; the text after it is only
// read when wanted (whole is false).
RecoveredView ReadRecoveryFile(const std::string& file, bool whole) {
    std::string bytes;
    if (whole) {
        bytes = ReadWholeFile(file, FileKinds::PlainOnly);
    } else {
        const int fd = OpenFile(file, O_RDONLY, FileKinds::PlainOnly);
        bytes.resize(8192);  // room for a name of any length Linux takes
        const ssize_t got = ::read(fd, bytes.data(), bytes.size());
        ::close(fd);
        if (got < 0) throw FileError(errno, file);
        bytes.resize(static_cast<size_t>(got));
    }
    const std::string_view text = bytes;
    RecoveredView view;
    view.file = file;
    size_t at = kMagic.size();
    uint64_t when = 0;
    uint64_t nameSize = 0;
    if (!text.starts_with(kMagic) || !ReadNumber(text, at, when) || !ReadNumber(text, at, nameSize) ||
        nameSize >= text.size() - at || text[at + nameSize] != '\n') {
        throw std::runtime_error(file + ": keine gesicherte Ansicht");
    }
    view.writtenAt = static_cast<int64_t>(when);
    view.shownFileName = std::string(text.substr(at, nameSize));
    if (whole) view.utf8 = bytes.substr(at + nameSize + 1);
    return view;
}

}  // namespace

RecoveredView ReadRecovery(const std::string& file) {
    return ReadRecoveryFile(file, true);
}

RecoveredView ReadRecoveryHead(const std::string& file) {
    return ReadRecoveryFile(file, false);
}

std::vector<std::string> OfferableRecoveries() {
    const std::string folder = StateFolder();
    std::vector<std::pair<int64_t, std::string>> found;
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (dir == nullptr) return {};
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
        const std::string file = folder + "/" + std::string(name);
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // A running window holds its own.
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (!free) continue;
        try {
            found.emplace_back(ReadRecoveryHead(file).writtenAt, file);
        } catch (const std::exception&) {
            // Not one of ours, or not readable: not offered.
        }
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> files;
    for (auto& [when, file] : found) files.push_back(std::move(file));
    return files;
}

void RemoveRecovery(const std::string& file) {
    ::unlink(file.c_str());
}

}  // namespace capdecode
