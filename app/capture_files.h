#pragma once
// The capture files of a folder, as the desktop program's file list shows
// them. Names stay the folder's own bytes: a name that is not UTF-8 (one
// unpacked from a Windows archive, say) must still open its file.

#include <string>
#include <vector>

namespace capdecode {

// The names in folder of the plain files (or links to one) that are
// capture names, hidden ones left out, sorted without regard to case.
// Throws FileError for a folder that cannot be listed.
std::vector<std::string> ListCaptureFiles(const std::string& folder);

}  // namespace capdecode
