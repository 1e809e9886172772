#pragma once
// Command line of capdecode-cli.

#include "app/condition.h"
#include "decoder/event_types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capdecode {

struct CliOptions {
    EventTypeSet eventFilter = kDefaultEventTypes;  // as the window starts
    bool drive = false;
    bool doors = false;
    bool vcd = false;  // the signal chart's VCD beside each listing
    // Each capture's summary on standard output instead of the names written.
    enum class SummaryForm { None, Text, Json };
    SummaryForm summary = SummaryForm::None;
    // Each listing's lines as records (beside it, or on standard output with --stdout).
    enum class EventsForm { None, Jsonl, Csv };
    EventsForm events = EventsForm::None;
    bool listFields = false;  // the records' fields, then nothing else
    // --where: the lines where a run of this condition starts, no listing written.
    std::optional<Condition> where;
    bool help = false;
    bool version = false;
    unsigned jobs = 0;        // parallel decodes; 0: one per core
    bool toStdout = false;    // the listing goes to standard output
    std::string outDir;       // the listings go there; empty: beside each capture
    std::vector<std::string> captures;  // "-" is standard input
};

// Parses args (argument 0 is the program). "/i=" and "/m=" belong to the
// environment and are skipped here. On a usage error returns nullopt and
// sets error.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kCliUsage;
// The one line a usage error ends with.
extern const char* const kCliUsageHint;

}  // namespace capdecode
