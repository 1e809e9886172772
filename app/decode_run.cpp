#include "decode_run.h"

#include "../decoder/decoder_file.h"
#include "../decoder/decoder_startup.h"
#include "../decoder/line_decoder.h"
#include "../decoder/port_events.h"
#include "../env/date_time.h"
#include "../env/environment.h"
#include "../env/full_path.h"
#include "../env/text_file.h"
#include "capture_reader.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace capdecode {
namespace {

const std::string kHeaderRule(72, '-');

// On Linux nothing stops a file from being opened for writing while it is
// read, so the listing must refuse to be its own capture file explicitly.
void RefuseSelfOverwrite(int captureFd, const std::string& listingName) {
    struct stat capture {}, listing {};
    if (::fstat(captureFd, &capture) != 0) return;
    const bool toStdout = listingName == kStandardStream;
    if ((toStdout ? ::fstat(STDOUT_FILENO, &listing) : ::stat(listingName.c_str(), &listing)) != 0) return;
    // A pipe or terminal is the same object as itself, not a file.
    if (toStdout && !S_ISREG(listing.st_mode)) return;
    if (capture.st_dev == listing.st_dev && capture.st_ino == listing.st_ino) {
        throw FileError(EACCES, listingName);
    }
}

std::vector<std::string> HeaderLines(const std::string& captureFileName, const std::string& listingName,
                                     const ListingHeader& header) {
    const std::tm now = LocalNow();
    return {
        "--Parameter" + std::string(61, '-'),
        header.programPath + " " + header.firstArgument,
        "Decoder          : " + header.decoderFileName,
        "Fehler           :  " + header.errorFileName,
        kHeaderRule,
        "QEl/Cor55/Capture.Decode.3.2 am: " + ShortDateText(now) + ", " + LongTimeText(now),
        "Input File       : " + (captureFileName == kStandardStream ? captureFileName : FullPath(captureFileName)),
        "List-File erzeugt: " + listingName,
        kHeaderRule,
    };
}

}  // namespace

void ReadSettingsAndStartDecoder(DecodeSettings& settings) {
    settings.DecoderFileName = GetDecodeFileName();
    settings.ErrorFileName = GetErrorFileName();
    settings.DriveLegend = ReadIniString("umcode", "string", "leer");
    StartDecoder();
}

std::string ListingNameFor(const std::string& captureFileName) {
    const size_t keep = captureFileName.size() >= 3 ? captureFileName.size() - 3 : 0;
    return captureFileName.substr(0, keep) + "TXT";
}

std::string WriteListing(const std::string& captureFileName, const DecodeRunOptions& options) {
    return WriteListingTo(captureFileName, ListingNameFor(captureFileName), options);
}

std::string WriteListingTo(const std::string& captureFileName, const std::string& listingName,
                           const DecodeRunOptions& options) {
    CaptureLineReader capture = captureFileName == kStandardStream
                                    ? CaptureLineReader(STDIN_FILENO, captureFileName)
                                    : CaptureLineReader(captureFileName);
    RefuseSelfOverwrite(capture.Descriptor(), listingName);
    TextFileWriter listing = listingName == kStandardStream
                                 ? TextFileWriter(STDOUT_FILENO, listingName)
                                 : TextFileWriter(listingName, TextFileWriter::Mode::Replace);

    // A listing depends on its capture file alone, not on the run before it.
    LastCopyText.clear();
    RefreshDecoderFile();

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
    };

    for (const std::string& line : options.prologue) write(line);
    for (const std::string& line : HeaderLines(captureFileName, listingName, options.header)) write(line);

    std::string remembered;
    std::string_view line;
    std::string text;
    while (capture.ReadLine(line)) {
        if (line.empty()) continue;
        if (line.front() == ';') {
            text.assign(line);
        } else {
            DecodeCaptureLineInto(line, text);
        }
        if (text.empty() || text == remembered) continue;
        write(text);
        // Swapping keeps both buffers' storage; the next line overwrites text.
        if (!IsTimeLine(text)) remembered.swap(text);
    }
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

std::string CaptureArgument(const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("/i=", 0) == 0 || arg.rfind("/m=", 0) == 0) continue;
        if (FileExists(arg)) return FullPath(arg);
    }
    return {};
}

std::string OwnProgramPath() {
    std::string path(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return {};
    path.resize(static_cast<size_t>(n));
    return path;
}

}  // namespace capdecode
