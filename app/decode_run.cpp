#include "app/decode_run.h"

#include "annotate/listing_layout.h"
#include "app/long_lines.h"
#include "app/program_version.h"
#include "app/view_text.h"
#include "decoder/decoder_file.h"
#include "decoder/line_decoder.h"
#include "decoder/port_events.h"
#include "env/capture_reader.h"
#include "env/date_time.h"
#include "env/full_path.h"
#include "env/log_files.h"
#include "env/output_file.h"
#include "env/text_file.h"
#include "env/warnings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_view_literals;

namespace capdecode {
namespace {

const std::string kHeaderRule(72, '-');

// Equal texts. Lines that differ mostly differ in their first or last bytes,
// which are compared in place before a call compares the rest.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() >= 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a.data(), 8);
        std::memcpy(&y, b.data(), 8);
        if (x != y) return false;
        std::memcpy(&x, a.data() + a.size() - 8, 8);
        std::memcpy(&y, b.data() + b.size() - 8, 8);
        if (x != y) return false;
    }
    return a == b;
}

// On Linux nothing stops a file from being opened for writing while it is
// read, so an output must refuse to be its own capture file explicitly.
void RefuseSelfOverwrite(const struct stat& capture, const std::string& outputName) {
    struct stat output {};
    const bool toStdout = outputName == kStandardStream;
    if ((toStdout ? ::fstat(STDOUT_FILENO, &output) : ::stat(outputName.c_str(), &output)) != 0) return;
    // A pipe or terminal is the same object as itself, not a file.
    if (toStdout && !S_ISREG(output.st_mode)) return;
    if (capture.st_dev == output.st_dev && capture.st_ino == output.st_ino) {
        throw FileError(EACCES, outputName);
    }
}

void RefuseSelfOverwrite(int captureFd, const std::string& listingName) {
    struct stat capture {};
    if (::fstat(captureFd, &capture) == 0) RefuseSelfOverwrite(capture, listingName);
}

// An output never goes over a file it was not made for: one of the program's
// own files (a capture "capdecode.cap" beside a log "capdecode.TXT", standard
// output sent into the settings) or, through a link, a capture.
void RefuseOutputOverOtherFiles(const char* kind, const std::string& outputName) {
    const bool toStdout = outputName == kStandardStream;
    const char* own = toStdout ? OwnFileRoleOf(OpenFileIdentity(STDOUT_FILENO)) : OwnFileRole(outputName);
    const std::string shown = toStdout ? "die Standardausgabe" : outputName;
    if (own) throw std::runtime_error(shown + ": " + kind + " wäre zugleich " + own + " und wird nicht geschrieben");
    if (const char* folder = toStdout ? nullptr : OwnFolderRole(outputName)) {
        throw std::runtime_error(shown + ": " + kind + " läge " + folder + " und wird nicht geschrieben");
    }
    if (!toStdout && LeadsToCaptureName(outputName)) {
        throw std::runtime_error(shown + ": " + kind + " wäre eine Capture-Datei und wird nicht geschrieben");
    }
}

std::array<std::string, kListingHeaderLines> HeaderLines(const std::string& captureFileName,
                                                         const std::string& listingName, const ListingHeader& header) {
    const std::tm now = LocalNow();
    const auto name = FileNameAsCp1252;
    return {
        "--Parameter" + std::string(61, '-'),
        name(header.programPath) + " " + name(header.firstArgument),
        "Decoder          : " + name(header.decoderFileName),
        "Fehler           :  " + name(header.errorFileName),
        kHeaderRule,
        std::string(kProgramVersionText) + " am: " + ShortDateText(now) + ", " + LongTimeText(now),
        "Input File       : " + name(captureFileName == kStandardStream ? captureFileName : FullPath(captureFileName)),
        "List-File erzeugt: " + name(listingName),
        kHeaderRule,
    };
}

