#pragma once
// Line-wise reading of a capture file: a line ends at CR (an LF right after
// it belongs to the line end, an LF elsewhere is an ordinary character),
// 0x1A ends the input, and lines have no length limit. Streams: memory holds
// one buffer and, for a line that crosses buffers, that line.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace capdecode {

class CaptureLineReader {
public:
    // Large blocks: one read and one scan for 0x1A serve thousands of lines.
    static constexpr size_t kBufferSize = 1 << 20;

    // Opens fileName for reading; throws FileError, also for a folder.
    explicit CaptureLineReader(const std::string& fileName);
    // Reads the open descriptor fd (standard input), named fileName in errors;
    // it is not closed.
    CaptureLineReader(int fd, const std::string& fileName);
    ~CaptureLineReader();
    CaptureLineReader(const CaptureLineReader&) = delete;
    CaptureLineReader& operator=(const CaptureLineReader&) = delete;

    // Reads the next line; false when the input has ended. The view stays
    // valid until the next call.
    bool ReadLine(std::string_view& line);
    // The same into a string of its own.
    bool ReadLine(std::string& line);
    // Closes the file; throws FileError on failure.
    void Close();

    int Descriptor() const { return fd_; }

private:
    bool Fill();

    int fd_ = -1;
    bool ownsFd_ = true;
    std::string fileName_;
    std::unique_ptr<char[]> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool markReached_ = false;  // the buffer ends at the 0x1A that ends the input
    bool ended_ = false;
    bool skipLineFeed_ = false;
    std::string carry_;  // a line that crosses buffers
};

}  // namespace capdecode
