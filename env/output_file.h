#pragma once
// Output files that appear whole or not at all. The bytes go to a temporary
// file beside the target, renamed over it once complete: a reader sees the
// old file or the new one, never a mixture, two writers never mix, and a run
// that stops part-way (a full disk, a signal) leaves the old file as it was.

#include "env/text_file.h"

#include <memory>
#include <string>
#include <string_view>

namespace capdecode {

// The temporary file number slot of target: in target's folder, under a short
// name that tells its target by a hash of the target's name, so that a long
// name still fits and a file left by a killed run is found by the next write.
std::string TemporaryNameFor(const std::string& target, unsigned slot);

// One output file being written.
//
// Where a new file cannot stand in for the old one, the old file is written
// in place: it has other names (hard links), its owner or group cannot be
// given to a new file, or its folder takes no new file while the file itself
// may be written. Its old content is then kept aside (in a temporary file
// beside it, else in memory) and put back when the write fails. A FIFO or a
// device (only with FileKinds::Any) is written into as a stream.
class OutputFile {
public:
    struct Options {
        // Through to the disk before it is put in place: for the user's own
        // work, which no decode can make again.
        bool sync = false;
        FileKinds kinds = FileKinds::Any;
        // The file's mode; 0 keeps an old file's, and gives a new one what
        // a plain create would.
        unsigned mode = 0;
    };

    // Opens fileName for writing from its start, through a symbolic link
    // the file it leads to. A file that may not be written is refused, as a
    // write into it would be. Throws FileError, std::runtime_error for a FIFO
    // or device with PlainOnly.
    OutputFile(const std::string& fileName, Options options);
    // Without Commit(): as Abandon().
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int Descriptor() const;
    bool InPlace() const;

    // Puts the written bytes in place: renamed over the old file (its mode,
    // owner and group kept), or, written in place, cut to their length.
    // Throws FileError naming fileName; the old file is then as it was.
    void Commit();
    // Takes the write back: the temporary file goes, an old file written in
    // place gets its content back. Returns what the user must know when that
    // failed (where the old content is kept), else empty.
    std::string Abandon() noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Replaces fileName's content with bytes through an OutputFile, through to
// the disk. Throws FileError, std::runtime_error for a FIFO or device and for
// a name in one of the program's own folders (OwnFolderRole).
void ReplaceFileAtomically(const std::string& fileName, std::string_view bytes);

}  // namespace capdecode
