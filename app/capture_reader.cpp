/*
 * Reads a file through a fixed buffer and hands out lines that end in CR, with a following LF
 * swallowed. ReadLine appends piece after piece and calls Fill when the buffer is used up, so a
 * line may be longer than the buffer.
 */
#include "capture_reader.h"

#include "../env/text_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace capdecode {
namespace {

constexpr size_t kReadBufferSize = 1 << 16;
constexpr char kEndOfInput = '\x1A';

}  // namespace

CaptureLineReader::CaptureLineReader(const std::string& fileName)
    : fileName_(fileName), buffer_(kReadBufferSize) {
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw FileError(errno, fileName);
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        // Taken before close, which may change errno. The destructor does not run when a
        // constructor throws, so the descriptor is closed here.
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd_);
        fd_ = -1;
        throw FileError(err, fileName);
    }
}

CaptureLineReader::~CaptureLineReader() {
    if (fd_ >= 0) ::close(fd_);
}

void CaptureLineReader::Close() {
    if (fd_ < 0) return;
    int fd = fd_;
    // Cleared first, so the destructor does not close it again when this throws.
    fd_ = -1;
    if (::close(fd) != 0) throw FileError(errno, fileName_);
}

bool CaptureLineReader::Fill() {
    for (;;) {
        ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileError(errno, fileName_);
        }
        pos_ = 0;
        end_ = static_cast<size_t>(got);
        return got > 0;
    }
}

bool CaptureLineReader::ReadLine(std::string& line) {
    line.clear();
    if (ended_) return false;
    bool started = false;
    for (;;) {
        // An unended last line is still returned, but a file that ends in CR gives no extra empty
        // line.
        if (pos_ == end_ && !Fill()) {
            ended_ = true;
            return started;
        }
        // The LF may be the first byte of the next buffer, so the flag outlives the call and the
        // refill.
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (buffer_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        const char* from = buffer_.data() + pos_;
        const size_t available = end_ - pos_;
        const char* cr = static_cast<const char*>(std::memchr(from, '\r', available));
        const size_t span = cr ? static_cast<size_t>(cr - from) : available;
        // The end mark counts only before the next CR; text ahead of it is returned as the last
        // line, even when empty.
        if (const void* eof = std::memchr(from, kEndOfInput, span)) {
            line.append(from, static_cast<const char*>(eof) - from);
            ended_ = true;
            return true;
        }
        line.append(from, span);
        started = true;
        if (cr) {
            pos_ += span + 1;
            skipLineFeed_ = true;
            return true;
        }
        pos_ = end_;
    }
}

}  // namespace capdecode
