#pragma once
// Problems that stop nothing but that the user must hear of once, such as a
// settings-type file that exists and cannot be read. The core collects them;
// each front end takes them and shows them its own way.

#include <string>
#include <vector>

namespace capdecode {

// Queues one warning text: German, in UTF-8 like every message of the
// program, file names in it as their bytes.
void AddWarning(std::string text);
// The warnings queued since the last call, oldest first; empties the queue.
std::vector<std::string> TakeWarnings();

// The warning for a file that exists but cannot be read: "FILE: MESSAGE" of
// the failure and what the program does without it.
std::string UnreadableFileWarning(const std::string& failure);

}  // namespace capdecode
