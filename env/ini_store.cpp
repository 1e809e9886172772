#include "ini_store.h"

#include "text_case.h"
#include "text_file.h"

#include <cerrno>

namespace capdecode {

MemIniStore MemIniStore::FromFile(const std::string& fileName) {
    if (fileName.empty()) return {};
    try {
        return FromText(ReadWholeFile(fileName));
    } catch (const std::system_error& e) {
        if (e.code().value() == ENOENT || e.code().value() == ENOTDIR) return {};
        throw;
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
    auto s = sections_.find(LowerText(section));
    if (s == sections_.end()) return std::string(defaultValue);
    auto k = s->second.values.find(LowerText(key));
    if (k == s->second.values.end()) return std::string(defaultValue);
    return k->second;
}

bool MemIniStore::SectionHasEntries(std::string_view section) const {
    auto s = sections_.find(LowerText(section));
    return s != sections_.end() && s->second.lineCount > 0;
}

}  // namespace capdecode
