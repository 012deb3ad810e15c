// The console on Windows: Ctrl+C, Ctrl+Break and the requests to end (the
// console window closed, the user logging off, the system shutting down) are
// counted by a control handler that does nothing else; echo is switched off
// while a run goes and the console's modes are put back on every way out the
// process itself sees.  Text goes out as UTF-8: the console's output code
// page is set to it and back.
#include "platform/console.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/standard_streams.h"
#include "win32/handle_int.h"
#include "win32/text_utf16.h"

namespace isp::cli {

namespace {

// The control handler runs on a thread of its own that Windows starts; it
// can reach only process-wide values, and these are the only ones.
std::atomic<int> gStopSignals{0};
// Set on every stop, so a wait for an answer ends at once.
HANDLE gStopEvent = nullptr;

BOOL WINAPI OnControl(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            gStopSignals.fetch_add(1);
            if (gStopEvent) ::SetEvent(gStopEvent);
            return TRUE;  // handled: the process goes on and stops at its next wait
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // Windows ends the process when the handler returns; the run is
            // asked to stop, and the few seconds Windows grants let it.
            gStopSignals.fetch_add(1);
            if (gStopEvent) ::SetEvent(gStopEvent);
            ::Sleep(5000);
            return TRUE;
        default:
            return FALSE;
    }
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
        gStopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ::SetConsoleCtrlHandler(OnControl, TRUE);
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
        ::ResetEvent(gStopEvent);
        Answer answer = ReadAnswer(line);
        if (answer != Answer::Line) platform::WriteStandardError("\n");
        if (haveConsole_) SetInputMode(quiet_ ? QuietMode() : gSavedInputMode);
        return answer;
    }

    int TakeStopSignals() override { return gStopSignals.exchange(0); }

    // The stop event is reset only when it woke the wait, so a wait costs no
    // extra call; an event whose stop was counted already ends one later
    // wait early, which is harmless.
    void WaitInput(int handle, int timeoutMs) override {
        HANDLE waits[2] = {gStopEvent, platform::HandleOf(handle)};
        const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
        if (::WaitForMultipleObjects(handle >= 0 ? 2 : 1, waits, FALSE, timeout) == WAIT_OBJECT_0)
            ::ResetEvent(gStopEvent);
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
            HANDLE waits[2] = {input_, gStopEvent};
            const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (woke == WAIT_OBJECT_0 + 1 || gStopSignals.load() != 0) return Answer::Interrupted;
            if (woke != WAIT_OBJECT_0) return End();
            // Line input: ReadConsoleW returns once Enter was pressed.
            wchar_t buffer[256];
            DWORD n = 0;
            if (!::ReadConsoleW(input_, buffer, 256, &n, nullptr)) return End();
            if (gStopSignals.load() != 0) return Answer::Interrupted;  // Ctrl+C ends a read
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