// The listing's lines after the header: each capture line decoded where
// it is written, in blocks, empty results and repeats of the remembered line
// dropped. A line too long to hold goes by its offset (LongLine).
class ListingBody {
public:
    ListingBody(TextFileWriter& out, const DecodeRunOptions& options, const std::string& captureName)
        : out_(out), options_(options), captureName_(captureName) {
        // Room for the line that fills a block, so that it seldom grows.
        block_.reserve(kListingBlockSize + kListingBlockSize / 4);
        // A plain file written from where it stands can be read again and cut.
        struct stat st {};
        const int flags = ::fcntl(out.Descriptor(), F_GETFL);
        outputRereadable_ = ::fstat(out.Descriptor(), &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 &&
                            (flags & O_APPEND) == 0;
    }

    size_t LongLineBytes() const { return std::max<size_t>(options_.longLineBytes, kLeastLongLineBytes); }

    // A line of the prologue or header: written as it is (edited), never remembered.
    void WriteWhole(const std::string& text, LineFacts::Source source) {
        edited_ = text;
        if (options_.editLine) options_.editLine(edited_, index_);
        block_ += edited_;
        Tell(edited_, LineFacts{source});
        EndLine();
    }

    // The capture line captureLine (1-based), or the first part of one that
    // continues in capture.
    void Add(std::string_view line, CaptureLineReader& capture, uint64_t captureLine) {
        if (capture.LineContinues() && !IsEventLine(line)) {
            AddLong(line, capture, captureLine);
            return;
        }
        if (line.empty()) return;
        const size_t start = block_.size();
        // An event line's first columns decide it: what follows them is never read.
        CaptureEvent event;
        if (line.front() == ';') {
            block_.append(line);
        } else {
            AppendDecodedLine(line, block_, run_, options_.sinks.empty() ? nullptr : &event);
        }
        const size_t size = block_.size() - start;
        const std::string_view text(block_.data() + start, size);
        if (size == 0 || Repeats(text)) {
            block_.resize(start);
            return;
        }
        const bool timeLine = IsTimeLine(text);
        if (options_.editLine) {
            // The line is remembered as decoded, not as edited.
            if (!timeLine) Remember(std::string(text));
            edited_.assign(block_, start, size);
            options_.editLine(edited_, index_);
            block_.resize(start);
            block_ += edited_;
        } else if (!timeLine) {
            rememberedLong_.reset();
            rememberedAt_ = start;
            rememberedSize_ = size;
            rememberedInBlock_ = true;
        }
        if (!options_.sinks.empty()) {
            LineFacts facts;
            facts.captureLine = captureLine;
            if (line.front() == ';') {
                facts.source = LineFacts::Source::Comment;
            } else if (event.malformed) {
                facts.source = LineFacts::Source::Malformed;
            } else {
                facts = {LineFacts::Source::Event, event.type, event.b1, event.b2, event.b3, captureLine};
            }
            Tell(std::string_view(block_.data() + start, block_.size() - start), facts);
        }
        EndLine();
    }

    void Finish() {
        out_.WriteBlock(block_);
        for (ListingLineSink* sink : options_.sinks) sink->Finish();
    }

private:
    // Lines below this size are held whole whatever the options say.
    static constexpr size_t kLeastLongLineBytes = 4 * LineSketch::kHeadBytes;

    static bool IsEventLine(std::string_view first) {
        return first.front() != ';' && MalformedLinePrefix(first).empty();
    }

    std::string_view Remembered() const {
        return rememberedInBlock_ ? std::string_view(block_.data() + rememberedAt_, rememberedSize_)
                                  : std::string_view(rememberedAside_);
    }
    void Remember(std::string text) {
        rememberedLong_.reset();
        rememberedAside_ = std::move(text);
        rememberedInBlock_ = false;
    }
    bool Repeats(std::string_view text) const {
        return rememberedLong_ ? SameText(*rememberedLong_, text) : SameText(text, Remembered());
    }
    bool Repeats(const LongLine& line) const {
        return rememberedLong_ ? SameText(line, *rememberedLong_) : SameText(line, Remembered());
    }

    void Tell(std::string_view text, const LineFacts& facts) {
        for (ListingLineSink* sink : options_.sinks) sink->Line(text, facts);
    }
    // A long line as written, given to the sinks in parts.
    void TellLong(const LongLine& written, const LineFacts& facts) {
        if (options_.sinks.empty()) return;
        for (ListingLineSink* sink : options_.sinks) sink->BeginLongLine(facts);
        written.ForEachPart([this](std::string_view part) {
            for (ListingLineSink* sink : options_.sinks) sink->LongLinePart(part);
        });
        for (ListingLineSink* sink : options_.sinks) sink->EndLongLine();
    }
    static LineFacts LongLineFacts(bool comment, uint64_t captureLine) {
        LineFacts facts{comment ? LineFacts::Source::Comment : LineFacts::Source::Malformed};
        facts.captureLine = captureLine;
        return facts;
    }

    void EndLine() {
        block_ += "\r\n"sv;
        ++index_;
        if (options_.progress && index_ % kProgressLines == 0) options_.progress(index_);
        if (block_.size() >= kListingBlockSize) FlushBlock();
    }
    void FlushBlock() {
        if (rememberedInBlock_) {
            rememberedAside_.assign(Remembered());
            rememberedInBlock_ = false;
        }
        out_.WriteBlock(block_);
        block_.clear();
    }

    // A comment or malformed line too long to hold. Into a file it is
    // written as it is read, compared with the remembered line on the way,
    // and taken back when it repeats it; elsewhere (a pipe) it is read
    // through once, then compared and written from where it stands.
    void AddLong(std::string_view first, CaptureLineReader& capture, uint64_t captureLine) {
        const bool comment = first.front() == ';';
        const std::string prefix = comment ? std::string() : std::string(MalformedLinePrefix(first));
        const LineFacts facts = LongLineFacts(comment, captureLine);
        if (outputRereadable_) {
            AddLongIntoFile(first, capture, prefix, comment, facts);
        } else {
            AddLongElsewhere(first, capture, prefix, comment, facts);
        }
    }

    // Calls take for the text's parts: prefix, then the capture line's
    // parts, an LF at a decoded line's end left out.
    template <typename Take>
    static void ForEachTextPart(std::string_view first, CaptureLineReader& capture, const std::string& prefix,
                                bool comment, Take take) {
        take(prefix);
        // The last byte of the parts so far waits: a decoded line loses an LF there.
        char held = 0;
        bool holding = false;
        const auto part = [&](std::string_view bytes) {
            if (bytes.empty()) return;
            if (holding) take(std::string_view(&held, 1));
            take(bytes.substr(0, bytes.size() - 1));
            held = bytes.back();
            holding = true;
        };
        part(first);
        for (std::string_view more; capture.LineContinues() && capture.ReadMore(more);) part(more);
        if (holding && (comment || held != '\n')) take(std::string_view(&held, 1));
    }

    void AddLongIntoFile(std::string_view first, CaptureLineReader& capture, const std::string& prefix, bool comment,
                         const LineFacts& facts) {
        FlushBlock();
        const int fd = out_.Descriptor();
        const off_t start = ::lseek(fd, 0, SEEK_CUR);
        if (start < 0) throw FileError(errno, out_.FileName());
        std::optional<PartsComparer> comparer;
        if (rememberedLong_) {
            comparer.emplace(*rememberedLong_);
        } else {
            comparer.emplace(Remembered());
        }
        LineSketch sketch;
        std::string head;  // as decoded: an edit writes over it in the file
        uint64_t size = 0;
        ForEachTextPart(first, capture, prefix, comment, [&](std::string_view part) {
            if (head.size() < LineSketch::kHeadBytes) head += part.substr(0, LineSketch::kHeadBytes - head.size());
            sketch.Add(part);
            comparer->Add(part);
            out_.WriteBlock(part);
            size += part.size();
        });
        if (comparer->Same()) {
            // A repeat: taken back, the file ends where it ended before.
            if (::ftruncate(fd, start) != 0 || ::lseek(fd, start, SEEK_SET) != start) {
                throw FileError(errno, out_.FileName());
            }
            return;
        }
        const std::string standIn = sketch.StandIn();
        uint64_t written = size;
        if (options_.editLine) {
            const LineEdit edit = EditOf(standIn);
            if (::pwrite(fd, edit.head.data(), edit.head.size(), start) != static_cast<ssize_t>(edit.head.size())) {
                throw FileError(errno, out_.FileName());
            }
            out_.WriteBlock(edit.suffix);
            written += edit.suffix.size();
        }
        LongLine asWritten;
        asWritten.fd = fd;
        asWritten.offset = static_cast<uint64_t>(start);
        asWritten.size = written;
        TellLong(asWritten, facts);
        if (!IsTimeLine(standIn)) {
            LongLine line;
            line.prefix = std::move(head);
            line.fd = fd;
            line.offset = static_cast<uint64_t>(start) + line.prefix.size();
            line.size = size - line.prefix.size();
            RememberLong(std::move(line));
        }
        EndLine();
    }

    void AddLongElsewhere(std::string_view first, CaptureLineReader& capture, const std::string& prefix, bool comment,
                          const LineFacts& facts) {
        LongLine line;
        line.prefix = prefix;
        if (capture.Rereadable()) {
            line.fd = capture.Descriptor();
            line.offset = capture.LineOffset();
        } else {
            line.spill = std::make_shared<SpillFile>(captureName_);
            line.fd = line.spill->Descriptor();
        }
        LineSketch sketch;
        bool inPrefix = true;
        ForEachTextPart(first, capture, prefix, comment, [&](std::string_view part) {
            sketch.Add(part);
            if (inPrefix) {
                inPrefix = false;  // the prefix is held in memory
                return;
            }
            if (line.spill) line.spill->Append(part);
            line.size += part.size();
        });
        if (Repeats(line)) return;
        const std::string standIn = sketch.StandIn();

        FlushBlock();
        for (ListingLineSink* sink : options_.sinks) sink->BeginLongLine(facts);
        const auto write = [this](std::string_view part) {
            out_.WriteBlock(part);
            for (ListingLineSink* sink : options_.sinks) sink->LongLinePart(part);
        };
        if (options_.editLine) {
            const LineEdit edit = EditOf(standIn);
            write(edit.head);
            line.ForEachPart(write, edit.head.size());
            write(edit.suffix);
        } else {
            line.ForEachPart(write);
        }
        for (ListingLineSink* sink : options_.sinks) sink->EndLongLine();
        if (!IsTimeLine(standIn)) RememberLong(std::move(line));
        EndLine();
    }

    // The batch's edit of a long line, worked out on its stand-in.
    LineEdit EditOf(const std::string& standIn) {
        std::string edited = standIn;
        options_.editLine(edited, index_);
        LineEdit edit;
        if (!EditOfStandIn(standIn, edited, edit)) {
            throw std::runtime_error("Zeile " + std::to_string(index_ + 1) + " ist zu lang zum Bearbeiten");
        }
        return edit;
    }

    void RememberLong(LongLine line) {
        rememberedLong_ = std::move(line);
        rememberedInBlock_ = false;
        rememberedAside_.clear();
    }

    TextFileWriter& out_;
    const DecodeRunOptions& options_;
    const std::string& captureName_;
    bool outputRereadable_ = false;
    DecodeRunState run_;
    size_t index_ = 0;
    std::string block_;
    std::string edited_;
    // The line repeats are compared with: where it stands in the block, set
    // aside once its block is written (also an edited line's original), or
    // held by its offset.
    size_t rememberedAt_ = 0;
    size_t rememberedSize_ = 0;
    bool rememberedInBlock_ = false;
    std::string rememberedAside_;
    std::optional<LongLine> rememberedLong_;
};

}  // namespace

