#pragma once
// A view's unsaved text, kept in a file of the user's own when its window
// closes or a decode replaces it, and offered again: mode 0600 in a 0700
// folder (StateFolder), as a listing may be confidential.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace capdecode {

struct RecoveredView {
    std::string file;           // the recovery file
    std::string shownFileName;  // the file the view showed, as its bytes
    std::string utf8;           // the view's text, lines joined by LF, long lines whole
    int64_t writtenAt = 0;      // seconds since the epoch
};

// The full bytes of a line the view shows shortened, or nullptr.
using FullLineOf = std::function<const std::string*(std::string_view shownUtf8)>;

// A recovery file a window writes and holds: while held, no other start
// offers it. Moving it releases and removes nothing.
class HeldRecovery {
public:
    // kind names the file ("geschlossen", "vorher"); one file per kind and window.
    explicit HeldRecovery(std::string kind);
    ~HeldRecovery();
    HeldRecovery(const HeldRecovery&) = delete;
    HeldRecovery& operator=(const HeldRecovery&) = delete;

    // Writes text (the view's UTF-8, lines ended by LF, shortened lines
    // written whole) and shownFileName over the file, through a temporary
    // file. Throws FileError.
    void Write(const std::string& shownFileName, std::string_view text, const FullLineOf& fullLineOf);
    bool Exists() const;
    const std::string& File() const { return file_; }
    // Reads the file back. Throws FileError, std::runtime_error for a file
    // that is no recovery file.
    RecoveredView Read() const;
    void Remove();

private:
    void Release();

    std::string kind_;
    std::string file_;  // empty until written
    int lock_ = -1;
};

// The recovery files in StateFolder that no running window holds, newest first.
std::vector<std::string> OfferableRecoveries();
// Throws FileError, std::runtime_error for a file that is no recovery file.
RecoveredView ReadRecovery(const std::string& file);
// The same without the text (utf8 stays empty).
RecoveredView ReadRecoveryHead(const std::string& file);
void RemoveRecovery(const std::string& file);

}  // namespace capdecode
