#pragma once
// Many captures in one call of capdecode-cli: the decodes side by side in
// worker processes, their reports in argument order, and Ctrl+C, SIGTERM and
// a reader of standard output that goes away.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace capdecode {

// What the decode of one capture gives: what it puts on standard output (the
// names of the files it wrote, a line each, or its summary; no zero byte),
// the failure that stopped it after them, if any, and the warnings it
// queued (AddWarning).
struct CaptureOutcome {
    std::string written;
    std::string error;
    std::vector<std::string> warnings;
};

// Decodes captures 0 to count-1 by decode(index), which returns what it
// wrote (and why it stopped, when a step after the listing failed) or throws
// when it wrote nothing. With more than one job the decodes run in as many worker
// processes, forked from this one, each taking capture after capture; a
// decode writes no program-wide value, so each starts from the state a
// sequential run gives it, and the decoder's state is never shared. A
// worker that dies fails its capture, and another takes the rest.
// Prints the warnings (each text once), the names written (when printNames)
// and each failure in argument order.
// A reader of standard output that went away (of the names, or of the
// listings with toStdout) ends the batch quietly once the captures begun are
// done; names that cannot be written otherwise fail the batch. Ctrl+C or
// SIGTERM ends it once the captures begun are done (a second one at once),
// and what was left out is told; the caller then ends the program by the
// signal (InterruptingSignal).
enum class BatchEnd { Done, Failed, Interrupted };
BatchEnd RunBatch(const std::vector<std::string>& captures, unsigned jobs, bool printNames, bool toStdout,
              const std::function<CaptureOutcome(size_t)>& decode);
// The signal that ended the last batch with BatchEnd::Interrupted.
int InterruptingSignal();

}  // namespace capdecode
