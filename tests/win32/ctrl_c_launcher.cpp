// A test helper that presses Ctrl+C on a console for a program: it makes a
// console of its own (or keeps the one it has), starts the program on it
// (same console, same process group, so the program's own children share
// it too), waits until a trigger file exists, generates the console's
// Ctrl+C event for every process on it and waits a bounded while for the
// program to end.  Its own output goes where this helper's went.
//
//   ctrl_c_launcher.exe [--new-console] TRIGGER BOUND_S PROGRAM ARGS...
//
// It writes "ctrl-c: sent" or "ctrl-c: not sent, error N" on standard error
// and ends with the program's exit code, 124 when the program was still
// running at the bound (it is then ended), 125 when it could not start.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// This helper's own Ctrl+C is counted and otherwise ignored.  A handler, not
// SetConsoleCtrlHandler(nullptr, TRUE): that flag would pass on to the
// program and make it ignore the key too.
volatile LONG gOwnKeys = 0;
BOOL WINAPI OwnKey(DWORD) {
    ::InterlockedIncrement(&gOwnKeys);
    return TRUE;
}

std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

HANDLE Inheritable(HANDLE handle) {
    HANDLE copy = nullptr;
    if (!handle || handle == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int first = 1;
    const bool newConsole = argc > 1 && std::wcscmp(argv[1], L"--new-console") == 0;
    if (newConsole) ++first;
    if (argc - first < 3) {
        std::fprintf(stderr,
                     "usage: ctrl_c_launcher [--new-console] TRIGGER BOUND_S PROGRAM ARGS...\n");
        return 125;
    }
    const std::wstring trigger = argv[first];
    const DWORD boundMs = static_cast<DWORD>(std::wcstoul(argv[first + 1], nullptr, 10)) * 1000;
    std::wstring commandLine;
    for (int i = first + 2; i < argc; ++i)
        commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(argv[i]);

    // The output goes where this helper's went, whatever the console.
    const HANDLE out = Inheritable(::GetStdHandle(STD_OUTPUT_HANDLE));
    const HANDLE err = Inheritable(::GetStdHandle(STD_ERROR_HANDLE));
    if (newConsole) {
        ::FreeConsole();
        if (!::AllocConsole())
            std::fprintf(stderr, "ctrl-c: no console of its own, error %lu\n", ::GetLastError());
    }
    ::SetConsoleCtrlHandler(OwnKey, TRUE);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(argv[first + 2], &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                          nullptr, &startup, &info)) {
        std::fprintf(stderr, "ctrl-c: the program did not start, error %lu\n", ::GetLastError());
        return 125;
    }
    ::CloseHandle(info.hThread);

    // A test helper may poll: the trigger comes from the script that reads
    // the program's output.
    while (::GetFileAttributesW(trigger.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (::WaitForSingleObject(info.hProcess, 100) == WAIT_OBJECT_0) {
            std::fprintf(stderr, "ctrl-c: the program ended before the trigger\n");
            break;
        }
    }
    if (::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        std::fprintf(stderr, "ctrl-c: sent\n");
    else
        std::fprintf(stderr, "ctrl-c: not sent, error %lu\n", ::GetLastError());
    std::fflush(stderr);

    if (::WaitForSingleObject(info.hProcess, boundMs) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "ctrl-c: the program still runs after %lu s; ended\n", boundMs / 1000);
        ::TerminateProcess(info.hProcess, 124);
        ::WaitForSingleObject(info.hProcess, 10000);
        return 124;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(info.hProcess, &code);
    std::fprintf(stderr, "ctrl-c: the program ended with %lu (own keys %ld)\n", code, gOwnKeys);
    return static_cast<int>(code);
}
