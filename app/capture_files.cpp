#include "app/capture_files.h"

#include "env/text_file.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace capdecode {
namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                   [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
    const bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                      [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
    return less || (!greater && a < b);  // names equal but for case: a fixed order
}

}  // namespace

bool IsCaptureName(std::string_view name) {
    constexpr std::string_view kExtension = ".cap";
    if (name.size() < kExtension.size()) return false;
    const std::string_view end = name.substr(name.size() - kExtension.size());
    return std::equal(end.begin(), end.end(), kExtension.begin(), [](char x, char y) { return LowerAscii(x) == y; });
}

std::vector<std::string> ListCaptureFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) throw FileError(errno, folder);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        if (name.front() != '.' && IsCaptureName(name) && ::stat((folder + "/" + name).c_str(), &st) == 0 &&
            S_ISREG(st.st_mode)) {
            names.push_back(name);
        }
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0) throw FileError(err, folder);
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    return names;
}

}  // namespace capdecode
