// capdecode-cli: the headless batch decoder. The same session as the desktop
// program, one decode run per capture file named.

#include "app/listing_events.h"
#include "app/listing_vcd.h"
#include "app/program_version.h"
#include "app/session.h"
#include "app/sink_thread.h"
#include "app/summary_text.h"
#include "app/view_text.h"
#include "cli/batch.h"
#include "cli/cli_options.h"
#include "cli/listing_targets.h"
#include "decoder/line_decoder.h"
#include "env/text_file.h"
#include "env/warnings.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <fcntl.h>
#include <algorithm>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <unistd.h>

using namespace capdecode;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The desktop program's name: both find the same default settings file.
constexpr const char* kSettingsProgramName = "capdecode";

void ReportError(const std::exception& e) {
    std::cerr << "capdecode-cli: " << FailureText(e) << '\n';
}

void ReportWarnings() {
    for (const std::string& warning : TakeWarnings()) std::cerr << "capdecode-cli: " << warning << '\n';
}

// A closed standard stream's number would go to the first file opened (a
// log), and the listing or the messages with it. Each closed one is held by
// /dev/null opened the other way round, so that using it still fails.
void HoldClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    }
}

// Standard output flushed; what could not be written fails the program.
int FlushedStandardOutput() {
    if (std::cout.flush()) return 0;
    ReportError(FileError(errno, kStandardStream));
    return kExitFailure;
}

