#pragma once
// Lines too long to hold in memory: a binary file decoded as a capture gives
// a listing line of any length. Such a line is kept where its bytes can be
// read again by offset (in the capture, or in a spill file), compared there
// with the line before it, and written in parts; the tools and the line
// classifier read a short stand-in that gives them the same answers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace capdecode {

// An unnamed temporary file in $TMPDIR (else /tmp) that goes when the last
// holder lets it go.
class SpillFile {
public:
    // A file for a line of what (a capture's name), named so in errors.
    // Throws FileError when no temporary file can be made.
    explicit SpillFile(const std::string& what);
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    int Descriptor() const { return fd_; }
    uint64_t Size() const { return size_; }
    // Throws FileError.
    void Append(std::string_view bytes);

private:
    std::string name_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

// A listing line held by offset: prefix, then size bytes at offset in fd.
struct LongLine {
    std::string prefix;  // its first bytes, held in memory (a malformed line's "--" or "??")
    int fd = -1;
    uint64_t offset = 0;
    uint64_t size = 0;
    std::shared_ptr<SpillFile> spill;  // kept open while the line is held

    uint64_t Size() const { return prefix.size() + size; }
    // Gives the line's text from byte from on, in parts of at most 64 KB.
    // Throws FileError.
    void ForEachPart(const std::function<void(std::string_view)>& sink, uint64_t from = 0) const;
};

// Same bytes, same length; throws FileError when a line cannot be read again.
bool SameText(const LongLine& a, std::string_view b);
bool SameText(const LongLine& a, const LongLine& b);

// Compares a text given in parts as they come with a line held before
// (a view into memory, or a LongLine), reading the held one as far as needed.
class PartsComparer {
public:
    explicit PartsComparer(std::string_view held) : heldText_(held), heldSize_(held.size()) {}
    explicit PartsComparer(const LongLine& held) : heldLine_(&held), heldSize_(held.Size()) {}
    // Throws FileError when the held line cannot be read again.
    void Add(std::string_view part);
    bool Same() const { return same_ && seen_ == heldSize_; }

private:
    std::string_view heldText_;
    const LongLine* heldLine_ = nullptr;
    uint64_t heldSize_ = 0;
    uint64_t seen_ = 0;
    bool same_ = true;
    std::string buffer_;
};

// What the line classifier and the annotation tools read of a line, taken
// from its parts as they come: its first kHeadBytes bytes, the first
// kTrimmedBytes after its leading blanks, and a window at the first of each
// port tag ("PORT[A1]", "PORT[B2]", "PORT[C3]"). The stand-in joins them in
// order, a gap between two by one byte that is in no tag (a blank within the
// leading blanks), so that the first tag of each kind, its bit text and the
// door bits after it, the columns of the drive letters and the start of the
// trimmed line stand as in the line itself. (A class text after more than
// kTrimmedBytes digits is not seen.)
class LineSketch {
public:
    static constexpr size_t kHeadBytes = 128;
    static constexpr size_t kTrimmedBytes = 256;

    void Add(std::string_view part);
    std::string StandIn() const;

private:
    struct Window {
        uint64_t start = UINT64_MAX;  // none yet
        std::string bytes;
    };
    std::string head_;
    uint64_t leadingBlanks_ = 0;  // all bytes so far, while trimmed_ is empty
    std::string trimmed_;
    Window windows_[3];
    uint64_t seen_ = 0;
    std::string tail_;  // the last bytes of the part before, where a tag may begin
};

// A tool's edit of a stand-in, carried to the line it stands for: the edit
// may change the first kHeadBytes bytes and add bytes at the end, nothing
// else. Returns false for an edit that did more.
struct LineEdit {
    std::string head;    // the line's first bytes after the edit
    std::string suffix;  // added at the end
};
bool EditOfStandIn(const std::string& standIn, const std::string& edited, LineEdit& edit);

}  // namespace capdecode
