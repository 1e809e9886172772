/*
 * Ties the environment, the decoder and the annotations together into the steps of a session.
 * OpenSession has to come first, then StartDecoding, whose Session supplies the header and drive
 * legend to the options of each run; CloseSession ends it. The file names are copied into the
 * Session because the settings store holds another file once the decoder runs.
 */
#include "app/session.h"

#include "annotate/drive_annotation.h"
#include "annotate/text_tools.h"
#include "decoder/decoder_startup.h"
#include "decoder/line_decoder.h"
#include "env/environment.h"
#include "env/reports.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace capdecode {

void OpenSession(const std::vector<std::string>& args, const std::string& programFileName, SwitchSearch switchesIn) {
    // Outside the try: when this throws, CloseEnvironment is not called.
    StartReports();
    try {
        InitEnvironment(args, programFileName, switchesIn);
    } catch (...) {
        try {
            CloseEnvironment();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
}

void ReadSettingsAndStartDecoder(DecodeSettings& settings) {
    // All three values must be read before StartDecoder, which switches the store they come from.
    settings.DecoderFileName = GetDecodeFileName();
    settings.ErrorFileName = GetErrorFileName();
    settings.DriveLegend = ReadIniString("umcode", "string", "leer");
    StartDecoder();
}

Session StartDecoding() {
    Session session;
    ReadSettingsAndStartDecoder(session.settings);
    session.header = {OwnProgramPath(), CommandLine.size() > 1 ? CommandLine[1] : std::string(),
                      session.settings.DecoderFileName, session.settings.ErrorFileName};
    EventFilter = kDefaultEventTypes;
    return session;
}

std::string DecoderFileToShow(const Session& session) {
    std::string name = GetDecodeFileName();
    return name.empty() ? session.settings.DecoderFileName : name;
}

DecodeRunOptions AnnotatedRunOptions(const Session& session, bool drive, bool doors) {
    DecodeRunOptions options;
    options.header = session.header;
    if (!drive && !doors) return options;

    // Each run starts from an empty drive state, which travels with it.
    std::shared_ptr<DriveWalk> walk;
    if (drive) {
        walk = std::make_shared<DriveWalk>(session.settings.DriveLegend, std::string(), std::string());
        options.prologue.assign(walk->StampLines().begin(), walk->StampLines().end());
    }
    // The lambda holds the walk by shared pointer, so it outlives this function and copies of the
    // lambda go on with the same drive state. Without drive the pointer is null and only the door
    // states are added.
    options.editLine = [walk, doors](std::string& line, size_t index) {
        if (walk) walk->AnnotateLine(line, index);
        if (doors) AppendDoorStates(line);
    };
    return options;
}

void ResetProgramState() {
    ResetEnvironment();
    ResetDecoder();
    ResetDriveAnnotation();
}

std::string CaptureArgument(const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.empty() || IsEnvironmentSwitch(arg)) continue;
        // An option the toolkit did not know is no capture, nor is a folder.
        std::error_code ignored;
        // With an error code is_directory does not throw; a path it cannot examine counts as no
        // folder and is returned.
        if (arg.front() == '-' || std::filesystem::is_directory(arg, ignored)) continue;
        // A missing file is named too: its run reports it.
        return arg;
    }
    return {};
}

std::string OwnProgramPath() {
    std::string path(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return {};
    // readlink returns the length and writes no terminating null, so the buffer is cut to what it
    // filled.
    path.resize(static_cast<size_t>(n));
    return path;
}

void CloseSession() {
    CloseEnvironment();
}

}  // namespace capdecode