std::string ListingNameFor(const std::string& captureFileName) {
    // Never more than the file name: a short name must not take its
    // folder's "/" with it and put the listing into another folder.
    const size_t slash = captureFileName.rfind('/');
    const size_t nameSize = slash == std::string::npos ? captureFileName.size() : captureFileName.size() - slash - 1;
    return captureFileName.substr(0, captureFileName.size() - std::min<size_t>(3, nameSize)) + "TXT";
}

std::string VcdNameFor(const std::string& listingName) {
    const size_t keep = listingName.size() >= 3 ? listingName.size() - 3 : 0;
    return listingName.substr(0, keep) + "vcd";
}

void RefuseOutputOf(const std::string& captureFileName, const char* kind, const std::string& outputName) {
    struct stat capture {};
    // Standard input may be read from a file too ("- < x.vcd").
    const bool found = captureFileName == kStandardStream
                           ? ::fstat(STDIN_FILENO, &capture) == 0 &&
                                 (S_ISREG(capture.st_mode) || S_ISFIFO(capture.st_mode))
                           : ::stat(captureFileName.c_str(), &capture) == 0;
    if (found) RefuseSelfOverwrite(capture, outputName);
    RefuseOutputOverOtherFiles(kind, outputName);
}

std::string WriteListing(const std::string& captureFileName, const DecodeRunOptions& options) {
    return WriteListing(captureFileName, ListingNameFor(captureFileName), options);
}

