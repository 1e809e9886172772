#pragma once
// The two log files: the main log, written anew at every start, and the
// log-on log, which grows by one entry at the end of every start of a program.

#include "env/text_file.h"

#include <memory>
#include <string>

namespace capdecode {

// What both logs are: a text file written line by line while it is open.
class LogFile {
public:
    bool Opened = false;
    TextFileWriter LogText;
    std::string FileName;  // empty means no log

    // Writes one line if the log is open; throws FileError on failure.
    void WriteLine(const std::string& text);
    // Closes the file if it is open; throws FileError on failure.
    void Close();
};

// The main log. Construction replaces an existing file (one in a folder that
// refuses the deletion is emptied; a FIFO or device is written into), sets
// the report switches and writes the header. A name that is one of the
// program's own files, standard output's file or a capture is refused.
class MainLogFile : public LogFile {
public:
    MainLogFile();
};

// The log-on log. Construction appends to an existing file, or creates it
// with its creation line; refuses names as the main log does.
class LogOnLogFile : public LogFile {
public:
    LogOnLogFile();
    // Writes "date-time text" if the log is open.
    void AddEntry(const std::string& text);
};

extern std::unique_ptr<MainLogFile> MainLog;
extern std::unique_ptr<LogOnLogFile> LogOnLog;

// Writes text to the main log if it is open.
void MainLogLine(const std::string& text);

// Notes the program's own files (settings, decoder, error-text and language
// file, log-on log) in Environment.OwnFiles; the main log adds itself once
// open. Called before the logs open: later the store is the error-text
// file, and resolving a name is logged.
void NoteOwnFiles();
// Which of the program's own files name is, for a message; nullptr for none.
// A device or FIFO (/dev/null) is none of them, whatever names it.
const char* OwnFileRole(const std::string& name);
// For a name in one of the program's own folders (StateFolder), where no
// output or log may go: where ("im Ordner der ungesicherten Ansichten");
// else nullptr.
const char* OwnFolderRole(const std::string& name);
// The same for a file known by its FileIdentity (an open descriptor's).
const char* OwnFileRoleOf(const std::string& identity);

// Writes the closing lines of both logs, closes and releases them, and
// points the report routines away from the main log again.
void CloseLogs();

}  // namespace capdecode
