#pragma once
// Command line of capdecode-cli.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capdecode {

struct CliOptions {
    uint16_t eventFilter = 1022;  // types 1 to 9, as the window starts
    bool drive = false;
    bool doors = false;
    bool help = false;
    bool version = false;
    unsigned jobs = 0;        // parallel decodes; 0: one per core
    bool toStdout = false;    // the listing goes to standard output
    std::string outDir;       // the listings go there; empty: beside each capture
    std::vector<std::string> captures;  // "-" is standard input
};

// The event types of a list such as "1-3,PORTS,9" (numbers 0-15, ranges and
// the filter labels in any case); nullopt for a bad list.
std::optional<uint16_t> ParseTypeList(std::string_view list);

// Parses args (argument 0 is the program). "/i=" and "/m=" belong to the
// environment and are skipped here. On a usage error returns nullopt and
// sets error.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kCliUsage;

}  // namespace capdecode
