#include "env/environment.h"

#include "env/full_path.h"
#include "env/log_files.h"
#include "env/reports.h"
#include "env/text_case.h"
#include "env/text_file.h"
#include "env/warnings.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <sys/stat.h>

namespace capdecode {

EnvironmentValues Environment;

namespace {

constexpr std::string_view kBasePlaceholder = "$(BASE)";

std::string ResolvedDirectory(std::string_view key) {
    return SettingsFullPath(ExpandBase(ReadIniString("files", key, "")));
}

// True when name cannot be looked at for another reason than that nothing is
// there (a folder without the right to enter it, a link loop); errno says why.
bool UnreachableName(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) != 0 && errno != ENOENT && errno != ENOTDIR;
}

// The default settings file by its name, in the first configuration folder
// that holds it or may hold it: a file in a folder that can be reached but not
// entered, or a link loop, is no missing file (the caller reports it). A
// folder that cannot be reached at all (a home folder closed to the user, as
// after "su" without "-") is passed over. Empty when none holds it.
std::string FindConfiguredSettings(const std::string& iniName) {
    for (const std::string& folder : ConfigSettingsFolders()) {
        const std::string candidate = FullPath(folder + "/" + iniName);
        if (FileExists(candidate)) return candidate;
        if (struct stat st {}; ::stat(folder.c_str(), &st) != 0) continue;
        if (UnreachableName(candidate)) return candidate;
    }
    return {};
}

std::string NoSettingsWarning(const std::string& given, const std::string& iniName) {
    if (!given.empty()) return "Warnung: Einstellungsdatei nicht gefunden: " + given + "; es geht ohne sie weiter";
    std::string searched = iniName + " im Arbeitsordner";
    for (const std::string& folder : ConfigSettingsFolders()) searched += ", " + folder + "/" + iniName;
    return "Warnung: keine Einstellungsdatei gefunden (gesucht: " + searched + "); es geht ohne sie weiter";
}

}  // namespace

void ResetEnvironment() {
    CloseLogs();
    StartReports();
    TakeWarnings();
    Environment = EnvironmentValues();
}

std::string ReadIniString(std::string_view section, std::string_view key, std::string_view defaultValue) {
    return IniStore ? IniStore->ReadString(section, key, defaultValue) : std::string(defaultValue);
}

bool IsEnvironmentSwitch(std::string_view arg) {
    return arg.substr(0, 3) == kSettingsSwitch || arg.substr(0, 3) == kMachineTypeSwitch;
}

std::string FindSwitch(std::string_view sw) {
    for (const std::string& arg : CommandLine) {
        const bool found = Environment.SwitchesIn == SwitchSearch::ArgumentStart ? arg.starts_with(sw)
                                                                                   : arg.find(sw) != std::string::npos;
        if (!found) continue;
        if (arg.size() <= sw.size()) return {};
        return arg.substr(sw.size());  // uncut: Linux paths run past 255 characters
    }
    return {};
}

std::string ExpandBase(const std::string& path) {
    size_t at = FindIgnoringCase(path, kBasePlaceholder);
    if (at == std::string::npos) return path;
    return path.substr(0, at) + BaseDir + path.substr(at + kBasePlaceholder.size());
}

std::string MakeAbsolute(const std::string& directory, const std::string& fileName) {
    std::string dir = ExpandBase(directory);
    std::string name = ExpandBase(fileName);
    // On Linux a leading "/" makes a name absolute, whatever "//" or "/./" it
    // holds; comparing with its full path would fold those and miss it.
    const bool absolute = name.empty() || name.front() == '/';
    std::string result = absolute ? name : dir + "/" + name;
    if (ReportSwitchOn(0)) MainLogLine("*** TestAbsolute: " + result);
    return result;
}

void LoadSettings(const std::string& programFileName, const std::string& settingsFileName) {
    std::string name = settingsFileName;
    if (name.empty()) {
        size_t dot = programFileName.rfind('.');
        name = (dot == std::string::npos ? programFileName : programFileName.substr(0, dot)) + ".INI";
    }
    SettingsRelativeFolder.clear();
    try {
        SettingsFileName = FullPath(name);
    } catch (const std::system_error&) {
        // A working folder that is gone holds no default settings; the
        // configuration folders may. A name given with "/i=" stays an error.
        if (!settingsFileName.empty()) throw;
        SettingsFileName.clear();
    }
    // Started from a file manager the working folder is rarely the one with
    // the settings: without "/i=" the user's and the system's configuration
    // folders come next, and names in a file found there are its own.
    if (settingsFileName.empty() && !FileExists(SettingsFileName)) {
        if (std::string found = FindConfiguredSettings(FileNamePart(name)); !found.empty()) {
            SettingsFileName = found;
            SettingsRelativeFolder = FolderPart(found);
        }
    }
    // Settings behind a folder that may not be entered are unreadable, not missing.
    if (UnreachableName(SettingsFileName)) throw FileError(errno, SettingsFileName);
    std::unique_ptr<MemIniStore> settings;
    bool tooLarge = false;
    if (FileExists(SettingsFileName)) {
        try {
            settings = std::make_unique<MemIniStore>(MemIniStore::FromFile(SettingsFileName));
        } catch (const FileTooLarge& e) {
            AddWarning(UnreadableFileWarning(e.what()));  // and it counts as missing
            tooLarge = true;
        }
    }
    if (settings) {
        IniStore = std::move(settings);
        SettingsFileFound = true;
        BaseDir = ReadIniString("files", "base", "");
    } else {
        if (!tooLarge) {
            AddWarning(NoSettingsWarning(settingsFileName.empty() ? std::string() : SettingsFileName, FileNamePart(name)));
        }
        IniStore.reset();
        SettingsFileName.clear();
        SettingsFileFound = false;
        BaseDir.clear();
    }
    Directories = {};
    if (!SettingsFileFound) return;
    Directories.DataDir = ResolvedDirectory("DataDir");
    Directories.SystemDir = ResolvedDirectory("SystemDir");
    Directories.helpdir = ResolvedDirectory("helpdir");
    Directories.DokuDir = ResolvedDirectory("DokuDir");
    Directories.DebugDir = ResolvedDirectory("DebugDir");
    Directories.FilesDir = ResolvedDirectory("FilesDir");
    Directories.ExpFilesDir = ResolvedDirectory("ExpFilesDir");
    Directories.BilderDir = ResolvedDirectory("BilderDir");
}

