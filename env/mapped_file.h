#pragma once
// A plain file's bytes mapped into memory for reading: a listing of many
// hundred megabytes is read in parts side by side without a copy of it.

#include <string>
#include <string_view>

namespace capdecode {

class MappedFile {
public:
    // Maps fileName, which must be a plain file. Throws FileError, and
    // std::runtime_error for anything but a plain file.
    explicit MappedFile(const std::string& fileName);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view Bytes() const { return {data_, size_}; }

private:
    const char* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace capdecode
