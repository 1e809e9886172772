#pragma once
// The program's environment: command-line switches, the settings file and its
// directories, and the shared INI store. It is set up before any window exists
// and taken down after the last one is gone.

#include "env/ini_store.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace capdecode {

struct DirectorySet {
    std::string DataDir;
    std::string SystemDir;
    std::string helpdir;
    std::string DokuDir;
    std::string DebugDir;
    std::string FilesDir;
    std::string ExpFilesDir;
    std::string BilderDir;
};

// Where the switches are looked for: in any argument that contains one, or
// only in arguments that begin with one, for a command line whose other
// arguments are file names, which may contain "/i=" in a folder's name.
enum class SwitchSearch { AnyArgument, ArgumentStart };

// The environment's program-wide values, held together so that one
// assignment resets them all; the names below are the domain's for them.
struct EnvironmentValues {
    std::vector<std::string> CommandLine;  // argument 0 is the program's own path
    SwitchSearch SwitchesIn = SwitchSearch::AnyArgument;
    std::string SettingsFileName;          // full path, empty when none was found
    bool SettingsFileFound = false;
    // The settings file until the decoder starts (null when none was
    // found), the error-text file afterwards (empty when it is missing).
    std::unique_ptr<MemIniStore> IniStore;
    std::string BaseDir;
    std::string MachineType;
    DirectorySet Directories;
    std::unique_ptr<MemIniStore> LanguageStore;
    // The folder that relative names of the settings are taken from: empty
    // for the working directory; the settings file's own folder when it was
    // found in a configuration folder.
    std::string SettingsRelativeFolder;
    // The program's own files, each with what it is for a message; an output
    // written over one would destroy it. Noted at the start, while the
    // settings are the store.
    std::vector<std::pair<std::string, const char*>> OwnFiles;
};
extern EnvironmentValues Environment;

inline std::vector<std::string>& CommandLine = Environment.CommandLine;
inline std::string& SettingsFileName = Environment.SettingsFileName;
inline bool& SettingsFileFound = Environment.SettingsFileFound;
inline std::unique_ptr<MemIniStore>& IniStore = Environment.IniStore;
inline std::string& BaseDir = Environment.BaseDir;
inline std::string& MachineType = Environment.MachineType;
inline DirectorySet& Directories = Environment.Directories;
inline std::unique_ptr<MemIniStore>& LanguageStore = Environment.LanguageStore;
inline std::string& SettingsRelativeFolder = Environment.SettingsRelativeFolder;
// The system's folder for the default settings, where the program looks,
// not what it found: no reset changes it. Empty leaves it out of the search.
inline std::string SystemSettingsFolder = "/etc/capdecode";

// Back to the state at program start: the values above, the logs (closed
// with their closing lines), the report switches and the warnings queue.
void ResetEnvironment();

// Reads through IniStore; without a store every read gives its default.
std::string ReadIniString(std::string_view section, std::string_view key, std::string_view defaultValue);

inline constexpr std::string_view kSettingsSwitch = "/i=";
inline constexpr std::string_view kMachineTypeSwitch = "/m=";

// True for the switches the environment reads ("/i=", "/m="); the programs'
// own argument parsing skips them.
bool IsEnvironmentSwitch(std::string_view arg);

// Value of the first argument that contains sw (with case; with
// SwitchSearch::ArgumentStart, that begins with it), from the position after
// the switch's length; else empty.
std::string FindSwitch(std::string_view sw);

// path with its first "$(BASE)" (any case) replaced by BaseDir.
std::string ExpandBase(const std::string& path);

// fileName joined to directory with "/" unless it is already absolute (on
// Linux "/" takes the place of the controller platform's "\").
std::string MakeAbsolute(const std::string& directory, const std::string& fileName);

// Where the default settings file is looked for after the working folder:
// $XDG_CONFIG_HOME/capdecode (else ~/.config/capdecode), then SystemSettingsFolder.
std::vector<std::string> ConfigSettingsFolders();
// The program's folders for files that may hold a user's text, after the
// XDG base directories: $XDG_STATE_HOME/capdecode (unsaved views; else
// ~/.local/state/capdecode) and $XDG_DATA_HOME/capdecode (marks; else
// ~/.local/share/capdecode). A variable that is unset or not absolute is
// passed over; empty when neither it nor HOME gives a folder.
std::string StateFolder();
std::string DataFolder();
// Makes folder (and the folders above it) where missing, the last one for
// its owner alone (0700). Throws FileError.
void MakePrivateFolder(const std::string& folder);

// name resolved to its full path, a relative one against SettingsRelativeFolder.
std::string SettingsFullPath(const std::string& name);

// Finds and loads the settings file; programFileName has no directory. The
// default name is looked for in the working folder, then in
// ConfigSettingsFolders(); a name given with "/i=" only where it says. When
// none is found it queues a warning (AddWarning).
void LoadSettings(const std::string& programFileName, const std::string& settingsFileName);

// Start-up before any window. args are the command line, its switches looked
// for as switchesIn says; programFileName, when given, replaces argument 0's
// file name in the search for the default settings.
// Throws FileError when settings that may be there cannot be reached or a
// log file cannot be created or opened, std::runtime_error when a log would
// be one of the program's own files, standard output's file or a capture.
void InitEnvironment(std::vector<std::string> args, const std::string& programFileName = {},
                     SwitchSearch switchesIn = SwitchSearch::AnyArgument);
void OpenEnvironment();
void ReportDirectories();
// Exit after the last window: closes both logs (with their closing lines)
// and releases the stores; every value is back to the state at program
// start (ResetEnvironment). Throws FileError when a log cannot be closed.
void CloseEnvironment();

std::string GetDataDir();
std::string GetDecodeFileName();
std::string GetErrorFileName();
std::string GetLanguageFileName();
std::string GetMachineType();

}  // namespace capdecode
