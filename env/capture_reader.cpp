#include "env/capture_reader.h"

#include "env/full_path.h"
#include "env/text_case.h"
#include "env/text_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace capdecode {
namespace {

constexpr char kEndOfInput = '\x1A';

void RefuseFolder(int fd, const std::string& fileName, bool closeOnError) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        if (closeOnError) ::close(fd);
        throw FileError(err, fileName);
    }
}

}  // namespace

bool IsCaptureName(std::string_view name) {
    constexpr std::string_view kExtension = ".cap";
    if (name.size() < kExtension.size()) return false;
    return EqualsIgnoringCase(name.substr(name.size() - kExtension.size()), kExtension);
}

bool LeadsToCaptureName(const std::string& name) {
    return IsCaptureName(name) || IsCaptureName(LinkedName(name));
}

CaptureLineReader::CaptureLineReader(const std::string& fileName, FileKinds kinds)
    : fileName_(fileName), buffer_(new char[kBufferSize]) {
    fd_ = OpenFile(fileName, O_RDONLY, kinds);
    RefuseFolder(fd_, fileName, true);
}

CaptureLineReader::CaptureLineReader(int fd, const std::string& fileName)
    : fd_(fd), ownsFd_(false), fileName_(fileName), buffer_(new char[kBufferSize]) {
    RefuseFolder(fd_, fileName, false);
}

CaptureLineReader::~CaptureLineReader() {
    if (fd_ >= 0 && ownsFd_) ::close(fd_);
}

void CaptureLineReader::Close() {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (ownsFd_ && ::close(fd) != 0) throw FileError(errno, fileName_);
}

// Refills the buffer; false at the end of the file. A 0x1A in the block
// shortens it, and nothing after it is read.
bool CaptureLineReader::Fill() {
    for (;;) {
        ssize_t got = ::read(fd_, buffer_.get(), kBufferSize);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileError(errno, fileName_);
        }
        pos_ = 0;
        end_ = static_cast<size_t>(got);
        if (const void* mark = std::memchr(buffer_.get(), kEndOfInput, end_)) {
            end_ = static_cast<size_t>(static_cast<const char*>(mark) - buffer_.get());
            markReached_ = true;
            return true;
        }
        return got > 0;
    }
}

bool CaptureLineReader::ReadLineAcrossBlocks(std::string_view& line) {
    line = {};
    if (ended_) return false;
    carry_.clear();
    bool started = false;
    for (;;) {
        if (pos_ == end_) {
            // Text in front of the 0x1A is a line of its own, even when empty.
            if (markReached_) {
                ended_ = true;
                line = carry_;
                return true;
            }
            if (!Fill()) {
                ended_ = true;
                line = carry_;
                return started;
            }
            continue;  // the new block may end at once, at the 0x1A
        }
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (buffer_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        const char* from = buffer_.get() + pos_;
        const size_t available = end_ - pos_;
        const size_t length = FindCarriageReturn(from, available);
        if (length == available) {
            carry_.append(from, available);
            started = true;
            pos_ = end_;
            continue;
        }
        pos_ += length + 1;
        // The LF of a CR LF in the same block is taken at once; one at the
        // start of the next block is skipped there.
        if (pos_ < end_) {
            if (buffer_[pos_] == '\n') ++pos_;
        } else {
            skipLineFeed_ = true;
        }
        if (started) {
            carry_.append(from, length);
            line = carry_;
        } else {
            line = std::string_view(from, length);
        }
        return true;
    }
}

bool CaptureLineReader::ReadLine(std::string& line) {
    std::string_view view;
    const bool got = ReadLine(view);
    line.assign(view);
    return got;
}

}  // namespace capdecode
