/*
 * Turns file names into absolute paths, and into keys that tell whether two names lead to the same
 * file. For a path, the name is put behind its folder, split at "/" into parts and joined again;
 * the disk is consulted only for the working folder and before a ".." is folded. A key comes from
 * device and inode, or from the folder when the file does not exist yet. Nothing is kept between
 * calls, so a result reflects the disk only at the moment of the call.
 */
#include "env/full_path.h"

#include "env/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace capdecode {

std::string CurrentDirectory() {
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // A removed working folder: relative names name nothing any more.
        if (errno != ERANGE) throw FileError(errno, "Arbeitsordner");
        buffer.resize(buffer.size() * 2);
    }
    // getcwd ends the path with a NUL inside the larger buffer; without the cut the padding would
    // stay part of the string.
    buffer.resize(buffer.find('\0'));
    return buffer;
}

namespace {

// The names between the "/" of a path, without empty ones and ".".
std::vector<std::string> PathParts(const std::string& path) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
    }
    return parts;
}

std::string JoinedPath(const std::vector<std::string>& parts) {
    if (parts.empty()) return "/";
    std::string path;
    for (const std::string& part : parts) path += "/" + part;
    return path;
}

// On Linux ".." after a symbolic link leaves the folder the link leads to,
// not the link's own: the path up to it is resolved before ".." is folded.
void ResolveLink(std::vector<std::string>& parts) {
    const std::string path = JoinedPath(parts);
    struct stat st {};
    // A part that does not exist or is no link stays as spelled, so ".." then simply drops it.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        parts = PathParts(resolved);
        std::free(resolved);
    }
}

}  // namespace

std::string FullPathFrom(const std::string& folder, const std::string& name) {
    if (name.empty()) return {};
    std::vector<std::string> parts;
    // With folder "/a/b" and name "../c//d" the parts run a, b, then a, then a, c, d, giving
    // "/a/c/d". A ".." at the root is ignored.
    for (std::string& part : PathParts(name.front() == '/' ? name : folder + "/" + name)) {
        if (part != "..") {
            parts.push_back(std::move(part));
        } else if (!parts.empty()) {
            ResolveLink(parts);
            // Checked again because a link to "/" resolves to no parts at all.
            if (!parts.empty()) parts.pop_back();
        }
    }
    return JoinedPath(parts);
}

std::string FullPath(const std::string& name) {
    if (name.empty()) return {};
    // The working folder is read only for a relative name, so an absolute one still resolves after
    // that folder was removed.
    return FullPathFrom(name.front() == '/' ? std::string() : CurrentDirectory(), name);
}

std::string FileNamePart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

std::string InodeKey(const struct stat& st) {
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace

std::string LinkedName(std::string name) {
    // The limit ends a ring of links, which would otherwise be followed forever.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::string target(PATH_MAX, '\0');
        const ssize_t size = ::readlink(name.c_str(), target.data(), target.size());
        if (size <= 0) break;
        target.resize(static_cast<size_t>(size));
        const std::string folder = FolderPart(name);
        // A relative target counts from the link's own folder: "/x/a" leading to "b/c" becomes
        // "/x/b/c".
        name = target[0] == '/' || folder.empty() ? target : folder + "/" + target;
    }
    return name;
}

std::string FileIdentity(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0) return InodeKey(st);
    const std::string name = LinkedName(fileName);
    if (::stat(name.c_str(), &st) == 0) return InodeKey(st);  // created meanwhile
    std::string folder = FolderPart(name);
    // An empty folder part means the working folder. If the folder is missing too, its spelling
    // stays in the key, so two spellings then differ.
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) == 0) folder = InodeKey(st);
    return folder + "/" + FileNamePart(name);
}

std::string OpenFileIdentity(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) return {};
    return InodeKey(st);
}

}  // namespace capdecode