void InitEnvironment(std::vector<std::string> args, const std::string& programFileName, SwitchSearch switchesIn) {
    CommandLine = std::move(args);
    Environment.SwitchesIn = switchesIn;
    BaseDir.clear();
    std::string settings = FindSwitch(kSettingsSwitch);
    std::string program = programFileName;
    if (program.empty() && !CommandLine.empty()) program = FileNamePart(CommandLine.front());
    LoadSettings(program, settings);
    OpenEnvironment();
    ReportDirectories();
}

void OpenEnvironment() {
    if (!SettingsFileFound) return;
    MachineType = UpperText(FindSwitch(kMachineTypeSwitch));
    if (MachineType.empty()) MachineType = UpperText(GetMachineType());
    NoteOwnFiles();
    MainLog = std::make_unique<MainLogFile>();
    LogOnLog = std::make_unique<LogOnLogFile>();
    LanguageStore = std::make_unique<MemIniStore>(MemIniStore::FromFileOrEmpty(GetLanguageFileName()));
}

void ReportDirectories() {
    if (!ReportSwitchOn(0)) return;
    const std::pair<const char*, const std::string*> lines[] = {
        {"   IniFileName=", &SettingsFileName},      {"   ini_machine=", &MachineType},
        {"       Helpdir=", &Directories.helpdir},   {"       Dokudir=", &Directories.DokuDir},
        {"      Debugdir=", &Directories.DebugDir},  {"      Filesdir=", &Directories.FilesDir},
        {"   Expfilesdir=", &Directories.ExpFilesDir}, {"     Bilderdir=", &Directories.BilderDir},
        {"       Datadir=", &Directories.DataDir},   {"     Systemdir=", &Directories.SystemDir},
    };
    for (const auto& [label, value] : lines) MainLogLine(label + *value);
}

void CloseEnvironment() {
    // A log that fails to close is reported after the rest is closed too.
    std::exception_ptr logFailure;
    try {
        CloseLogs();
    } catch (...) {
        logFailure = std::current_exception();
    }
    ResetEnvironment();
    if (logFailure) std::rethrow_exception(logFailure);
}

std::vector<std::string> ConfigSettingsFolders() {
    std::vector<std::string> folders;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    if (xdg != nullptr && xdg[0] == '/') {
        folders.push_back(std::string(xdg) + "/capdecode");
    } else if (home != nullptr && home[0] == '/') {
        folders.push_back(std::string(home) + "/.config/capdecode");
    }
    if (!SystemSettingsFolder.empty()) folders.push_back(SystemSettingsFolder);
    return folders;
}

namespace {

std::string XdgFolder(const char* variable, const char* underHome) {
    const char* xdg = std::getenv(variable);
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/capdecode";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/" + underHome + "/capdecode";
    return {};
}

}  // namespace

std::string StateFolder() {
    return XdgFolder("XDG_STATE_HOME", ".local/state");
}

std::string DataFolder() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

void MakePrivateFolder(const std::string& folder) {
    if (folder.empty()) throw FileError(ENOENT, "Ordner");
    std::string made;
    for (size_t at = 1;; ++at) {
        at = folder.find('/', at);
        made = folder.substr(0, at);
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) throw FileError(errno, made);
        if (at == std::string::npos) break;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) throw FileError(errno, folder);
    if (!S_ISDIR(st.st_mode)) throw FileError(ENOTDIR, folder);
    // One made by an earlier version, or by hand, is closed to others too.
    if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid() && ::chmod(folder.c_str(), st.st_mode & 0700) != 0) {
        throw FileError(errno, folder);
    }
}

std::string SettingsFullPath(const std::string& name) {
    return SettingsRelativeFolder.empty() ? FullPath(name) : FullPathFrom(SettingsRelativeFolder, name);
}

std::string GetDataDir() {
    return Directories.DataDir;
}

std::string GetDecodeFileName() {
    return SettingsFullPath(ExpandBase(ReadIniString("files", "decodefile", "")));
}

std::string GetErrorFileName() {
    return MakeAbsolute(Directories.DataDir, ReadIniString("Files", "Fehler", ""));
}

std::string GetLanguageFileName() {
    return MakeAbsolute(Directories.SystemDir, ReadIniString("files", "language", ""));
}

std::string GetMachineType() {
    return ReadIniString("machine", "type", "QEL");
}

}  // namespace capdecode
