// The console on Windows: Ctrl+C, Ctrl+Break and the requests to end (the
// console window closed, the user logging off, the system shutting down) are
// counted by the process's stop handler (stop_signals.cpp); echo is switched off
// while a run goes and the console's modes are put back on every way out the
// process itself sees.  Text goes out as UTF-8: the console's output code
// page is set to it and back.
#include "platform/console.h"

#include <windows.h>

#include <cstdlib>

#include "platform/standard_streams.h"
#include "platform/stop_signals.h"
#include "win32/handle_int.h"
#include "win32/text_utf16.h"

namespace isp::cli {

namespace {

// The stop event of the process's stop handlers (stop_signals.cpp).
HANDLE StopEvent() {
    const int handle = platform::StopHandle();
    return handle < 0 ? nullptr : platform::HandleOf(handle);
}

DWORD gSavedInputMode = 0;
bool gInputModeChanged = false;
UINT gSavedOutputCodePage = 0;

void RestoreConsole() {
    if (gInputModeChanged) ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), gSavedInputMode);
    if (gSavedOutputCodePage != 0) ::SetConsoleOutputCP(gSavedOutputCodePage);
}

class Win32Console : public Console {
  public:
    Win32Console() {
        platform::InstallStopSignals();
        input_ = ::GetStdHandle(STD_INPUT_HANDLE);
        interactive_ = platform::StandardInputIsTerminal();
        // The log on standard output is UTF-8 like every text of the tool.
        const UINT codePage = ::GetConsoleOutputCP();
        if (codePage != 0 && codePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
            gSavedOutputCodePage = codePage;
        if (interactive_ && ::GetConsoleMode(input_, &gSavedInputMode)) {
            haveConsole_ = true;
            std::atexit(RestoreConsole);
        } else if (gSavedOutputCodePage != 0) {
            std::atexit(RestoreConsole);
        }
    }

    ~Win32Console() override {
        quiet_ = false;
        RestoreConsole();
        gInputModeChanged = false;
    }

    bool Interactive() const override { return interactive_; }

    void Say(const std::string& text) override { platform::WriteStandardError(text + "\n"); }

    Answer Ask(const std::string& prompt, std::string& line) override {
        line.clear();
        if (!interactive_ || ended_) return Answer::End;
        // The answer is typed and seen as usual; keys typed earlier are dropped.
        if (haveConsole_) {
            SetInputMode(gSavedInputMode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                         ENABLE_PROCESSED_INPUT);
            ::FlushConsoleInputBuffer(input_);
        }
        platform::WriteStandardError(prompt);
        platform::ClearStopHandle();
        Answer answer = ReadAnswer(line);
        if (answer != Answer::Line) platform::WriteStandardError("\n");
        if (haveConsole_) SetInputMode(quiet_ ? QuietMode() : gSavedInputMode);
        return answer;
    }

    int TakeStopSignals() override { return platform::TakeStopSignals(); }
    int TakeEndRequests() override { return platform::TakeEndRequests(); }

    // The stop event is reset only when it woke the wait, so a wait costs no
    // extra call; an event whose stop was counted already ends one later
    // wait early, which is harmless.
    void WaitInput(int handle, int timeoutMs) override {
        HANDLE waits[2] = {StopEvent(), platform::HandleOf(handle)};
        const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
        if (::WaitForMultipleObjects(handle >= 0 ? 2 : 1, waits, FALSE, timeout) == WAIT_OBJECT_0)
            platform::ClearStopHandle();
    }

    void SetQuiet(bool quiet) override {
        if (!haveConsole_) return;
        quiet_ = quiet;
        SetInputMode(quiet ? QuietMode() : gSavedInputMode);
    }

  private:
    static DWORD QuietMode() { return gSavedInputMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT); }

    void SetInputMode(DWORD mode) {
        if (::SetConsoleMode(input_, mode)) gInputModeChanged = true;
    }

    // One line from the console, waiting for it or for a stop key.
    Answer ReadAnswer(std::string& line) {
        std::wstring wide;
        for (;;) {
            HANDLE waits[2] = {input_, StopEvent()};
            const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (woke == WAIT_OBJECT_0 + 1 || platform::StopSignalPending())
                return Answer::Interrupted;
            if (woke != WAIT_OBJECT_0) return End();
            // Line input: ReadConsoleW returns once Enter was pressed.
            wchar_t buffer[256];
            DWORD n = 0;
            if (!::ReadConsoleW(input_, buffer, 256, &n, nullptr)) return End();
            if (platform::StopSignalPending()) return Answer::Interrupted;  // Ctrl+C ends a read
            if (n == 0) return End();
            for (DWORD i = 0; i < n; ++i) {
                if (buffer[i] == L'\n') {
                    line = platform::Utf8Of(wide);
                    return Answer::Line;
                }
                if (buffer[i] == 26 && wide.empty()) return End();  // Ctrl+Z: end of input
                if (buffer[i] != L'\r') wide += buffer[i];
            }
        }
    }

    Answer End() {
        ended_ = true;
        return Answer::End;
    }

    HANDLE input_ = nullptr;
    bool interactive_ = false;
    bool haveConsole_ = false;
    bool ended_ = false;
    bool quiet_ = false;
};

}  // namespace

std::unique_ptr<Console> OpenProcessConsole() {
    return std::make_unique<Win32Console>();
}

}  // namespace isp::cli
