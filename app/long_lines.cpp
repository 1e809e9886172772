#include "app/long_lines.h"

#include "env/text_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace capdecode {
namespace {

constexpr size_t kPartBytes = 1 << 16;

constexpr std::array<std::string_view, 3> kTags{"PORT[A1]", "PORT[B2]", "PORT[C3]"};
constexpr size_t kTagBytes = 8;
// A tag, the blank, the 255 bytes its bit text is looked for in, and the
// bit text itself: all any reader of a port line looks at.
constexpr size_t kWindowBytes = kTagBytes + 1 + 255 + 8;

// Reads size bytes at offset of fd into out; throws FileError.
void ReadFully(int fd, uint64_t offset, char* out, size_t size) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw FileError(errno, "Capture-Datei");
        // The file was cut meanwhile: what was read no longer stands there.
        if (got == 0) throw FileError(EIO, "Capture-Datei");
        out += got;
        size -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
}

// The text of a line from byte at on, up to size bytes, into out.
void ReadText(const LongLine& line, uint64_t at, char* out, size_t size) {
    if (at < line.prefix.size()) {
        const size_t fromPrefix = std::min<size_t>(size, line.prefix.size() - static_cast<size_t>(at));
        std::memcpy(out, line.prefix.data() + at, fromPrefix);
        out += fromPrefix;
        size -= fromPrefix;
        at += fromPrefix;
    }
    if (size > 0) ReadFully(line.fd, line.offset + (at - line.prefix.size()), out, size);
}

}  // namespace

SpillFile::SpillFile(const std::string& what) : name_(what + " (temporäre Datei einer langen Zeile)") {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    // Unnamed: it goes with the process, also one that is killed.
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) return;
    // A file system without unnamed files: a named one, removed at once.
    std::string pattern = folder + "/capdecode-XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw FileError(errno, name_);
    ::unlink(pattern.c_str());
}

SpillFile::~SpillFile() {
    if (fd_ >= 0) ::close(fd_);
}

void SpillFile::Append(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw FileError(errno, name_);
        bytes.remove_prefix(static_cast<size_t>(put));
        size_ += static_cast<uint64_t>(put);
    }
}

void LongLine::ForEachPart(const std::function<void(std::string_view)>& sink, uint64_t from) const {
    std::vector<char> part(kPartBytes);
    for (uint64_t at = from; at < Size();) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(kPartBytes, Size() - at));
        ReadText(*this, at, part.data(), size);
        sink(std::string_view(part.data(), size));
        at += size;
    }
}

bool SameText(const LongLine& a, std::string_view b) {
    if (a.Size() != b.size()) return false;
    bool same = true;
    size_t at = 0;
    a.ForEachPart([&](std::string_view part) {
        same = same && b.substr(at, part.size()) == part;
        at += part.size();
    });
    return same;
}

bool SameText(const LongLine& a, const LongLine& b) {
    if (a.Size() != b.Size()) return false;
    std::vector<char> other(kPartBytes);
    for (uint64_t at = 0; at < a.Size();) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(kPartBytes, a.Size() - at));
        std::vector<char> mine(size);
        ReadText(a, at, mine.data(), size);
        ReadText(b, at, other.data(), size);
        if (std::memcmp(mine.data(), other.data(), size) != 0) return false;
        at += size;
    }
    return true;
}

void PartsComparer::Add(std::string_view part) {
    if (!same_ || part.empty()) {
        seen_ += part.size();
        return;
    }
    if (seen_ + part.size() > heldSize_) {
        same_ = false;
    } else if (heldLine_ == nullptr) {
        same_ = heldText_.substr(static_cast<size_t>(seen_), part.size()) == part;
    } else {
        buffer_.resize(part.size());
        ReadText(*heldLine_, seen_, buffer_.data(), part.size());
        same_ = std::string_view(buffer_) == part;
    }
    seen_ += part.size();
}

void LineSketch::Add(std::string_view part) {
    if (head_.size() < kHeadBytes) head_ += part.substr(0, kHeadBytes - head_.size());
    if (trimmed_.empty()) {
        const size_t blanks = std::min(part.find_first_not_of(' '), part.size());
        leadingBlanks_ += blanks;
        trimmed_ = part.substr(blanks, kTrimmedBytes);
    } else if (trimmed_.size() < kTrimmedBytes) {
        trimmed_ += part.substr(0, kTrimmedBytes - trimmed_.size());
    }
    // Windows begun before go on.
    for (Window& window : windows_) {
        if (window.start == UINT64_MAX || window.bytes.size() >= kWindowBytes) continue;
        const uint64_t next = window.start + window.bytes.size();
        if (next >= seen_ && next - seen_ < part.size()) {
            window.bytes += part.substr(static_cast<size_t>(next - seen_), kWindowBytes - window.bytes.size());
        }
    }
    // A tag that begins in the part before and ends in this one comes before
    // one wholly in this part.
    const std::string across = tail_ + std::string(part.substr(0, kTagBytes - 1));
    const uint64_t acrossStart = seen_ - tail_.size();
    for (size_t tag = 0; tag < kTags.size(); ++tag) {
        Window& window = windows_[tag];
        if (window.start != UINT64_MAX) continue;
        const size_t inAcross = across.find(kTags[tag]);
        if (inAcross != std::string::npos && inAcross < tail_.size()) {
            window.start = acrossStart + inAcross;
            window.bytes = tail_.substr(inAcross) + std::string(part.substr(0, kWindowBytes - (tail_.size() - inAcross)));
            continue;
        }
        const size_t inPart = part.find(kTags[tag]);
        if (inPart == std::string_view::npos) continue;
        window.start = seen_ + inPart;
        window.bytes = part.substr(inPart, kWindowBytes);
    }
    seen_ += part.size();
    const std::string joined = tail_ + std::string(part.substr(part.size() - std::min(part.size(), kTagBytes - 1)));
    tail_ = joined.substr(joined.size() - std::min(joined.size(), kTagBytes - 1));
}

std::string LineSketch::StandIn() const {
    std::vector<std::pair<uint64_t, const std::string*>> pieces{{0, &head_}, {leadingBlanks_, &trimmed_}};
    for (const Window& window : windows_) {
        if (window.start != UINT64_MAX) pieces.emplace_back(window.start, &window.bytes);
    }
    std::sort(pieces.begin(), pieces.end());
    std::string standIn;
    uint64_t end = 0;  // where the bytes taken so far end in the line
    for (const auto& [start, bytes] : pieces) {
        const uint64_t pieceEnd = start + bytes->size();
        if (pieceEnd <= end) continue;
        if (start > end) {
            // Within the leading blanks a blank; else a byte in no tag, and no
            // blank, bracket or digit of a bit text.
            standIn += start <= leadingBlanks_ ? ' ' : '\x01';
            standIn += *bytes;
        } else {
            standIn += bytes->substr(static_cast<size_t>(end - start));
        }
        end = pieceEnd;
    }
    return standIn;
}

bool EditOfStandIn(const std::string& standIn, const std::string& edited, LineEdit& edit) {
    const size_t head = std::min(LineSketch::kHeadBytes, standIn.size());
    if (edited.size() < standIn.size() ||
        std::string_view(edited).substr(head, standIn.size() - head) != std::string_view(standIn).substr(head)) {
        return false;
    }
    edit.head = edited.substr(0, head);
    edit.suffix = edited.substr(standIn.size());
    return true;
}

}  // namespace capdecode
