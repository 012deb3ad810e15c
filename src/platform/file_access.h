// The file operations of the core: a file read at any offset (the program's
// own file, which carries the package), the program's own path, and a line
// appended whole under a lock (the run report).  Paths are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace isp::platform {

// A regular file open for reading; closed when the object goes.
class FileReader {
  public:
    // kRefuse: a symbolic link as the file's own name is not followed (a
    // file named by a setting, in a folder others may write to).
    enum class Links { kFollow, kRefuse };
    explicit FileReader(const std::string& path, Links links = Links::kFollow);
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

// Writes bytes at the end of a file open for appending: the count the
// system took, or -1.
using AppendBytes = std::function<int64_t(const char* data, std::size_t size)>;
// How a line goes into the locked file; the bytes written, or -1.  The
// default is one write of the whole line.  A test puts a line in two writes
// with a pause between, so that only the lock keeps the lines of several
// writers whole.
using LineWrite = std::function<int64_t(const std::string& line, const AppendBytes& write)>;

// Appends text and a line end to the file (created when missing) in one
// write under an exclusive lock, so lines of several processes never mix;
// a line that could not be written whole is taken back.  On POSIX the file
// must be a regular file reached without a symbolic link as its own name
// (a FIFO or a link is refused at once, never waited on or written
// through).  error says why on false.
bool AppendWholeLine(const std::string& path, const std::string& text, std::string& error,
                     const LineWrite& lineWrite = nullptr);

// Opens the file for appending text (created when missing), for a log that
// grows line by line; nullptr with error saying why when it cannot be.  On
// POSIX it is created for its owner only (0600) and refused as
// AppendWholeLine refuses a file.
std::FILE* OpenLogForAppend(const std::string& path, std::string& error);

}  // namespace isp::platform
