#include "env/output_file.h"

#include "env/full_path.h"
#include "env/log_files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace capdecode {
namespace {

// Writers of one target at once; each takes a slot of its own.
constexpr unsigned kTemporarySlots = 16;

void CloseQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

int WriteFully(int fd, const char* bytes, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t put = at < 0 ? ::write(fd, bytes, size) : ::pwrite(fd, bytes, size, at);
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += put;
        size -= static_cast<size_t>(put);
        if (at >= 0) at += put;
    }
    return 0;
}

// Copies from's bytes into to, both from their start; 0 or the errno.
int CopyContent(int from, int to) {
    char chunk[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(from, chunk, sizeof chunk, at);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) return ::ftruncate(to, at) == 0 ? 0 : errno;
        if (const int err = WriteFully(to, chunk, static_cast<size_t>(got), at)) return err;
        at += got;
    }
}

// Read from /proc where it can be: umask() can only be asked by setting it,
// for the whole process, so another thread's new file would meet a mask of 0.
mode_t CurrentUmask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Closes a second descriptor of fd, which a network file system answers
// with the outcome of the writes it still held back; false, errno set, when
// they failed.
bool FlushedByClose(int fd) {
    const int second = ::dup(fd);
    return second >= 0 && ::close(second) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the temporary file at name for this writer: made or reused, locked
// while this writer holds it, and empty. -1 when another writer holds it;
// throws FileError(errno) when it cannot be made.
int TakeSlot(const std::string& name) {
    for (;;) {
        // Not through a link: the name is in a folder others may write to.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            // A file that is there but not ours to open (another user's
            // leftover, a link, a folder) leaves the slot to it.
            struct stat there {};
            if (::lstat(name.c_str(), &there) == 0) return -1;
            throw FileError(err, name);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) return -1;
            throw FileError(err, name);
        }
        // The file may have been renamed into place by its writer between
        // the open and the lock: then it is that writer's output now.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) != 0 || ::lstat(name.c_str(), &named) != 0 || !SameFile(held, named)) {
            ::close(fd);
            continue;
        }
        if (!S_ISREG(held.st_mode) || ::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return -1;
        }
        const int status = ::fcntl(fd, F_GETFL);
        if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
        return fd;
    }
}

// Removes the temporary files of target that no writer holds any more (a
// killed run's), all but slot own.
void RemoveLeftovers(const std::string& target, unsigned own) {
    for (unsigned slot = 0; slot < kTemporarySlots; ++slot) {
        if (slot == own) continue;
        const std::string name = TemporaryNameFor(target, slot);
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &st) == 0 &&
            SameFile(held, st)) {
            ::unlink(name.c_str());
        }
        ::close(fd);
    }
}

// A free slot's temporary file for target, and its number; fd -1 when all are held.
struct Slot {
    int fd = -1;
    unsigned number = 0;
    std::string name;
};

Slot TakeFreeSlot(const std::string& target) {
    for (unsigned slot = 0; slot < kTemporarySlots; ++slot) {
        std::string name = TemporaryNameFor(target, slot);
        const int fd = TakeSlot(name);
        if (fd >= 0) return {fd, slot, std::move(name)};
    }
    throw FileError(EBUSY, target);
}

}  // namespace

std::string TemporaryNameFor(const std::string& target, unsigned slot) {
    // FNV-1a of the file's name: short, and the same for every write of it.
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : FileNamePart(target)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    char name[48];
    std::snprintf(name, sizeof name, ".capdecode-%016llx-%u.tmp", static_cast<unsigned long long>(hash), slot);
    const std::string folder = FolderPart(target);
    return folder.empty() ? std::string(name) : (folder == "/" ? "/" : folder + "/") + name;
}

struct OutputFile::State {
    std::string fileName;  // as the user named it, for messages
    std::string target;    // the file written, links followed
    Options options;
    int fd = -1;
    bool finished = false;
    bool existed = false;
    struct stat old {};
    // Written as a new file, renamed into place:
    std::string tempName;
    // Written in place, with the old content kept aside:
    bool inPlace = false;
    bool stream = false;  // a FIFO or device: nothing to keep or cut
    std::string backupName;
    int backupFd = -1;
    std::string backupBytes;

