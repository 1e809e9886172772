#pragma once
// Where each listing of capdecode-cli goes, and the checks that no two
// outputs of a run are one file and no output is a capture of the run.

#include "cli/cli_options.h"

#include <functional>
#include <string>
#include <vector>

namespace capdecode {

// The listing of a capture read from standard input, in --out-dir.
inline constexpr const char* kStdinListingName = "stdin.TXT";

// The capture name a decode run takes: the full path, "-" as it is.
std::string CaptureTarget(const std::string& capture);

// Where the listing of capture goes: "-" with --stdout, the folder of
// --out-dir, else beside the capture.
std::string ListingTarget(const CliOptions& options, const std::string& capture);

// The error text when --out-dir names no existing folder, else empty.
std::string OutputFolderError(const CliOptions& options);

// The files a listing brings beside it as the options ask for them, each
// with what it is ("die VCD-Datei") and its name.
struct FileBeside {
    std::string what;
    std::string name;
};
std::vector<FileBeside> FilesBeside(const CliOptions& options, const std::string& listing);

// The error text when two captures would write one file (the same name, or
// the same file through a link), or a listing would be another capture of
// the run; the files beside each listing (besideOf) count too. Standard
// output redirected into a file counts as an output of every capture, and
// standard input from a file as the capture "-". Else empty.
std::string OutputClashError(const std::vector<std::string>& captures, const std::vector<std::string>& targets,
                             const std::function<std::vector<FileBeside>(const std::string& listing)>& besideOf);

}  // namespace capdecode
