#pragma once
// One way to walk a text's lines and to number them, so that the view, the
// chart, the searches, the summary and the exports agree by construction: a
// line ends at LF, CR or CR LF, and a listing line's number counts from 1,
// the header and any drive stamps included, as the window shows it.

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace capdecode {

// A listing line's number as the window shows it (1-based), kept apart from
// a 0-based index so that the two cannot be mixed without a word.
class LineNumber {
public:
    constexpr explicit LineNumber(uint64_t number) : number_(number) {}
    static constexpr LineNumber OfIndex(size_t idx) { return LineNumber(uint64_t{idx} + 1); }

    constexpr uint64_t Value() const { return number_; }
    constexpr size_t Index() const { return static_cast<size_t>(number_ - 1); }
    auto operator<=>(const LineNumber&) const = default;

private:
    uint64_t number_;
};

// The index of the first LF or CR in from[0, available), or available. Most
// lines are short: a few 16-byte blocks compared in place find their end
// without a call.
inline size_t FindLineEnd(const char* from, size_t available) {
    size_t at = 0;
#if defined(__SSE2__)
    const __m128i lfs = _mm_set1_epi8('\n');
    const __m128i crs = _mm_set1_epi8('\r');
    for (; at + 16 <= available; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lfs), _mm_cmpeq_epi8(bytes, crs)));
        if (found != 0) return at + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(found)));
    }
#endif
    for (; at < available; ++at) {
        if (from[at] == '\n' || from[at] == '\r') return at;
    }
    return available;
}

// The line ends that close lines in text[from, to): each LF, and each CR
// that no LF follows (a CR LF counts once, at its LF, which may lie past to).
inline size_t LineEndsIn(std::string_view text, size_t from, size_t to) {
    size_t ends = 0;
    for (size_t at = from; at < to; ++at) {
        const void* next = std::memchr(text.data() + at, '\n', to - at);
        if (next == nullptr) break;
        at = static_cast<size_t>(static_cast<const char*>(next) - text.data());
        ++ends;
    }
    for (size_t at = from; at < to; ++at) {
        const void* next = std::memchr(text.data() + at, '\r', to - at);
        if (next == nullptr) break;
        at = static_cast<size_t>(static_cast<const char*>(next) - text.data());
        if (at + 1 >= text.size() || text[at + 1] != '\n') ++ends;
    }
    return ends;
}

// The lines of a text in order, as a view has them: an empty text is one
// empty line, and a text that ends with a line end has an empty line after
// it (a file's last line end opens none: see FileLines).
//
//     for (LineWalker lines(text); lines.Next();) use(lines.Line(), lines.Index());
class LineWalker {
public:
    // From the line that begins at start, which is line number index.
    explicit LineWalker(std::string_view text, size_t start = 0, size_t index = 0)
        : text_(text), next_(start), index_(index) {}

    // Steps to the next line; false once there is none.
    bool Next() {
        if (done_) return false;
        if (started_) ++index_;
        started_ = true;
        start_ = next_;
        end_ = start_ + FindLineEnd(text_.data() + start_, text_.size() - start_);
        if (end_ == text_.size()) {
            done_ = true;
        } else {
            next_ = end_ + (text_[end_] == '\r' && end_ + 1 < text_.size() && text_[end_ + 1] == '\n' ? 2 : 1);
        }
        return true;
    }

    std::string_view Line() const { return text_.substr(start_, end_ - start_); }
    size_t Start() const { return start_; }  // byte offset of the line
    size_t End() const { return end_; }      // byte offset of its line end, or the text's end
    // The line end's own bytes ("\n", "\r", "\r\n"); empty for the last line.
    std::string_view LineEnd() const { return done_ ? std::string_view() : text_.substr(end_, next_ - end_); }
    size_t Index() const { return index_; }  // 0-based
    bool Last() const { return done_; }

private:
    std::string_view text_;
    size_t next_;
    size_t index_;
    size_t start_ = 0;
    size_t end_ = 0;
    bool started_ = false;
    bool done_ = false;
};

// The same for a file's bytes: its last line end opens no empty line, and an
// empty file has no line.
class FileLines {
public:
    explicit FileLines(std::string_view bytes) : lines_(bytes), size_(bytes.size()) {}
    bool Next() { return lines_.Next() && (size_ > 0 && (lines_.Start() < size_ || !lines_.Last())); }
    std::string_view Line() const { return lines_.Line(); }
    size_t Index() const { return lines_.Index(); }
    // True when the line ended with a line end (the last may not).
    bool Ended() const { return !lines_.Last(); }

private:
    LineWalker lines_;
    size_t size_;
};

}  // namespace capdecode
