// capdecode-cli: the headless batch decoder. Same start-up, decode run and exit
// as the desktop program, one decode run per capture file named.

#include "../annotate/drive_annotation.h"
#include "../annotate/text_tools.h"
#include "../app/decode_run.h"
#include "../decoder/line_decoder.h"
#include "../env/date_time.h"
#include "../env/environment.h"
#include "../env/full_path.h"
#include "../env/reports.h"
#include "batch.h"
#include "cli_options.h"

#include <clocale>
#include <iostream>
#include <system_error>

using namespace capdecode;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The desktop program's name: both find the same default settings file.
constexpr const char* kSettingsProgramName = "capdecode";

void ReportError(const std::exception& e) {
    std::cerr << "capdecode-cli: " << e.what() << '\n';
}

// Batch annotation: each file starts from an empty drive state, so a result
// never depends on the files decoded before it.
DecodeRunOptions RunOptions(const CliOptions& cli, const DecodeSettings& settings, const ListingHeader& header,
                            std::string& b2Bits, std::string& a1Bits) {
    DecodeRunOptions options;
    options.header = header;
    if (!cli.drive && !cli.doors) return options;

    b2Bits.clear();
    a1Bits.clear();
    if (cli.drive) {
        const auto stamp = DriveStampLines(settings.DriveLegend, DateTimeText());
        options.prologue.assign(stamp.begin(), stamp.end());
    }
    const DriveAnnotator annotator(ReadDriveLetters(), b2Bits, a1Bits);
    options.editLine = [annotator, drive = cli.drive, doors = cli.doors](std::string& line, size_t index) {
        if (drive && index >= kFirstAnnotatedIndex) annotator.AnnotateLine(line);
        if (doors) AppendDoorStates(line);
    };
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_TIME, "");
    std::setlocale(LC_MESSAGES, "");
    std::vector<std::string> args(argv, argv + argc);

    std::string usageError;
    const auto cli = ParseCliOptions(args, usageError);
    if (!cli) {
        std::cerr << "capdecode-cli: " << usageError << "\n\n" << kCliUsage;
        return kExitUsage;
    }
    if (cli->help) {
        std::cout << kCliUsage;
        return 0;
    }
    if (cli->version) {
        std::cout << "capdecode-cli " << CAPDECODE_VERSION << '\n';
        return 0;
    }
    std::vector<std::string> targets;
    for (const std::string& capture : cli->captures) targets.push_back(ListingTarget(*cli, capture));
    if (const std::string error = SameListingError(cli->captures, targets); !error.empty()) {
        std::cerr << "capdecode-cli: " << error << '\n';
        return kExitUsage;
    }

    StartReports();
    DecodeSettings settings;
    try {
        InitEnvironment(args, kSettingsProgramName);
        ReadSettingsAndStartDecoder(settings);
    } catch (const std::exception& e) {
        ReportError(e);
        return kExitFailure;
    }
    EventFilter = cli->eventFilter;

    const ListingHeader header{OwnProgramPath(), args.size() > 1 ? args[1] : std::string(),
                               settings.DecoderFileName, settings.ErrorFileName};
    std::string b2Bits;
    std::string a1Bits;
    bool anyFailed = !RunBatch(cli->captures, cli->jobs, !cli->toStdout, cli->toStdout, [&](size_t i) {
        const auto options = RunOptions(*cli, settings, header, b2Bits, a1Bits);
        return WriteListingTo(CaptureTarget(cli->captures[i]), targets[i], options);
    });

    try {
        CloseEnvironment();
    } catch (const std::exception& e) {
        ReportError(e);
        anyFailed = true;
    }
    return anyFailed ? kExitFailure : 0;
}
