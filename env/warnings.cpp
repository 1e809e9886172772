/*
 * Keeps pending warning texts in one process-wide list: AddWarning appends, and TakeWarnings swaps
 * it with an empty one, so each text is handed out once.
 */
#include "env/warnings.h"

namespace capdecode {
namespace {

std::vector<std::string> g_warnings;

}  // namespace

void AddWarning(std::string text) {
    g_warnings.push_back(std::move(text));
}

std::vector<std::string> TakeWarnings() {
    std::vector<std::string> taken;
    taken.swap(g_warnings);
    return taken;
}

std::string UnreadableFileWarning(const std::string& failure) {
    return "Warnung: " + failure + " (Datei nicht lesbar, es geht ohne sie weiter)";
}

}  // namespace capdecode
