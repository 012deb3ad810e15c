// isp-pack's whole-file reads and all-or-nothing writes on Windows.
#include "platform/whole_file.h"

#include <windows.h>

#include <atomic>

#include "platform/file_access.h"
#include "win32/text_utf16.h"

namespace isp::platform {

bool ReadWholeFile(const std::string& path, Bytes& data, std::string& error) {
    data.clear();
    const DWORD attributes = ::GetFileAttributesW(Utf16Of(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = ErrorText(::GetLastError());
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = "Is a directory";
        return false;
    }
    const FileReader file(path);
    if (!file.IsOpen()) {
        error = "not a regular file";
        return false;
    }
    data.resize(static_cast<std::size_t>(file.Size()));
    if (!file.ReadAt(0, reinterpret_cast<uint8_t*>(&data[0]), data.size())) {
        error = ErrorText(::GetLastError());
        data.clear();
        return false;
    }
    return true;
}

// The bytes go to a new file beside path, reach the disk, and then take its
// place in one step (MoveFileExW replaces it), so path holds either its old
// contents or all of data.  Windows has no permission bits to carry over.
bool WriteFileAtomically(const std::string& path, const Bytes& data, FileModeBits,
                         std::string& error) {
    static std::atomic<unsigned> counter{0};
    const std::wstring target = Utf16Of(path);
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = target + L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
               std::to_wstring(counter++);
        file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = ErrorText(::GetLastError());
        return false;
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < data.size()) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
        ok = ::WriteFile(file, data.data() + done, want, &put, nullptr) && put > 0;
        done += put;
    }
    ok = ok && ::FlushFileBuffers(file);
    if (!ok) error = ErrorText(::GetLastError());
    ::CloseHandle(file);
    if (ok && !::MoveFileExW(temp.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = ErrorText(::GetLastError());
        ok = false;
    }
    if (!ok) ::DeleteFileW(temp.c_str());
    return ok;
}

FileModeBits FileMode(const std::string&, FileModeBits fallback) {
    return fallback;
}

}  // namespace isp::platform
