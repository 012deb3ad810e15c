// The file operations of the core: a file read at any offset (the program's
// own file, which carries the package), the program's own path, and a line
// appended whole under a lock (the run report).  Paths are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace isp::platform {

// A regular file open for reading; closed when the object goes.
class FileReader {
  public:
    explicit FileReader(const std::string& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // False when the file did not open or is not a regular file.
    bool IsOpen() const { return handle_ != kClosed; }
    uint64_t Size() const { return size_; }
    // Reads exactly n bytes at offset; false on any error or short read.
    bool ReadAt(uint64_t offset, uint8_t* buffer, std::size_t n) const;

  private:
    static constexpr intptr_t kClosed = -1;
    intptr_t handle_ = kClosed;
    uint64_t size_ = 0;
};

// The path under which the running program's own file is opened.
std::string OwnExecutablePath();

// The absolute path with links resolved; path itself when that fails.
std::string FullPath(const std::string& path);

// Whether the file exists and this process may read it.
bool IsReadable(const std::string& path);

// Appends text and a line end to the file (created when missing) in one
// write under an exclusive lock, so lines of several processes never mix;
// a line that could not be written whole is taken back.  error says why on
// false.
bool AppendWholeLine(const std::string& path, const std::string& text, std::string& error);

}  // namespace isp::platform
