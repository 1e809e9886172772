#pragma once
// The decode run: one capture file in, its listing file out (a header of nine
// lines, then one line per capture line that yields text, repeats dropped).

#include "env/text_file.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace capdecode {

// What the listing header records besides the run's own files.
struct ListingHeader {
    std::string programPath;    // the program's own full file name
    std::string firstArgument;  // the first command-line argument, or empty
    std::string decoderFileName;
    std::string errorFileName;
};

inline constexpr size_t kProgressLines = 65536;

// A run makes its listing's lines in blocks of about this size and writes
// each at once: each write to a file costs the file system a fixed amount,
// and 64 KB blocks took a tenth longer in all.
inline constexpr size_t kListingBlockSize = 1 << 20;

// What a run knows of a listing line it writes, beside its text.
struct LineFacts {
    enum class Source : uint8_t { Prologue, Header, Comment, Malformed, Event };
    Source source = Source::Header;
    // For Event: the capture line's bytes (type 254: a time record).
    uint8_t type = 0;
    uint8_t b1 = 0;
    uint8_t b2 = 0;
    uint8_t b3 = 0;
    // The 1-based capture line it came from, lines split at CR as the
    // decode splits them; 0 for none.
    uint64_t captureLine = 0;
};

// Sees each listing line as it is written (after the options' edit), with
// its facts: whole, or, for a line too long to hold, in parts.
class ListingLineSink {
public:
    virtual ~ListingLineSink() = default;
    virtual void Line(std::string_view text, const LineFacts& facts) = 0;
    virtual void BeginLongLine(const LineFacts& facts) = 0;
    virtual void LongLinePart(std::string_view part) = 0;
    virtual void EndLongLine() = 0;
    // After the last line; a sink may write what it holds here. Throws as its file does.
    virtual void Finish() {}
};

struct DecodeRunOptions {
    ListingHeader header;
    // Lines written in front of the header (batch annotation stamps).
    std::vector<std::string> prologue;
    // Sees every line just before it is written, with its 0-based index in
    // the file; repeats are judged on the decoded text, not the edited one.
    std::function<void(std::string& line, size_t index)> editLine;
    // Told the number of lines written so far, every kProgressLines lines.
    std::function<void(size_t lines)> progress;
    // What may stand where the capture and the listing are opened.
    FileKinds files = FileKinds::Any;
    // A comment or malformed line longer than this is not held in memory
    // but read again from where it stands (at least 512 bytes).
    size_t longLineBytes = size_t{1} << 20;
    // They see every line written; not owned.
    std::vector<ListingLineSink*> sinks;
    // False: the lines go only to the sinks, no listing file is written or
    // replaced (the records on standard output, a search that only reads).
    bool writeListing = true;
};

// The capture name without its last three characters, plus "TXT"; of a file
// name shorter than three characters only the name is replaced.
std::string ListingNameFor(const std::string& captureFileName);

// As a capture name standard input, as a listing name standard output.
inline constexpr const char* kStandardStream = "-";

// Where the signal chart's VCD of a listing goes: the listing name with "vcd"
// in place of its last three characters ("TXT").
std::string VcdNameFor(const std::string& listingName);

// Refuses an output of a run on captureFileName (kind names it: "die
// VCD-Datei") that would be the capture itself, one of the program's own
// files (OwnFileRole, OwnFolderRole) or, through a link, a capture. Throws
// FileError (EACCES) for the capture, std::runtime_error for the others.
void RefuseOutputOf(const std::string& captureFileName, const char* kind, const std::string& outputName);

// Picks up edits of the decoder file, then decodes captureFileName into its
// listing (WriteListingTo) and returns the listing's name.
// Throws FileError at the first failed file operation, std::runtime_error
// for a FIFO or device where options.files allows only plain files, and for
// a listing that would be one of the program's own files (OwnFileRole) or
// lead to a capture by a link. The listing is never written over its own
// capture file (same name or the same file by a link).
std::string WriteListing(const std::string& captureFileName, const DecodeRunOptions& options);
// The same into listingName (a batch's --out-dir or standard output).
std::string WriteListing(const std::string& captureFileName, const std::string& listingName,
                         const DecodeRunOptions& options);

// Decodes into listingName instead of the name beside the capture; either
// may be kStandardStream, which the header then shows as it is. Throws as
// WriteListing does. Reads the
// program-wide values and never writes them (the decoder file is taken as
// it is), so that runs can go side by side.
std::string WriteListingTo(const std::string& captureFileName, const std::string& listingName,
                           const DecodeRunOptions& options);

// WriteListing, then show(listing name); failures of show are ignored.
void RunDecode(const std::string& captureFileName, const DecodeRunOptions& options,
               const std::function<void(const std::string&)>& show);

}  // namespace capdecode
