#pragma once
// 8-bit text files: whole-file reads, buffered line writing with CR LF, and the
// system's I/O errors carried as std::system_error naming the file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace capdecode {

// The error thrown for a failed file operation: "FILE: system message".
std::system_error FileError(int errnoValue, const std::string& fileName);

// What a user is told of a failure: its own text, but for running out of
// memory a German one (the library's is "std::bad_alloc").
std::string FailureText(const std::exception& failure);

// Whether a FIFO or a device may stand where a file is opened. The command
// line reads and writes them as any Unix tool does; the desktop program
// refuses them: opening one waits for its other side, maybe for ever.
enum class FileKinds { Any, PlainOnly };

// open(2) with flags (and mode 0666 for a new file). With PlainOnly it does
// not wait, and anything but a plain file is refused: a folder with
// EISDIR, the rest with std::runtime_error ("FILE: keine gewöhnliche Datei,
// sondern eine FIFO"). Throws FileError.
int OpenFile(const std::string& fileName, int flags, FileKinds kinds = FileKinds::Any);

// The refusal of a name that is neither a plain file nor a folder (mode as
// stat gives it): "FILE: keine gewöhnliche Datei, sondern eine FIFO".
std::runtime_error NotAPlainFileError(const std::string& fileName, unsigned mode);

// True when fileName names an existing file that is not a folder.
bool FileExists(const std::string& fileName);

// A file longer than a reader takes: "FILE: größer als 64 MiB".
class FileTooLarge : public std::runtime_error {
public:
    FileTooLarge(const std::string& fileName, size_t maxBytes);
};

// Reads the whole file, up to maxBytes: more, counted while reading (a
// device tells no size), throws FileTooLarge. Throws FileError (ENOENT included).
std::string ReadWholeFile(const std::string& fileName, FileKinds kinds = FileKinds::Any, size_t maxBytes = SIZE_MAX);

// Writes lines ended by CR LF through its own buffer; every failure throws FileError.
class TextFileWriter {
public:
    enum class Mode { Replace, Append };

    TextFileWriter() = default;
    // Replace empties an existing file; Append keeps it. Throws FileError.
    TextFileWriter(const std::string& fileName, Mode mode, FileKinds kinds = FileKinds::Any);
    // Writes to the open descriptor fd (standard output), named fileName in
    // errors; Close() flushes but leaves it open.
    TextFileWriter(int fd, const std::string& fileName);
    // Closes without writing what is still buffered (a run that failed ends
    // here); Close() writes it and reports errors.
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;
    TextFileWriter(TextFileWriter&& other) noexcept;
    TextFileWriter& operator=(TextFileWriter&& other) noexcept;


    void WriteLine(std::string_view text);
    void Write(std::string_view bytes);
    // Writes bytes after what is buffered, without a copy into the buffer:
    // for a caller that builds its own large blocks.
    void WriteBlock(std::string_view bytes);
    void Flush();
    void Close();

    int Descriptor() const { return fd_; }
    const std::string& FileName() const { return fileName_; }

private:
    void FlushBuffer();
    void WriteAll(std::string_view bytes);

    int fd_ = -1;
    bool ownsFd_ = true;
    std::string fileName_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
};

}  // namespace capdecode
