#pragma once
// Line-wise reading of a capture file: a line ends at CR (an LF right after
// it belongs to the line end, an LF elsewhere is an ordinary character),
// 0x1A ends the input, and lines have no length limit. Streams: memory holds
// one buffer and, for a line that crosses buffers, that line, or with a line
// limit its first part.

#include "env/text_file.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace capdecode {

// True for a name that ends in ".cap", in any case.
bool IsCaptureName(std::string_view name);
// True for a capture name, or a link that leads to one (LinkedName).
bool LeadsToCaptureName(const std::string& name);

// The index of the first CR in from[0, available), or available. Most lines
// are short: a few 16-byte blocks compared in place find their end without
// a call; elsewhere, and for longer lines, memchr searches.
inline size_t FindCarriageReturn(const char* from, size_t available) {
    constexpr size_t kInPlace = 64;
    size_t at = 0;
#if defined(__SSE2__)
    const __m128i crs = _mm_set1_epi8('\r');
    for (; at + 16 <= available && at < kInPlace; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        if (const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, crs))) {
            return at + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(found)));
        }
    }
#endif
    const void* cr = std::memchr(from + at, '\r', available - at);
    return cr == nullptr ? available : static_cast<size_t>(static_cast<const char*>(cr) - from);
}

class CaptureLineReader {
public:
    // One read and one scan for 0x1A serve thousands of lines; small enough
    // to stay in the cache, which runs side by side share.
    static constexpr size_t kBufferSize = 1 << 16;

    // Opens fileName for reading; throws FileError, also for a folder.
    explicit CaptureLineReader(const std::string& fileName, FileKinds kinds = FileKinds::Any);
    // Reads the open descriptor fd (standard input), named fileName in errors;
    // it is not closed.
    CaptureLineReader(int fd, const std::string& fileName);
    ~CaptureLineReader();
    CaptureLineReader(const CaptureLineReader&) = delete;
    CaptureLineReader& operator=(const CaptureLineReader&) = delete;

    // A line longer than limit bytes (at least 11) is given in parts: ReadLine
    // gives its first limit bytes or more, LineContinues() is then true, and
    // ReadMore gives the rest. Without a limit a line is given whole.
    void SetLineLimit(size_t limit) { limit_ = limit; }

    // Reads the next line; false when the input has ended. The view stays
    // valid until the next call.
    bool ReadLine(std::string_view& line) {
        // Inline for the common case, a line whose CR is in the buffer with a
        // byte after it: a call per line cost as much as finding its end.
        if (!skipLineFeed_ && !continues_ && end_ - pos_ >= 2) {
            const char* from = buffer_.get() + pos_;
            const size_t length = FindCarriageReturn(from, end_ - pos_ - 1);
            if (length < end_ - pos_ - 1 && length <= limit_) {
                pos_ += length + 1;
                if (buffer_[pos_] == '\n') ++pos_;
                line = std::string_view(from, length);
                return true;
            }
        }
        return ReadLineAcrossBlocks(line);
    }
    // The same into a string of its own.
    bool ReadLine(std::string& line);
    // True while the line ReadLine gave has parts still to come.
    bool LineContinues() const { return continues_; }
    // The next part of a line that continues, which may be empty; false when
    // nothing was left (the file or the line ended). Each part is valid until
    // the next call.
    bool ReadMore(std::string_view& part);
    // The byte offset in the file where the last line ReadLine gave begins,
    // for a line given in parts (whose parts are not kept). Valid where
    // Rereadable().
    uint64_t LineOffset() const { return lineOffset_; }
    // True for a plain file, whose bytes can be read again by offset.
    bool Rereadable() const { return rereadable_; }
    // Where input ended at a 0x1A that other bytes than 0x1A, CR and LF
    // follow: its 1-based byte number in the file; else 0. Reads on to find
    // out, after the lines are read.
    uint64_t UnreadTail();
    // Closes the file; throws FileError on failure.
    void Close();

    int Descriptor() const { return fd_; }

private:
    // Any line: one that crosses buffers, or the last.
    bool ReadLineAcrossBlocks(std::string_view& line);
    bool Fill();

    void StartOffsets();

    int fd_ = -1;
    bool ownsFd_ = true;
    std::string fileName_;
    std::unique_ptr<char[]> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    size_t filled_ = 0;          // bytes the last read put into the buffer
    uint64_t bufferOffset_ = 0;  // the file offset of buffer_[0]
    uint64_t lineOffset_ = 0;
    bool rereadable_ = false;
    bool markReached_ = false;  // the buffer ends at the 0x1A that ends the input
    bool ended_ = false;
    bool skipLineFeed_ = false;
    bool continues_ = false;
    bool givenWhole_ = false;  // a line over the limit that was in the buffer whole: no more parts
    size_t limit_ = SIZE_MAX;
    std::string carry_;  // a line that crosses buffers
};

}  // namespace capdecode
