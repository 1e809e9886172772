#pragma once
// Helpers shared by the core tests: a temporary folder, byte-exact files, a
// fixed clock, and a reset of the program-wide state between tests.

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace capdecode::test {

// A fresh folder, removed with its content when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteBytes(const std::string& fileName, const std::string& bytes);
std::string ReadBytes(const std::string& fileName);
// Lines of a file written with CR LF line ends.
std::vector<std::string> ReadCrLfLines(const std::string& fileName);
std::vector<std::string> SplitCrLfLines(const std::string& bytes);

// 15.12.2026 14:30:05 with German formats.
std::tm FixedTime();
inline constexpr const char* kFixedDateTimeText = "15.12.2026 14:30:05";

// Clears every program-wide value, closes the logs and fixes the clock.
void ResetProgramState();

// Runs fn with the working directory set to dir.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::string& dir);
    ~ScopedWorkingDirectory();

private:
    std::filesystem::path previous_;
};

}  // namespace capdecode::test
