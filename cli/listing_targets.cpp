/*
 * Works out where a run's outputs go and refuses a run whose outputs would overwrite one another
 * or a capture. ListingTarget gives each capture's listing, FilesBeside derives the further files
 * from that name, and OutputClashError compares them by file identity, not by spelling. The caller
 * runs these checks before the first decode, with captures and targets in the same order, since
 * both are read by one index.
 */
#include "cli/listing_targets.h"

#include "app/decode_run.h"
#include "app/listing_events.h"
#include "env/full_path.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace capdecode {

std::string OutputFolderError(const CliOptions& options) {
    if (options.outDir.empty()) return {};
    std::error_code ignored;
    // The error_code overload returns false instead of throwing when the folder cannot be
    // examined, so that case reads as no folder.
    if (std::filesystem::is_directory(options.outDir, ignored)) return {};
    return "--out-dir: kein Ordner: " + options.outDir;
}

std::string CaptureTarget(const std::string& capture) {
    return capture == kStandardStream ? capture : FullPath(capture);
}

std::string ListingTarget(const CliOptions& options, const std::string& capture) {
    if (options.toStdout) return kStandardStream;
    if (options.outDir.empty()) return ListingNameFor(FullPath(capture));
    // With --out-dir the capture's own folder drops out, so a/x.cap and b/x.cap get the same name;
    // OutputClashError is what refuses that pair.
    const std::string name = capture == kStandardStream ? kStdinListingName : ListingNameFor(FileNamePart(capture));
    return FullPathFrom(FullPath(options.outDir), name);
}

std::vector<FileBeside> FilesBeside(const CliOptions& options, const std::string& listing) {
    std::vector<FileBeside> beside;
    if (options.vcd) beside.push_back({"die VCD-Datei", VcdNameFor(listing)});
    // With --stdout the records replace the listing on the stream and no file is made.
    if (options.events != CliOptions::EventsForm::None && !options.toStdout) {
        const EventFormat format = options.events == CliOptions::EventsForm::Jsonl ? EventFormat::Jsonl : EventFormat::Csv;
        beside.push_back({"die Ereignisdatei", EventsNameFor(listing, format)});
    }
    return beside;
}

std::string OutputClashError(const std::vector<std::string>& captures, const std::vector<std::string>& targets,
                             const std::function<std::vector<FileBeside>(const std::string& listing)>& besideOf) {
    constexpr size_t kEveryCapture = SIZE_MAX;
    struct Output {
        size_t capture;
        std::string name;
    };
    std::map<std::string, Output> outputs;  // by the file's identity
    // Names or listings go there: redirected into a file of the run, they would write over it.
    if (std::string out = OpenFileIdentity(STDOUT_FILENO); !out.empty()) {
        // Entered before any file, under an index no capture has, so whatever file matches it
        // later is the one reported.
        outputs.emplace(std::move(out), Output{kEveryCapture, "die Standardausgabe"});
    }
    const auto add = [&](size_t capture, const std::string& name, const std::string& what) -> std::string {
        // emplace keeps an entry already there and returns it, so the first owner of the file
        // stays recorded and the message can name both.
        const auto [at, added] = outputs.emplace(FileIdentity(name), Output{capture, name});
        if (added) return {};
        const std::string whose = name == targets[capture] ? "Liste " : "Datei ";
        if (at->second.capture == kEveryCapture) {
            return "die Standardausgabe ist die " + whose + name + " von " + captures[capture];
        }
        if (at->second.capture == capture) {  // a file beside the listing that leads to the listing
            return what + " " + name + " wäre die Liste " + at->second.name + " von " + captures[capture];
        }
        return "zwei Captures ergäben dieselbe " + whose + name + ": " + captures[at->second.capture] + " und " +
               captures[capture];
    };
    for (size_t i = 0; i < targets.size(); ++i) {
        if (targets[i] == kStandardStream) continue;
        std::string clash = add(i, targets[i], "die Liste");
        for (const FileBeside& beside : besideOf(targets[i])) {
            // The first clash of a capture is kept, and its later files are no longer entered.
            if (clash.empty()) clash = add(i, beside.name, beside.what);
        }
        if (!clash.empty()) return clash;
    }
    // An output that is another capture of the run would be written while
    // that one is read. Its own capture its run refuses by itself.
    for (size_t i = 0; i < captures.size(); ++i) {
        const std::string capture =
            captures[i] == kStandardStream ? OpenFileIdentity(STDIN_FILENO) : FileIdentity(CaptureTarget(captures[i]));
        const auto at = capture.empty() ? outputs.end() : outputs.find(capture);
        // The entry of standard output never equals i, so output redirected into a capture is
        // refused even in a run of that one capture.
        if (at == outputs.end() || at->second.capture == i) continue;
        const std::string output = at->second.capture == kEveryCapture
                                       ? at->second.name
                                       : "die Datei " + at->second.name + " von " + captures[at->second.capture];
        return output + " wäre der Capture " + (captures[i] == kStandardStream ? "- (Standardeingabe)" : captures[i]);
    }
    return {};
}

}  // namespace capdecode