    void OpenInPlace();
    void KeepOldContent();
    void DropBackup();
    // Puts the old content back; what the user must know when that failed.
    std::string Restore() noexcept;
};

void OutputFile::State::KeepOldContent() {
    try {
        Slot slot = TakeFreeSlot(target);
        if (CopyContent(fd, slot.fd) == 0) {
            backupFd = slot.fd;
            backupName = std::move(slot.name);
            return;
        }
        ::unlink(slot.name.c_str());
        ::close(slot.fd);
    } catch (const std::system_error&) {
        // The folder takes no new file: the old content is kept in memory.
    }
    char chunk[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw FileError(errno, fileName);
        if (got == 0) break;
        backupBytes.append(chunk, static_cast<size_t>(got));
        at += got;
    }
}

void OutputFile::State::OpenInPlace() {
    inPlace = true;
    // A FIFO waits for its reader, as any writer of one does.
    stream = !S_ISREG(old.st_mode);
    fd = OpenFile(target, stream ? O_WRONLY : O_RDWR, options.kinds);
    if (stream) return;
    // Two writers in place take turns, so that the file is one of theirs whole.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int err = errno;
            ::close(fd);
            fd = -1;
            throw FileError(err, fileName);
        }
    }
    KeepOldContent();
}

void OutputFile::State::DropBackup() {
    if (backupFd >= 0) {
        ::unlink(backupName.c_str());
        ::close(backupFd);
        backupFd = -1;
    }
    backupBytes.clear();
}

std::string OutputFile::State::Restore() noexcept {
    if (stream || fd < 0) return {};
    int err = 0;
    if (backupFd >= 0) {
        err = CopyContent(backupFd, fd);
    } else {
        err = WriteFully(fd, backupBytes.data(), backupBytes.size(), 0);
        if (err == 0 && ::ftruncate(fd, static_cast<off_t>(backupBytes.size())) != 0) err = errno;
    }
    if (err == 0 && options.sync && ::fsync(fd) != 0) err = errno;
    if (err == 0) {
        DropBackup();
        return {};
    }
    if (backupFd >= 0) {
        // The copy is what is left of the old file: it stays, under a name
        // the next write of the target does not take for a leftover.
        std::string kept = backupName.substr(0, backupName.rfind('-')) + "-alt-" + std::to_string(::getpid()) + ".txt";
        if (::rename(backupName.c_str(), kept.c_str()) != 0) kept = backupName;
        ::close(backupFd);
        backupFd = -1;
        return " (alter Inhalt nicht wiederhergestellt; er liegt in " + kept + ")";
    }
    return " (alter Inhalt nicht wiederhergestellt)";
}

OutputFile::OutputFile(const std::string& fileName, Options options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.fileName = fileName;
    s.options = options;
    // Through a symbolic link the file it leads to is written, not the link,
    // also where that file is not there yet.
    s.target = LinkedName(fileName);
    s.existed = ::stat(s.target.c_str(), &s.old) == 0;
    if (s.existed && S_ISDIR(s.old.st_mode)) throw FileError(EISDIR, fileName);
    if (s.existed && !S_ISREG(s.old.st_mode)) {
        if (options.kinds == FileKinds::PlainOnly) throw NotAPlainFileError(fileName, s.old.st_mode);
        s.OpenInPlace();
        return;
    }
    // A rename needs only the folder's permission: a file that may not be
    // written is refused as a write into it would be.
    if (s.existed && ::faccessat(AT_FDCWD, s.target.c_str(), W_OK, AT_EACCESS) != 0) throw FileError(errno, fileName);
    // A new file would part the file from its other names.
    if (s.existed && s.old.st_nlink > 1) {
        s.OpenInPlace();
        return;
    }
    Slot slot;
    try {
        slot = TakeFreeSlot(s.target);
    } catch (const std::system_error& e) {
        // A folder that takes no new file still lets its files be written.
        const int err = e.code().value();
        if (s.existed && (err == EACCES || err == EPERM)) {
            s.OpenInPlace();
            return;
        }
        throw FileError(err, fileName);
    }
    // The file keeps its owner and group; where a new file cannot be given
    // them, the old one is written in place.
    struct stat made {};
    if (s.existed && ::fstat(slot.fd, &made) == 0 && (made.st_uid != s.old.st_uid || made.st_gid != s.old.st_gid) &&
        ::fchown(slot.fd, s.old.st_uid, s.old.st_gid) != 0) {
        ::unlink(slot.name.c_str());
        ::close(slot.fd);
        s.OpenInPlace();
        return;
    }
    s.fd = slot.fd;
    s.tempName = std::move(slot.name);
    RemoveLeftovers(s.target, slot.number);
}

