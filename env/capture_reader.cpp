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
    StartOffsets();
}

CaptureLineReader::CaptureLineReader(int fd, const std::string& fileName)
    : fd_(fd), ownsFd_(false), fileName_(fileName), buffer_(new char[kBufferSize]) {
    RefuseFolder(fd_, fileName, false);
    StartOffsets();
}

void CaptureLineReader::StartOffsets() {
    // Standard input may be a file read from part-way.
    struct stat st {};
    rereadable_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    const off_t at = rereadable_ ? ::lseek(fd_, 0, SEEK_CUR) : 0;
    bufferOffset_ = at > 0 ? static_cast<uint64_t>(at) : 0;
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
        bufferOffset_ += filled_;
        filled_ = static_cast<size_t>(got);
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
    // What is left of a line given in parts is passed over.
    for (std::string_view rest; continues_ && ReadMore(rest);) {
    }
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
        if (!started) lineOffset_ = bufferOffset_ + pos_;
        const char* from = buffer_.get() + pos_;
        const size_t available = end_ - pos_;
        const size_t length = FindCarriageReturn(from, available);
        if (length == available) {
            carry_.append(from, available);
            started = true;
            pos_ = end_;
            // A line over the limit goes on in parts, so that memory does
            // not grow with it.
            if (carry_.size() >= limit_) {
                continues_ = true;
                line = carry_;
                return true;
            }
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
        // Over the limit, it is given as a line that continues, with nothing more.
        if (line.size() > limit_) continues_ = givenWhole_ = true;
        return true;
    }
}

bool CaptureLineReader::ReadMore(std::string_view& part) {
    part = {};
    if (givenWhole_) {
        givenWhole_ = continues_ = false;
        return true;
    }
    while (continues_) {
        if (pos_ == end_) {
            if (markReached_ || !Fill()) {
                // The input ends the line.
                ended_ = true;
                continues_ = false;
                return false;
            }
            continue;
        }
        const char* from = buffer_.get() + pos_;
        const size_t available = end_ - pos_;
        const size_t length = FindCarriageReturn(from, available);
        if (length == available) {
            pos_ = end_;
            part = std::string_view(from, available);
            return true;
        }
        pos_ += length + 1;
        if (pos_ < end_) {
            if (buffer_[pos_] == '\n') ++pos_;
        } else {
            skipLineFeed_ = true;
        }
        continues_ = false;
        part = std::string_view(from, length);
        return true;
    }
    return false;
}

uint64_t CaptureLineReader::UnreadTail() {
    if (!markReached_ || fd_ < 0) return 0;
    const uint64_t mark = bufferOffset_ + end_;
    const auto ignorable = [](char c) { return c == kEndOfInput || c == '\r' || c == '\n'; };
    // The bytes after the mark that the last read brought, then the rest of the file.
    for (size_t idx = end_ + 1; idx < filled_; ++idx) {
        if (!ignorable(buffer_[idx])) return mark + 1;
    }
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;
        for (ssize_t idx = 0; idx < got; ++idx) {
            if (!ignorable(chunk[idx])) return mark + 1;
        }
    }
}

bool CaptureLineReader::ReadLine(std::string& line) {
    std::string_view view;
    const bool got = ReadLine(view);
    line.assign(view);
    return got;
}

}  // namespace capdecode
