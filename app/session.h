#pragma once
// A program session, the same for both front ends: the environment opens
// from the command line, the decoder starts with the settings' files, decode
// runs follow, and the environment closes at the end.

#include "app/decode_run.h"
#include "env/environment.h"

#include <string>
#include <vector>

namespace capdecode {

// The settings a session reads before the decoder starts.
struct DecodeSettings {
    std::string DecoderFileName;
    std::string ErrorFileName;
    std::string DriveLegend;
};

// Reads DecoderFileName, ErrorFileName and DriveLegend from the settings,
// then starts the decoder (which switches IniStore to the error-text file).
// A decoder or error-text file that cannot be read counts as missing
// (StartDecoder), which throws only as StartDecoding says.
void ReadSettingsAndStartDecoder(DecodeSettings& settings);

// What a started session knows: the settings' file names and drive legend,
// and the header values every listing of the session records.
struct Session {
    DecodeSettings settings;
    ListingHeader header;
};

// Starts the reports and the environment (settings, directories, logs) from
// the command line as given, its switches looked for as switchesIn says;
// programFileName, when given, names the default settings file in place of
// argument 0's file name. Throws FileError when settings that may be there
// cannot be reached or a log cannot be created, std::runtime_error when a log
// would be one of the program's own files, standard output's file or a
// capture; what opened before is closed again.
void OpenSession(const std::vector<std::string>& args, const std::string& programFileName = {},
                 SwitchSearch switchesIn = SwitchSearch::AnyArgument);

// Reads the decoder and error-text file names and the drive legend, starts
// the decoder (IniStore then holds the error-text file) and sets EventFilter
// to the default types. Unreadable files count as missing; throws FileError
// only when the working folder is gone or the main log cannot be written.
Session StartDecoding();

// The options of a run of the session: its header, and with drive the drive
// annotation ("Antrieb/Filter": stamp and letters), with doors the door
// states ("PORT-C3/TUEREN"), drive first. Each call starts from an empty
// drive state, which travels with the run.
DecodeRunOptions AnnotatedRunOptions(const Session& session, bool drive, bool doors);

// The decoder file the button "Decode" shows: the one the settings store names now,
// else, as the store holds the error-text file once the decoder has
// started, the one the session decodes with.
std::string DecoderFileToShow(const Session& session);

// Back to the state at program start, in every layer: the environment (logs
// closed with their closing lines), the decoder and the drive annotation.
void ResetProgramState();

// The capture file named on the command line: the first argument after the
// program that is not a "/i=" or "/m=" switch, an option ("-...") or a
// folder, whether it exists or not; empty when there is none.
std::string CaptureArgument(const std::vector<std::string>& args);

// Full path of the running program.
std::string OwnProgramPath();

// Releases the store and writes the closing lines of both logs. Throws
// FileError when a log cannot be closed.
void CloseSession();

}  // namespace capdecode
