/*
 * Opens, reads and writes files through raw descriptors and turns failed system calls into
 * exceptions that name the file. Both the whole-file reader and the writer get their descriptor
 * from OpenFile, which decides whether FIFOs and devices are let in. The writer gathers lines in
 * one buffer and writes it out when the next bytes do not fit, and at Flush, WriteBlock and Close.
 * Its destructor drops what is still buffered, so a caller that wants its data must call Close. A
 * descriptor of -1 marks a writer that is closed, moved from or not yet opened.
 */
#include "env/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace capdecode {
namespace {

// Large: a listing goes out in few system calls.
constexpr size_t kWriteBufferSize = 1 << 20;

void CloseQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace

std::runtime_error NotAPlainFileError(const std::string& fileName, unsigned mode) {
    const char* kind = S_ISFIFO(mode)                   ? "eine FIFO"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "ein Gerät"
                       : S_ISSOCK(mode)                 ? "ein Socket"
                                                        : "etwas anderes";
    return std::runtime_error(fileName + ": keine gewöhnliche Datei, sondern " + kind);
}

namespace {

// Writes all of bytes; 0, or the errno of the failed write.
int WriteFully(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write may take fewer bytes than it was given, so the next call goes on from done: of 10
        // bytes with 4 taken, it gets the last 6.
        done += static_cast<size_t>(put);
    }
    return 0;
}

}  // namespace

std::system_error FileError(int errnoValue, const std::string& fileName) {
    return std::system_error(errnoValue, std::generic_category(), fileName);
}

std::string FailureText(const std::exception& failure) {
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return "nicht genug Arbeitsspeicher";
    return failure.what();
}

int OpenFile(const std::string& fileName, int flags, FileKinds kinds) {
    if (kinds == FileKinds::Any) {
        const int fd = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
        if (fd < 0) throw FileError(errno, fileName);
        return fd;
    }
    // O_NONBLOCK keeps the open of a FIFO from waiting for its other side. It is taken off again
    // below, once the file has turned out to be a plain one.
    const int fd = ::open(fileName.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    struct stat st {};
    if (fd < 0) {
        // errno is saved before stat can overwrite it. After ENXIO that stat fills st, so the code
        // below can name the kind of file although there is no descriptor.
        const int err = errno;
        // A FIFO without a reader refuses a writer that does not wait.
        if (err != ENXIO || ::stat(fileName.c_str(), &st) != 0 || S_ISREG(st.st_mode)) throw FileError(err, fileName);
    } else if (::fstat(fd, &st) != 0) {
        const int err = errno;
        CloseQuietly(fd);
        throw FileError(err, fileName);
    }
    if (!S_ISREG(st.st_mode)) {
        CloseQuietly(fd);  // -1 after ENXIO: nothing to close
        if (S_ISDIR(st.st_mode)) throw FileError(EISDIR, fileName);
        throw NotAPlainFileError(fileName, st.st_mode);
    }
    // Reads and writes wait as usual.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int err = errno;
        CloseQuietly(fd);
        throw FileError(err, fileName);
    }
    return fd;
}

bool FileExists(const std::string& fileName) {
    struct stat st {};
    // stat follows links, so a link that leads nowhere counts as no file.
    return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

FileTooLarge::FileTooLarge(const std::string& fileName, size_t maxBytes)
    : std::runtime_error(fileName + ": größer als " + std::to_string(maxBytes >> 20) + " MiB") {}

std::string ReadWholeFile(const std::string& fileName, FileKinds kinds, size_t maxBytes) {
    const int fd = OpenFile(fileName, O_RDONLY, kinds);
    std::string content;
    char chunk[1 << 16];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            CloseQuietly(fd);
            throw FileError(err, fileName);
        }
        if (got == 0) break;
        // Checked before the append, so content stays within maxBytes; a file of exactly maxBytes
        // is still taken.
        if (content.size() + static_cast<size_t>(got) > maxBytes) {
            CloseQuietly(fd);
            throw FileTooLarge(fileName, maxBytes);
        }
        content.append(chunk, static_cast<size_t>(got));
    }
    CloseQuietly(fd);
    return content;
}

