#pragma once
// In-memory INI store with the tool's own rules, which no INI library shares:
// nothing is trimmed, the first section and the first key of a name win, a
// section line must start with "[" and end with "]", names ignore letter case.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace capdecode {

class MemIniStore {
public:
    MemIniStore() = default;  // the empty store

    // No settings-type file is larger; a bigger one (a device such as
    // /dev/zero, a file named by mistake) would be held whole.
    static constexpr size_t kMaxFileBytes = size_t{64} << 20;

    // Loads fileName whole. A missing file, a folder or an empty name gives
    // the empty store; a file over kMaxFileBytes throws FileTooLarge, any other
    // read failure FileError. A file saved as UTF-8 is read as it is, with a
    // warning (AddWarning); a leading UTF-8 mark is dropped.
    static MemIniStore FromFile(const std::string& fileName);
    // The same, but any failure gives the empty store: silently for a file
    // that is missing, a folder or an empty name; otherwise the failure is
    // queued as a warning (AddWarning) naming the file.
    static MemIniStore FromFileOrEmpty(const std::string& fileName);
    // Parses INI text; lines end at CR LF, CR or LF, and 0x1A ends the input.
    static MemIniStore FromText(std::string_view text);

    // Value of key in section, or defaultValue when either is missing.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // True when the first section of that name holds at least one line.
    bool SectionHasEntries(std::string_view section) const;
    // The value of key in section, or null when either is missing. The
    // pointer stays valid as long as the store.
    const std::string* Find(std::string_view section, std::string_view key) const;

private:
    // Lookups by string_view: a read builds no key string.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    template <typename T>
    using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

public:
    struct Section {
        size_t lineCount = 0;
        NameMap<std::string> values;  // by lower-case key

        // The value of key, or null when it is missing.
        const std::string* Find(std::string_view key) const;
    };
    // The first section of that name, or null: for several reads of one
    // section with one search. Valid as long as the store.
    const Section* FindSection(std::string_view section) const;

private:
    NameMap<Section> sections_;  // by lower-case name
};

}  // namespace capdecode
