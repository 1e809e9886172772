/*
 * The constructor opens a file, takes its size and maps it whole, and the destructor unmaps it, so
 * a view from Bytes() must not outlive the object.
 */
#include "env/mapped_file.h"

#include "env/text_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace capdecode {

MappedFile::MappedFile(const std::string& fileName) {
    const int fd = OpenFile(fileName, O_RDONLY, FileKinds::PlainOnly);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, as close may change errno.
        const int err = errno;
        ::close(fd);
        throw FileError(err, fileName);
    }
    size_ = static_cast<size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file stays unmapped: data_ remains null and
    // Bytes() is empty.
    if (size_ > 0) {
        void* at = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (at == MAP_FAILED) {
            const int err = errno;
            ::close(fd);
            throw FileError(err, fileName);
        }
        data_ = static_cast<const char*>(at);
        ::madvise(at, size_, MADV_WILLNEED);
    }
    ::close(fd);  // the mapping holds the file
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
}

}  // namespace capdecode
