/*
 * Lists a folder by reading its entries, keeping those that pass the name and file type checks,
 * and sorting them by a lower-case key.
 */
#include "app/capture_files.h"

#include "env/capture_reader.h"
#include "env/text_file.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <utility>
#include <sys/stat.h>

namespace capdecode {
namespace {

// Folds A to Z only and leaves other bytes alone, so names in any encoding pass through unharmed.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) c = LowerAscii(c);
    return lower;
}

}  // namespace

std::vector<std::string> ListCaptureFiles(const std::string& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) throw FileError(errno, folder);
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure, so errno is cleared before each call to
    // tell the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        struct stat st {};
        // stat follows links, so a link counts by its target and a dangling one is left out.
        if (name.front() != '.' && IsCaptureName(name) && ::stat((folder + "/" + name).c_str(), &st) == 0 &&
            S_ISREG(st.st_mode)) {
            names.push_back(name);
        }
        errno = 0;
    }
    if (errno != 0) throw FileError(errno, folder);
    // Without regard to case; names equal but for it in a fixed order.
    std::vector<std::pair<std::string, std::string>> keyed;
    for (std::string& name : names) keyed.emplace_back(LowerAscii(name), std::move(name));
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (auto& [key, name] : keyed) names.push_back(std::move(name));
    return names;
}

}  // namespace capdecode
