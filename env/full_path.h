#pragma once
// File names: full paths, their folder and name parts, and the identity of
// the file a name leads to.

#include <string>

namespace capdecode {

// The platform's full-path resolution: a relative name is taken relative to
// the current working directory, "." and ".." are folded away, repeated "/"
// collapse, and the file need not exist. A ".." after a symbolic link
// folds the folder the link leads to. An empty name stays empty. Throws
// FileError for a relative name when the working directory is gone.
std::string FullPath(const std::string& name);

// The same against a given folder instead of the working directory.
std::string FullPathFrom(const std::string& folder, const std::string& name);

// The current working directory; throws FileError when it cannot be read.
std::string CurrentDirectory();

// The file name part of a path (everything after the last "/").
std::string FileNamePart(const std::string& path);
// The folder part of a path (everything before the last "/"), "/" for the root.
std::string FolderPart(const std::string& path);

// The name the links that start at name lead to, as many hops as the kernel
// takes; name itself when it is no link. Also where the last link leads
// nowhere yet: a write through it would create that file.
std::string LinkedName(std::string name);

// A key that is the same for every name of one file (links, a second
// spelling): the file's device and inode where it exists, else its folder's
// and its name. A link that leads nowhere yet is followed first, as a write
// through it would create the file it leads to.
std::string FileIdentity(const std::string& fileName);
// The same key for the plain file or FIFO open as fd; empty for a
// terminal or device, which are no file an output could overwrite. (A
// pipe of the shell has a key no name leads to.)
std::string OpenFileIdentity(int fd);

}  // namespace capdecode
