#pragma once
// Where each listing of capdecode-cli goes, and the checks that no two
// outputs of a run are one file and no output is a capture of the run.

#include "cli/cli_options.h"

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

// The error text when two captures would write one file (the same name, or
// the same file through a link), or a listing would be another capture of
// the run; with withVcd the VCD beside each listing counts too. Standard
// output redirected into a file counts as an output of every capture, and
// standard input from a file as the capture "-". Else empty.
std::string OutputClashError(const std::vector<std::string>& captures, const std::vector<std::string>& targets,
                             bool withVcd);

}  // namespace capdecode