TextFileWriter::TextFileWriter(const std::string& fileName, Mode mode, FileKinds kinds) : fileName_(fileName) {
    fd_ = OpenFile(fileName, O_WRONLY | O_CREAT | (mode == Mode::Replace ? O_TRUNC : O_APPEND), kinds);
    buffer_.reset(new char[kWriteBufferSize]);
}

TextFileWriter::TextFileWriter(int fd, const std::string& fileName)
    : fd_(fd), ownsFd_(false), fileName_(fileName), buffer_(new char[kWriteBufferSize]) {}

TextFileWriter::~TextFileWriter() {
    if (ownsFd_) CloseQuietly(fd_);
}

TextFileWriter::TextFileWriter(TextFileWriter&& other) noexcept
    : fd_(other.fd_), ownsFd_(other.ownsFd_), fileName_(std::move(other.fileName_)),
      buffer_(std::move(other.buffer_)), used_(other.used_) {
    // Without the -1 both objects would close the same descriptor.
    other.fd_ = -1;
    other.used_ = 0;
}

TextFileWriter& TextFileWriter::operator=(TextFileWriter&& other) noexcept {
    if (this != &other) {
        // What the target still had buffered is dropped here, as in the destructor.
        if (ownsFd_) CloseQuietly(fd_);
        fd_ = other.fd_;
        ownsFd_ = other.ownsFd_;
        fileName_ = std::move(other.fileName_);
        buffer_ = std::move(other.buffer_);
        used_ = other.used_;
        other.fd_ = -1;
        other.used_ = 0;
    }
    return *this;
}

void TextFileWriter::WriteLine(std::string_view text) {
    // The 2 is for CR LF: with 1048570 of 1048576 bytes used, a line of 4 still fits and one of 5
    // takes the way below, where Write empties the buffer first. A closed writer goes that way too
    // and gets its EBADF there.
    if (fd_ >= 0 && used_ + text.size() + 2 <= kWriteBufferSize) {
        // The common case: the line fits the buffer.
        char* at = buffer_.get() + used_;
        std::memcpy(at, text.data(), text.size());
        at[text.size()] = '\r';
        at[text.size() + 1] = '\n';
        used_ += text.size() + 2;
        return;
    }
    Write(text);
    Write("\r\n");
}

void TextFileWriter::Write(std::string_view bytes) {
    if (fd_ < 0) throw FileError(EBADF, fileName_);
    // The buffer goes out before a giant block is written directly, which keeps the bytes in
    // order.
    if (used_ + bytes.size() > kWriteBufferSize) FlushBuffer();
    if (bytes.size() >= kWriteBufferSize) {
        WriteAll(bytes);  // a giant line goes out without a copy
        return;
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void TextFileWriter::WriteBlock(std::string_view bytes) {
    if (fd_ < 0) throw FileError(EBADF, fileName_);
    FlushBuffer();
    if (!bytes.empty()) WriteAll(bytes);
}

void TextFileWriter::Flush() {
    FlushBuffer();
}

void TextFileWriter::FlushBuffer() {
    const size_t used = used_;
    used_ = 0;  // a failed write is not tried again
    if (used > 0) WriteAll(std::string_view(buffer_.get(), used));
}

void TextFileWriter::WriteAll(std::string_view bytes) {
    if (int err = WriteFully(fd_, bytes)) throw FileError(err, fileName_);
}

void TextFileWriter::Close() {
    if (fd_ < 0) return;
    try {
        FlushBuffer();
    } catch (...) {
        if (ownsFd_) CloseQuietly(fd_);
        fd_ = -1;
        throw;
    }
    int fd = fd_;
    // Given up before the call, so that after a failed close neither the destructor nor a second
    // Close closes the number again.
    fd_ = -1;
    if (ownsFd_ && ::close(fd) != 0) throw FileError(errno, fileName_);
}

}  // namespace capdecode
