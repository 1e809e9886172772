#include "app/decode_run.h"

#include "annotate/listing_layout.h"
#include "app/program_version.h"
#include "app/signal_chart.h"
#include "app/view_text.h"
#include "decoder/decoder_file.h"
#include "decoder/line_decoder.h"
#include "decoder/port_events.h"
#include "env/capture_reader.h"
#include "env/date_time.h"
#include "env/full_path.h"
#include "env/log_files.h"
#include "env/text_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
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

std::string WriteListingVcd(const std::string& captureFileName, const std::string& listingName) {
    const std::string vcdName = VcdNameFor(listingName);
    struct stat capture {};
    // Standard input may be read from a file too ("- < x.vcd").
    const bool found = captureFileName == kStandardStream
                           ? ::fstat(STDIN_FILENO, &capture) == 0 &&
                                 (S_ISREG(capture.st_mode) || S_ISFIFO(capture.st_mode))
                           : ::stat(captureFileName.c_str(), &capture) == 0;
    if (found) RefuseSelfOverwrite(capture, vcdName);
    RefuseOutputOverOtherFiles("die VCD-Datei", vcdName);

    // Only the lines that decide the header are kept; the rest stream
    // through, so a big listing costs the chart's memory, not its own.
    CaptureLineReader listing(listingName);
    // Lines as the desktop program's view has them: a lone LF (a binary
    // capture's comment) ends a line there too, so both export one file.
    std::string read;
    size_t readAt = std::string::npos;
    const auto readLine = [&](std::string& line) {
        if (readAt == std::string::npos) {
            if (!listing.ReadLine(read)) return false;
            readAt = 0;
        }
        const size_t lf = read.find('\n', readAt);
        line.assign(read, readAt, lf == std::string::npos ? std::string::npos : lf - readAt);
        readAt = lf == std::string::npos ? std::string::npos : lf + 1;
        return true;
    };
    std::vector<std::string> top;
    bool ended = false;
    const auto lineAt = [&](size_t idx) {
        while (!ended && top.size() <= idx) {
            std::string line;
            if (readLine(line)) {
                top.push_back(std::move(line));
            } else {
                ended = true;
            }
        }
        return idx < top.size() ? top[idx] : std::string();
    };
    // The header holds at most a few stamps; past that the count is decided.
    constexpr size_t kHeaderLookAhead = 64;
    lineAt(kHeaderLookAhead);
    SignalChartBuilder builder(HeaderLineCount(lineAt, top.size()));
    for (const std::string& line : top) builder.AddLine(line);
    top.clear();
    for (std::string line; !ended && readLine(line);) builder.AddLine(line);
    listing.Close();

    TextFileWriter vcd(vcdName, TextFileWriter::Mode::Replace);
    WriteSignalVcd(builder.Finish(), [&](std::string_view bytes) { vcd.Write(bytes); });
    vcd.Close();
    return vcdName;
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
    RefuseSelfOverwrite(capture.Descriptor(), listingName);
    RefuseOutputOverOtherFiles("die Liste", listingName);
    TextFileWriter listing = listingName == kStandardStream
                                 ? TextFileWriter(STDOUT_FILENO, listingName)
                                 : TextFileWriter(listingName, TextFileWriter::Mode::Replace, options.files);

    size_t index = 0;
    std::string edited;
    auto write = [&](const std::string& text) {
        if (options.editLine) {
            edited = text;
            options.editLine(edited, index);
            listing.WriteLine(edited);
        } else {
            listing.WriteLine(text);
        }
        ++index;
        if (options.progress && index % kProgressLines == 0) options.progress(index);
    };

    for (const std::string& line : options.prologue) write(line);
    for (const std::string& line : HeaderLines(captureFileName, listingName, options.header)) write(line);

    // The body is made in one block, each line decoded where it is written,
    // and the line a repeat is compared with is found there, not copied.
    std::string block;
    // Room for the line that fills a block, so that it seldom grows.
    block.reserve(kListingBlockSize + kListingBlockSize / 4);
    // The line repeats are compared with: where it stands in the block, or
    // set aside once its block is written (also an edited line's original).
    size_t rememberedAt = 0;
    size_t rememberedSize = 0;
    bool rememberedInBlock = false;
    std::string rememberedAside;
    auto remembered = [&] {
        return rememberedInBlock ? std::string_view(block.data() + rememberedAt, rememberedSize)
                                 : std::string_view(rememberedAside);
    };
    DecodeRunState run;
    std::string_view line;
    while (capture.ReadLine(line)) {
        if (line.empty()) continue;
        const size_t start = block.size();
        if (line.front() == ';') {
            block.append(line);
        } else {
            AppendDecodedLine(line, block, run);
        }
        const size_t size = block.size() - start;
        if (size == 0 || SameText(std::string_view(block.data() + start, size), remembered())) {
            block.resize(start);
            continue;
        }
        const bool timeLine = IsTimeLine(std::string_view(block.data() + start, size));
        if (options.editLine) {
            // The line is remembered as decoded, not as edited.
            if (!timeLine) {
                rememberedAside.assign(block, start, size);
                rememberedInBlock = false;
            }
            edited.assign(block, start, size);
            options.editLine(edited, index);
            block.resize(start);
            block += edited;
        } else if (!timeLine) {
            rememberedAt = start;
            rememberedSize = size;
            rememberedInBlock = true;
        }
        block += "\r\n"sv;
        ++index;
        if (options.progress && index % kProgressLines == 0) options.progress(index);
        if (block.size() >= kListingBlockSize) {
            if (rememberedInBlock) {
                rememberedAside.assign(remembered());
                rememberedInBlock = false;
            }
            listing.WriteBlock(block);
            block.clear();
        }
    }
    listing.WriteBlock(block);
    listing.Close();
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
