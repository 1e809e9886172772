#pragma once
// Line-wise reading of a capture file: a line ends at CR (an LF right after
// it belongs to the line end, an LF elsewhere is an ordinary character),
// 0x1A ends the input, and lines have no length limit. Streams: memory holds
// one buffer and the current line.

#include <string>
#include <vector>

namespace capdecode {

class CaptureLineReader {
public:
    // Opens fileName for reading; throws FileError, also for a folder.
    explicit CaptureLineReader(const std::string& fileName);
    ~CaptureLineReader();
    CaptureLineReader(const CaptureLineReader&) = delete;
    CaptureLineReader& operator=(const CaptureLineReader&) = delete;

    // Reads the next line into line; false when the input has ended.
    bool ReadLine(std::string& line);
    // Closes the file; throws FileError on failure.
    void Close();

    int Descriptor() const { return fd_; }

private:
    bool Fill();

    int fd_ = -1;
    std::string fileName_;
    std::vector<char> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool ended_ = false;
    bool skipLineFeed_ = false;
};

}  // namespace capdecode
