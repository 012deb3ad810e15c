#include "platform/file_access.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "win32/text_utf16.h"

namespace isp::platform {

namespace {

HANDLE AsHandle(intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

}  // namespace

FileReader::FileReader(const std::string& path, Links) {
    HANDLE file = ::CreateFileW(Utf16Of(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
        ::CloseHandle(file);
        return;
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    size_ = static_cast<uint64_t>(size.QuadPart);
}

FileReader::~FileReader() {
    if (handle_ != kClosed) ::CloseHandle(AsHandle(handle_));
}

bool FileReader::ReadAt(uint64_t offset, uint8_t* buffer, std::size_t n) const {
    if (handle_ == kClosed) return false;
    std::size_t done = 0;
    while (done < n) {
        // The offset travels with each read, so reads need no file position.
        OVERLAPPED at{};
        const uint64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(AsHandle(handle_), buffer + done, want, &got, &at) || got == 0)
            return false;
        done += got;
    }
    return true;
}

// The path Windows loaded this program from, in full Unicode: a program in a
// folder whose name is not in the ANSI code page still finds its package.
std::string OwnExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        if (n < buffer.size()) return Utf8Of(buffer.data(), n);
        if (buffer.size() >= 32768) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string FullPath(const std::string& path) {
    const std::wstring wide = Utf16Of(path);
    const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::vector<wchar_t> buffer(n);
    const DWORD got = ::GetFullPathNameW(wide.c_str(), n, buffer.data(), nullptr);
    if (got == 0 || got >= n) return path;
    return Utf8Of(buffer.data(), got);
}

bool IsReadable(const std::string& path) {
    HANDLE file = ::CreateFileW(Utf16Of(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

bool AppendWholeLine(const std::string& path, const std::string& text, std::string& error,
                     const LineWrite& lineWrite) {
    // The line is complete before the file is touched and goes out in one
    // write at the end of the file as the lock finds it; every writer takes
    // the same lock, so no other station's line lands in the middle.
    const std::string line = text + "\n";
    HANDLE file = ::CreateFileW(Utf16Of(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = ErrorText(::GetLastError());
        return false;
    }
    OVERLAPPED whole{};  // the lock covers every byte the file may ever have
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        error = ErrorText(::GetLastError());
        ::CloseHandle(file);
        return false;
    }
    LARGE_INTEGER before{};
    bool whole_line = false;
    if (!::GetFileSizeEx(file, &before)) {
        error = ErrorText(::GetLastError());
    } else {
        // Each write goes where the one before it ended.
        uint64_t end = static_cast<uint64_t>(before.QuadPart);
        DWORD writeError = 0;
        const AppendBytes put = [file, &end, &writeError](const char* data, std::size_t size) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(end);
            at.OffsetHigh = static_cast<DWORD>(end >> 32);
            DWORD written = 0;
            if (!::WriteFile(file, data, static_cast<DWORD>(size), &written, &at)) {
                writeError = ::GetLastError();
                end += written;
                return int64_t{-1};
            }
            end += written;
            return static_cast<int64_t>(written);
        };
        const int64_t written = lineWrite ? lineWrite(line, put) : put(line.data(), line.size());
        whole_line = written == static_cast<int64_t>(line.size());
        if (!whole_line) {
            error =
                writeError != 0 ? ErrorText(writeError) : "only part of the line could be written";
            // Under the lock nobody else has appended since: the old length
            // is where the line began.
            if (end > static_cast<uint64_t>(before.QuadPart) &&
                !(::SetFilePointerEx(file, before, nullptr, FILE_BEGIN) && ::SetEndOfFile(file)))
                error += "; the part written could not be removed";
        }
    }
    ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(file);
    return whole_line;
}

// As the trace file has always been opened here: the C library's append.
std::FILE* OpenLogForAppend(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) error = std::strerror(errno);
    return file;
}

}  // namespace isp::platform