std::string WriteListing(const std::string& captureFileName, const std::string& listingName,
                         const DecodeRunOptions& options) {
    // Before the listing is created: a decoder file that turned unreadable
    // must not leave an old listing emptied.
    RefreshDecoderFile();
    return WriteListingTo(captureFileName, listingName, options);
}

std::string WriteListingTo(const std::string& captureFileName, const std::string& listingName,
                           const DecodeRunOptions& options) {
    CaptureLineReader capture = captureFileName == kStandardStream
                                    ? CaptureLineReader(STDIN_FILENO, captureFileName)
                                    : CaptureLineReader(captureFileName, options.files);
    // A file appears whole or not at all; standard output is a stream.
    std::optional<OutputFile> file;
    if (options.writeListing) {
        RefuseSelfOverwrite(capture.Descriptor(), listingName);
        RefuseOutputOverOtherFiles("die Liste", listingName);
        if (listingName != kStandardStream) file.emplace(listingName, OutputFile::Options{false, options.files});
    }
    TextFileWriter listing = !options.writeListing ? TextFileWriter("/dev/null", TextFileWriter::Mode::Append)
                                                   : TextFileWriter(file ? file->Descriptor() : STDOUT_FILENO, listingName);
    try {
        ListingBody body(listing, options, captureFileName);
        for (const std::string& line : options.prologue) body.WriteWhole(line, LineFacts::Source::Prologue);
        for (const std::string& line : HeaderLines(captureFileName, listingName, options.header)) {
            body.WriteWhole(line, LineFacts::Source::Header);
        }
        capture.SetLineLimit(body.LongLineBytes());
        uint64_t captureLine = 0;
        for (std::string_view line; capture.ReadLine(line);) body.Add(line, capture, ++captureLine);
        body.Finish();
        if (const uint64_t mark = capture.UnreadTail()) {
            AddWarning("Warnung: " + captureFileName + ": 0x1A bei Byte " + std::to_string(mark) +
                       ": der Rest der Datei wurde nicht gelesen");
        }
        listing.Close();
        if (file) file->Commit();
    } catch (const std::system_error& e) {
        // A listing written in place whose old content could not be put back says where it is.
        if (std::string note = file ? file->Abandon() : std::string(); !note.empty()) {
            throw FileError(e.code().value(), listingName + note);
        }
        throw;
    }
    capture.Close();
    return listingName;
}

void RunDecode(const std::string& captureFileName, const DecodeRunOptions& options,
               const std::function<void(const std::string&)>& show) {
    const std::string listingName = WriteListing(captureFileName, options);
    if (!show) return;
    try {
        show(listingName);
    } catch (...) {
        // Showing the finished listing is a convenience; the run is complete.
    }
}

}  // namespace capdecode
