#include "env/ini_store.h"

#include "env/text_case.h"
#include "env/text_file.h"
#include "env/warnings.h"

#include <cerrno>

namespace capdecode {
namespace {

// The lower-case form of a name, in a stack buffer when it is short enough.
class LowerName {
public:
    explicit LowerName(std::string_view name) {
        if (name.size() <= sizeof buffer_) {
            for (size_t i = 0; i < name.size(); ++i) buffer_[i] = LowerCp1252(name[i]);
            view_ = std::string_view(buffer_, name.size());
        } else {
            long_ = LowerText(name);
            view_ = long_;
        }
    }
    // The view points into the object itself.
    LowerName(const LowerName&) = delete;
    LowerName& operator=(const LowerName&) = delete;
    std::string_view View() const { return view_; }

private:
    char buffer_[64];
    std::string long_;
    std::string_view view_;
};

// True when text has characters beyond ASCII and each of them is a UTF-8
// sequence. Windows-1252 umlauts stand alone and never form one, so a file
// of them is not taken for UTF-8; most editors on Linux save UTF-8 without a mark.
bool SavedAsUtf8(std::string_view text) {
    bool multiByte = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) continue;
        const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                              : lead >= 0xF0 && lead <= 0xF4                                 ? 4
                                                                                             : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        multiByte = true;
        i += length - 1;
    }
    return multiByte;
}

}  // namespace

MemIniStore MemIniStore::FromFile(const std::string& fileName) {
    if (fileName.empty()) return {};
    try {
        std::string text = ReadWholeFile(fileName, FileKinds::Any, kMaxFileBytes);
        // An editor's UTF-8 mark would hide the first section; the file is
        // read on as Windows-1252, and its umlauts would come out wrong.
        const bool marked = text.starts_with("\xEF\xBB\xBF");
        if (marked) text.erase(0, 3);
        // What follows an end mark (0x1A) is not read.
        if (marked || SavedAsUtf8(std::string_view(text).substr(0, text.find('\x1A')))) {
            AddWarning("Warnung: " + fileName + " ist als UTF-8 gespeichert; Umlaute darin werden falsch gelesen");
        }
        return FromText(text);
    } catch (const std::system_error& e) {
        // A folder counts as no file, as on the controller's platform.
        const int err = e.code().value();
        if (err == ENOENT || err == ENOTDIR || err == EISDIR) return {};
        throw;
    }
}

MemIniStore MemIniStore::FromFileOrEmpty(const std::string& fileName) {
    try {
        return FromFile(fileName);
    } catch (const std::system_error& e) {
        AddWarning(UnreadableFileWarning(e.what()));
        return {};
    } catch (const FileTooLarge& e) {
        AddWarning(UnreadableFileWarning(e.what()));
        return {};
    }
}

MemIniStore MemIniStore::FromText(std::string_view text) {
    MemIniStore store;
    if (size_t eof = text.find('\x1A'); eof != std::string_view::npos) text = text.substr(0, eof);

    Section* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size()) pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;

        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            // A repeated section name opens a section that no read will reach.
            auto [it, fresh] = store.sections_.try_emplace(LowerText(line.substr(1, line.size() - 2)));
            current = fresh ? &it->second : nullptr;
            continue;
        }
        if (current == nullptr) continue;
        ++current->lineCount;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;  // a line without "=" names no key
        current->values.try_emplace(LowerText(line.substr(0, eq)), line.substr(eq + 1));
    }
    return store;
}

std::string MemIniStore::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    const std::string* value = Find(section, key);
    return value ? *value : std::string(defaultValue);
}

const MemIniStore::Section* MemIniStore::FindSection(std::string_view section) const {
    auto s = sections_.find(LowerName(section).View());
    return s == sections_.end() ? nullptr : &s->second;
}

const std::string* MemIniStore::Section::Find(std::string_view key) const {
    auto k = values.find(LowerName(key).View());
    return k == values.end() ? nullptr : &k->second;
}

const std::string* MemIniStore::Find(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    return s == nullptr ? nullptr : s->Find(key);
}

bool MemIniStore::SectionHasEntries(std::string_view section) const {
    const Section* s = FindSection(section);
    return s != nullptr && s->lineCount > 0;
}

}  // namespace capdecode
