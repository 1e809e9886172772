#include "app/session.h"

#include "decoder/line_decoder.h"
#include "env/environment.h"
#include "env/reports.h"

namespace capdecode {

void OpenSession(const std::vector<std::string>& args, const std::string& programFileName) {
    StartReports();
    try {
        InitEnvironment(args, programFileName);
    } catch (...) {
        try {
            CloseEnvironment();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
}

Session StartDecoding() {
    Session session;
    ReadSettingsAndStartDecoder(session.settings);
    session.header = {OwnProgramPath(), CommandLine.size() > 1 ? CommandLine[1] : std::string(),
                      session.settings.DecoderFileName, session.settings.ErrorFileName};
    EventFilter = kDefaultEventTypes;
    return session;
}

void CloseSession() {
    CloseEnvironment();
}

}  // namespace capdecode