// Closes the session (logs, store); a failure to close fails the run.
bool CloseSessionReporting() {
    try {
        CloseSession();
        return true;
    } catch (const std::exception& e) {
        ReportError(e);
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    HoldClosedStandardStreams();
    // A file size limit fails the write ("File too large"), which is
    // reported as any failed write, instead of killing the batch.
    std::signal(SIGXFSZ, SIG_IGN);
    std::setlocale(LC_TIME, "");
    std::setlocale(LC_MESSAGES, "");
    const std::vector<std::string> args(argv, argv + argc);

    std::string usageError;
    const auto cli = ParseCliOptions(args, usageError);
    if (!cli) {
        std::cerr << "capdecode-cli: " << usageError << '\n' << kCliUsageHint;
        return kExitUsage;
    }
    if (cli->help) {
        std::cout << kCliUsage;
        return FlushedStandardOutput();
    }
    if (cli->listFields) {
        for (const EventField& field : kEventFields) {
            std::cout << field.name << std::string(14 - std::min<size_t>(13, field.name.size()), ' ') << field.type
                      << std::string(10 - std::min<size_t>(9, field.type.size()), ' ') << field.meaning << '\n';
        }
        return FlushedStandardOutput();
    }
    if (cli->version) {
        std::cout << "capdecode-cli " << kProgramVersion << " (" << kProgramVersionText << ")\n";
        return FlushedStandardOutput();
    }
    std::vector<std::string> targets;
    try {
        for (const std::string& capture : cli->captures) targets.push_back(ListingTarget(*cli, capture));
    } catch (const std::exception& e) {  // a working folder that is gone
        ReportError(e);
        return kExitFailure;
    }
    // Refused before anything is decoded, like any usage error.
    std::string refusal = OutputFolderError(*cli);
    if (refusal.empty()) {
        refusal = OutputClashError(cli->captures, targets,
                                   [&](const std::string& listing) { return FilesBeside(*cli, listing); });
    }
    if (!refusal.empty()) {
        std::cerr << "capdecode-cli: " << refusal << '\n';
        return kExitUsage;
    }

    Session session;
    try {
        // The captures are arguments too, and a folder's name may hold "/i=".
        OpenSession(args, kSettingsProgramName, SwitchSearch::ArgumentStart);
        session = StartDecoding();
    } catch (const std::exception& e) {
        ReportWarnings();
        ReportError(e);
        return kExitFailure;
    }
    ReportWarnings();
    EventFilter = cli->eventFilter;

    const EventFormat eventFormat = cli->events == CliOptions::EventsForm::Csv ? EventFormat::Csv : EventFormat::Jsonl;
    const bool eventsToStdout = cli->events != CliOptions::EventsForm::None && cli->toStdout;
    // A stream of records has one CSV header, before the first capture's.
    bool headerWritten = false;
    const BatchEnd end = RunBatch(cli->captures, cli->jobs, !cli->toStdout, cli->toStdout, [&](size_t i) {
        // Each file starts from an empty drive state, so a result never
        // depends on the files decoded before it; and, as each run of the
        // desktop program, from the decoder file as it is now.
        DecodeRunOptions options = AnnotatedRunOptions(session, cli->drive, cli->doors);
        const std::string capture = CaptureTarget(cli->captures[i]);
        CaptureOutcome outcome;
        // The VCD is made while the listing is; one that cannot be made or
        // put in place fails after the listing, which stands and is named.
        std::optional<ListingVcdFile> vcd;
        if (cli->vcd) {
            try {
                vcd.emplace(capture, targets[i]);
                options.sinks.push_back(vcd->Sink());
            } catch (const std::exception& e) {
                outcome.error = FailureText(e);
            }
        }
        // --where reads the lines as they are made and writes no listing.
        std::string found;
        std::optional<ConditionLines> where;
        if (cli->where) {
            where.emplace(*cli->where, [&](LineNumber line, std::string_view text) {
                std::string utf8 = Cp1252ToUtf8(text);
                std::replace(utf8.begin(), utf8.end(), '\0', '?');  // a report holds no zero byte
                if (!found.empty()) found += '\n';
                found += targets[i] + ":" + std::to_string(line.Value()) + ":" + utf8;
            });
            options.sinks.push_back(&*where);
            options.writeListing = false;
        }
        // The records go beside the listing, or to standard output in its place.
        std::optional<ListingEventsFile> eventsFile;
        std::optional<TextFileWriter> standardOutput;
        std::optional<ListingEvents> eventsStream;
        std::optional<SinkOnThread> eventsThread;
        if (eventsToStdout) {
            standardOutput.emplace(STDOUT_FILENO, kStandardStream);
            eventsStream.emplace(eventFormat, capture, *standardOutput, !headerWritten);
            headerWritten = true;
            eventsThread.emplace(*eventsStream);
            options.sinks.push_back(&*eventsThread);
            options.writeListing = false;
        } else if (cli->events != CliOptions::EventsForm::None && outcome.error.empty()) {
            try {
                eventsFile.emplace(capture, targets[i], eventFormat);
                options.sinks.push_back(eventsFile->Sink());
            } catch (const std::exception& e) {
                outcome.error = FailureText(e);
            }
        }
        try {
            outcome.written = WriteListing(capture, targets[i], options);
        } catch (const std::bad_alloc& e) {  // a line of a file that is no capture, say
            throw std::runtime_error(capture + ": " + FailureText(e));
        }
        if (vcd) {
            try {
                const std::string name = vcd->Commit();
                outcome.written += '\n';
                outcome.written += name;
            } catch (const std::exception& e) {
                outcome.error = FailureText(e);
            }
        }
        if (eventsFile) {
            try {
                const std::string name = eventsFile->Commit();
                outcome.written += '\n';
                outcome.written += name;
            } catch (const std::exception& e) {
                outcome.error = FailureText(e);
            }
        }
        if (where) outcome.written = std::move(found);
        if (eventsToStdout) {
            // A reader that went away ends the batch as it would for listings.
            if (const std::exception_ptr failure = eventsThread->Failure()) std::rethrow_exception(failure);
            outcome.written.clear();  // the stream carries records, no names
        }
        // The summary reads the listing as it was written, as the window reads it.
        if (cli->summary != CliOptions::SummaryForm::None) {
            const std::string listing = targets[i];
            const ListingSummary summary = SummaryOfListingFile(listing);
            outcome.written = cli->summary == CliOptions::SummaryForm::Json ? SummaryJson(summary, capture, listing)
                                                                              : SummaryText(summary, capture, listing);
        }
        return outcome;
    });

    const bool closed = CloseSessionReporting();
    if (end == BatchEnd::Interrupted) {
        // Ended by the signal, not by an exit status: a shell running this
        // in a script stops the script only then.
        std::cout.flush();
        std::signal(InterruptingSignal(), SIG_DFL);
        std::raise(InterruptingSignal());
    }
    return end == BatchEnd::Failed || !closed ? kExitFailure : 0;
}
