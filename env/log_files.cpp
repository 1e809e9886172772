#include "env/log_files.h"

#include "env/capture_reader.h"
#include "env/date_time.h"
#include "env/environment.h"
#include "env/full_path.h"
#include "env/reports.h"

#include <cerrno>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace capdecode {

std::unique_ptr<MainLogFile> MainLog;
std::unique_ptr<LogOnLogFile> LogOnLog;

namespace {

constexpr const char* kClosingText = "- zu  ** ";

std::string LogOnFileName() {
    std::string name = ExpandBase(ReadIniString("Logfiles", "logonfile", ""));
    // Taken from the working directory as written, unless the settings came
    // from a configuration folder: then from that folder.
    if (!name.empty() && !SettingsRelativeFolder.empty()) name = SettingsFullPath(name);
    return name;
}

// A log that cannot be written stops the start; the error says which
// setting names it, and where a relative name was looked for.
std::system_error LogFileError(int err, const char* key, const std::string& name) {
    return FileError(err, FullPath(name) + " (Protokolldatei, [logfiles] " + key + ")");
}

TextFileWriter OpenLog(const char* key, const std::string& name, TextFileWriter::Mode mode) {
    try {
        return TextFileWriter(name, mode);
    } catch (const std::system_error& e) {
        throw LogFileError(e.code().value(), key, name);
    }
}

constexpr const char* kMainLogRole = "die Protokolldatei (mainlogfile)";
constexpr const char* kLogOnRole = "das Anmeldeprotokoll (logonfile)";

// True for a name that is a plain file, also through links, or not there
// yet. A device or FIFO (/dev/null, /dev/stdout) may stand for any number of
// files: a log there is written into, never removed, nor counted as a file.
bool IsFileOrNew(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

// OwnFileRoleOf, passing over the own file of role except (a log itself).
const char* OwnFileRoleExcept(const std::string& identity, std::string_view except) {
    if (identity.empty()) return nullptr;
    for (const auto& [file, what] : Environment.OwnFiles) {
        if (what != except && !file.empty() && IsFileOrNew(file) && FileIdentity(file) == identity) return what;
    }
    return nullptr;
}

// The main log is deleted at every start, the log-on log written into: one
// that slipped onto another of the program's files, onto the file standard
// output goes to, or onto a capture, also through a link, would damage it.
void RefuseLogName(const char* key, const std::string& logName, std::string_view role, const char* fate) {
    const std::string log = "Protokolldatei (" + std::string(key) + ") " + logName;
    const std::string identity = FileIdentity(logName);
    if (const char* own = OwnFileRoleExcept(identity, role)) {
        throw std::runtime_error(log + " ist zugleich " + own + "; sie würde bei jedem Start " + fate);
    }
    if (OpenFileIdentity(STDOUT_FILENO) == identity) {
        throw std::runtime_error(log + " ist zugleich die Standardausgabe; sie würde bei jedem Start " + fate);
    }
    if (const char* folder = OwnFolderRole(logName)) throw std::runtime_error(log + " läge " + folder);
    if (IsCaptureName(logName)) throw std::runtime_error(log + " hat den Namen einer Capture-Datei (*.cap)");
    if (const std::string target = LinkedName(logName); IsCaptureName(target)) {
        throw std::runtime_error(log + " führt zu der Capture-Datei " + target);
    }
}

}  // namespace

void NoteOwnFiles() {
    Environment.OwnFiles = {
        {SettingsFileName, "die Einstellungsdatei"},
        {GetDecodeFileName(), "die Decoderdatei"},
        {GetErrorFileName(), "die Fehlertextdatei"},
        {GetLanguageFileName(), "die Sprachdatei"},
        {LogOnFileName(), kLogOnRole},
    };
}

const char* OwnFileRoleOf(const std::string& identity) {
    return OwnFileRoleExcept(identity, {});
}

const char* OwnFolderRole(const std::string& name) {
    if (name.empty()) return nullptr;
    struct stat st {};
    const std::string folder = FolderPart(FullPath(LinkedName(name)));
    if (::stat(folder.c_str(), &st) != 0) return nullptr;
    const std::string identity = FileIdentity(folder);
    const std::pair<std::string, const char*> folders[] = {
        {StateFolder(), "im Ordner der ungesicherten Ansichten"},
    };
    for (const auto& [own, what] : folders) {
        if (!own.empty() && ::stat(own.c_str(), &st) == 0 && FileIdentity(own) == identity) return what;
    }
    return nullptr;
}

const char* OwnFileRole(const std::string& name) {
    return name.empty() ? nullptr : OwnFileRoleOf(FileIdentity(name));
}

void LogFile::WriteLine(const std::string& text) {
    if (!Opened) return;
    LogText.WriteLine(text);
    LogText.Flush();  // a log must survive a crash of the run it records
}

void LogFile::Close() {
    if (!Opened) return;
    Opened = false;
    LogText.Close();
}

MainLogFile::MainLogFile() {
    FileName = SettingsFullPath(ExpandBase(ReadIniString("logfiles", "mainlogfile", "")));
    if (FileName.empty()) return;

    // Only a file (or a link to one) is deleted: a log set to a device such
    // as /dev/null or /dev/stdout, or to a FIFO, is written into, never
    // removed. A folder that may not be changed (/var/log, say) still lets a
    // writable log be emptied, by the open below.
    const bool removable = IsFileOrNew(FileName);
    if (removable) RefuseLogName("mainlogfile", FileName, kMainLogRole, "gelöscht");
    // Another start may have removed it in between: gone is what removal wanted.
    if (FileExists(FileName) && removable && ::unlink(FileName.c_str()) != 0 && errno != EACCES && errno != EPERM &&
        errno != ENOENT) {
        throw LogFileError(errno, "mainlogfile", FileName);
    }
    LogText = OpenLog("mainlogfile", FileName, TextFileWriter::Mode::Replace);
    Opened = true;
    Environment.OwnFiles.emplace_back(FileName, kMainLogRole);

    SetReportSwitches(ReadIniString("logfiles", "reports", "?"));

    if (ReportSwitchOn(0)) {
        std::string parameters = "parameter= ";
        for (size_t i = 1; i < CommandLine.size(); ++i) parameters += CommandLine[i] + " ";
        WriteLine("- auf ** " + DateTimeText());
        WriteLine(parameters);
        WriteLine("inifile=" + SettingsFileName);
        WriteLine("reports=" + ReadIniString("logfiles", "reports", ""));
        WriteLine("");
    } else {
        WriteLine("- auf ** " + DateTimeText() + " [no report]");
    }
}

LogOnLogFile::LogOnLogFile() {
    FileName = LogOnFileName();
    if (FileName.empty()) return;
    if (IsFileOrNew(FileName)) RefuseLogName("logonfile", FileName, kLogOnRole, "beschrieben");

    // Appended to also when made here: another program's entry written
    // while this one runs must not be overwritten by this one's.
    const bool created = !FileExists(FileName);
    LogText = OpenLog("logonfile", FileName, TextFileWriter::Mode::Append);
    Opened = true;
    if (created) WriteLine(DateTimeText() + "- logfile kreiiert");
}

void LogOnLogFile::AddEntry(const std::string& text) {
    WriteLine(DateTimeText() + " " + text);
}

void MainLogLine(const std::string& text) {
    if (!MainLog || !MainLog->Opened) return;
    MainLog->WriteLine(text);
}

void CloseLogs() {
    // Each log is closed, and gets its closing line where it can, also when
    // the other fails; the first failure is passed on.
    std::exception_ptr failure;
    const auto attempt = [&failure](const std::function<void()>& step) {
        try {
            step();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    };
    if (MainLog) {
        attempt([] { MainLogLine(kClosingText + DateTimeText()); });
        std::unique_ptr<MainLogFile> log = std::move(MainLog);
        StartReports();
        attempt([&log] { log->Close(); });
    }
    if (LogOnLog) {
        attempt([] { LogOnLog->AddEntry(kClosingText); });
        std::unique_ptr<LogOnLogFile> log = std::move(LogOnLog);
        attempt([&log] { log->Close(); });
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace capdecode