OutputFile::~OutputFile() {
    if (state_ && !state_->finished) Abandon();
}

int OutputFile::Descriptor() const {
    return state_->fd;
}

bool OutputFile::InPlace() const {
    return state_->inPlace;
}

void OutputFile::Commit() {
    State& s = *state_;
    if (s.finished) return;
    int err = 0;
    if (s.inPlace) {
        if (!s.stream) {
            const off_t end = ::lseek(s.fd, 0, SEEK_CUR);
            if (end < 0 || ::ftruncate(s.fd, end) != 0) err = errno;
        }
        if (err == 0 && s.options.sync && !s.stream && ::fsync(s.fd) != 0) err = errno;
        if (err == 0 && !FlushedByClose(s.fd)) err = errno;
        if (err != 0) {
            const std::string note = Abandon();
            throw FileError(err, s.fileName + note);
        }
        s.finished = true;
        s.DropBackup();
        const int fd = s.fd;
        s.fd = -1;
        if (::close(fd) != 0) throw FileError(errno, s.fileName);
        return;
    }
    // A new file gets the mode a plain create would give it.
    const mode_t mode = s.options.mode != 0 ? static_cast<mode_t>(s.options.mode)
                        : s.existed         ? (s.old.st_mode & 07777)
                                            : (0666 & ~CurrentUmask());
    // A network file system tells of a failed write only at a close: a
    // second descriptor is closed, so that this one keeps its lock.
    if (::fchmod(s.fd, mode) != 0 || (s.options.sync && ::fsync(s.fd) != 0) || !FlushedByClose(s.fd)) err = errno;
    // Renamed while still locked, so that no other writer takes it for a
    // killed run's leftover in between.
    if (err == 0 && ::rename(s.tempName.c_str(), s.target.c_str()) != 0) err = errno;
    if (err != 0) {
        Abandon();
        throw FileError(err, s.fileName);
    }
    s.finished = true;
    const int fd = s.fd;
    s.fd = -1;
    if (::close(fd) != 0) throw FileError(errno, s.fileName);
}

std::string OutputFile::Abandon() noexcept {
    State& s = *state_;
    if (s.finished) return {};
    s.finished = true;
    std::string note;
    if (s.inPlace) {
        note = s.Restore();
    } else if (s.fd >= 0) {
        struct stat held {};
        struct stat named {};
        if (::fstat(s.fd, &held) == 0 && ::lstat(s.tempName.c_str(), &named) == 0 && SameFile(held, named)) {
            ::unlink(s.tempName.c_str());
        }
    }
    CloseQuietly(s.fd);
    s.fd = -1;
    return note;
}

void ReplaceFileAtomically(const std::string& fileName, std::string_view bytes) {
    // The program's own folders hold only its own files.
    if (const char* folder = OwnFolderRole(fileName)) {
        throw std::runtime_error(fileName + ": die Datei läge " + folder + " und wird nicht geschrieben");
    }
    OutputFile out(fileName, {true, FileKinds::PlainOnly});
    if (const int err = WriteFully(out.Descriptor(), bytes.data(), bytes.size(), -1)) {
        const std::string note = out.Abandon();
        throw FileError(err, fileName + note);
    }
    out.Commit();
}

}  // namespace capdecode
