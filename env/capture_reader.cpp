#include "env/capture_reader.h"

#include "env/text_file.h"

#include <cerrno>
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
        if (pos_ == end_ && !Fill()) {
            ended_ = true;
            return started;
        }
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (buffer_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        // One pass for both stops; capture lines are short, so a plain loop
        // beats two library scans.
        const char* from = buffer_.data() + pos_;
        const char* const last = buffer_.data() + end_;
        const char* stop = from;
        while (stop != last && *stop != '\r' && *stop != kEndOfInput) ++stop;
        line.append(from, static_cast<size_t>(stop - from));
        started = true;
        if (stop == last) {
            pos_ = end_;
            continue;
        }
        if (*stop == kEndOfInput) {
            ended_ = true;
            return true;
        }
        pos_ = static_cast<size_t>(stop + 1 - buffer_.data());
        skipLineFeed_ = true;
        return true;
    }
}

}  // namespace capdecode
