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
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace capdecode {

std::unique_ptr<TLogFile> MainLog;
std::unique_ptr<TLogOnFile> LogOnLog;

namespace {

constexpr const char* kClosingText = "- zu  ** ";

std::string LogOnFileName() {
    std::string name = ExpandBase(ReadIniString("Logfiles", "logonfile", ""));
    // Taken from the working directory as written, unless the settings came
    // from a configuration folder: then from that folder.
    if (!name.empty() && !SettingsRelativeFolder.empty()) name = SettingsFullPath(name);
    return name;
}

bool SameFile(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && FileIdentity(a) == FileIdentity(b);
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

// A log with a capture's name would delete that capture or write into it,
// and would stand in the file list as one; whether it exists yet is no matter.
void RefuseCaptureNameAsLog(const char* key, const std::string& logName) {
    if (IsCaptureName(logName)) {
        throw std::runtime_error(logName + " (Protokolldatei, [logfiles] " + key +
                                 ") hat den Namen einer Capture-Datei (*.cap)");
    }
}

// The main log is deleted at every start: a name that slipped onto one of
// the program's own files, or onto a capture, would delete it, the log-on
// log's history too.
void RefuseOwnFileAsMainLog(const std::string& logName) {
    if (const char* own = OwnFileRole(logName)) {
        throw std::runtime_error("Protokolldatei (mainlogfile) " + logName + " ist zugleich " + own +
                                 "; sie würde bei jedem Start gelöscht");
    }
    RefuseCaptureNameAsLog("mainlogfile", logName);
}

}  // namespace

void NoteOwnFiles() {
    Environment.OwnFiles = {
        {SettingsFileName, "die Einstellungsdatei"},
        {GetDecodeFileName(), "die Decoderdatei"},
        {GetErrorFileName(), "die Fehlertextdatei"},
        {GetLanguageFileName(), "die Sprachdatei"},
        {LogOnFileName(), "das Anmeldeprotokoll (logonfile)"},
    };
}

const char* OwnFileRole(const std::string& name) {
    for (const auto& [file, what] : Environment.OwnFiles) {
        if (SameFile(name, file)) return what;
    }
    return nullptr;
}

void TMyFile::WriteLine(const std::string& text) {
    if (!Opened) return;
    LogText.WriteLine(text);
    LogText.Flush();  // a log must survive a crash of the run it records
}

void TMyFile::Close() {
    if (!Opened) return;
    Opened = false;
    LogText.Close();
}

TLogFile::TLogFile() {
    FileName = SettingsFullPath(ExpandBase(ReadIniString("logfiles", "mainlogfile", "")));
    if (FileName.empty()) return;

    // Only a file (or a link) is deleted: a log set to a device such as
    // /dev/null, or to a FIFO, is written into, never removed. A folder that
    // may not be changed (/var/log, say) still lets a writable log be
    // emptied, by the open below.
    struct stat st {};
    const bool exists = ::lstat(FileName.c_str(), &st) == 0;
    const bool removable = exists && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
    if (removable || !exists) RefuseOwnFileAsMainLog(FileName);
    if (FileExists(FileName) && removable && ::unlink(FileName.c_str()) != 0 && errno != EACCES && errno != EPERM) {
        throw LogFileError(errno, "mainlogfile", FileName);
    }
    LogText = OpenLog("mainlogfile", FileName, TextFileWriter::Mode::Replace);
    Opened = true;

    ReportConfig.LogLine = MainLogLine;
    ReportConfig.DebugLine = MainLogDebugLine;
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

void TLogFile::AddLine(const std::string& text) {
    MainLogLine(text);
}

TLogOnFile::TLogOnFile() {
    FileName = LogOnFileName();
    if (FileName.empty()) return;
    RefuseCaptureNameAsLog("logonfile", FileName);

    // Appended to also when made here: another program's entry written
    // while this one runs must not be overwritten by this one's.
    const bool created = !FileExists(FileName);
    LogText = OpenLog("logonfile", FileName, TextFileWriter::Mode::Append);
    Opened = true;
    if (created) WriteLine(DateTimeText() + "- logfile kreiiert");
}

void TLogOnFile::AddEntry(const std::string& text) {
    WriteLine(DateTimeText() + " " + text);
}

void MainLogLine(const std::string& text) {
    if (!MainLog || !MainLog->Opened) return;
    MainLog->WriteLine(text);
    if (MainLog->OnWrite) MainLog->OnWrite(text);
}

void MainLogDebugLine(const std::string& text) {
    if (ReportSwitchOn(3)) MainLogLine(text);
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
        std::unique_ptr<TLogFile> log = std::move(MainLog);
        StartReports();
        attempt([&log] { log->Close(); });
    }
    if (LogOnLog) {
        attempt([] { LogOnLog->AddEntry(kClosingText); });
        std::unique_ptr<TLogOnFile> log = std::move(LogOnLog);
        attempt([&log] { log->Close(); });
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace capdecode
