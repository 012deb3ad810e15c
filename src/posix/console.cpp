// The console on a POSIX terminal: the stop signals are counted by the
// process's stop handlers (stop_signals.cpp), echo is switched off while a
// run goes, and the terminal's settings are put back on every way out: a normal end, exit(),
// a fatal signal, and a stop of the job (Ctrl+Z) until it continues.
#include "platform/console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/standard_streams.h"
#include "platform/stop_signals.h"

namespace isp::cli {

namespace {

// Signal handlers can reach only process-wide values; these are the only
// ones the console has.  The terminal's settings before the console changed
// them, and whether they need putting back.
termios gSavedTerminal{};
volatile sig_atomic_t gTerminalChanged = 0;
volatile sig_atomic_t gQuiet = 0;
// The job has the terminal: a job in the background that changed it or read
// from it would be stopped by the terminal (SIGTTOU, SIGTTIN).
bool Foreground() {
    return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

void RestoreTerminal() {
    if (!gTerminalChanged) return;
    // Putting the settings back is allowed from the background too: with
    // SIGTTOU blocked the terminal does not stop the job for it.
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &before);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void ApplyQuiet() {
    if (!Foreground()) return;
    termios quiet = gSavedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0) gTerminalChanged = 1;
}

// A fatal signal: the terminal first, then the signal's own end.
void OnFatalSignal(int signal) {
    RestoreTerminal();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Ctrl+Z: the shell gets its terminal as it was; on continuing, quiet again.
void OnStopJob(int) {
    const int saved = errno;
    RestoreTerminal();
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);  // stops here
    // Runs on here once the job continues.
    struct sigaction again {};
    again.sa_handler = OnStopJob;
    sigemptyset(&again.sa_mask);
    ::sigaction(SIGTSTP, &again, nullptr);
    if (gQuiet) ApplyQuiet();
    errno = saved;
}

void Handle(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

class PosixConsole : public Console {
  public:
    PosixConsole() {
        interactive_ = platform::StandardInputIsTerminal();
        // A stop key also ends a read waiting for an answer.
        platform::InstallStopSignals();
        // The log on standard output is a convenience: a reader that goes
        // away (isp-cli 7 FULLAUTO | head) must not kill a run in the middle
        // of writing a device.
        platform::IgnoreClosedOutput();
        if (interactive_ && ::tcgetattr(STDIN_FILENO, &gSavedTerminal) == 0) {
            haveTerminal_ = true;
            for (int signal : {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
                Handle(signal, OnFatalSignal, SA_RESETHAND);
            Handle(SIGTSTP, OnStopJob, SA_RESTART);
            std::atexit(RestoreTerminal);
        }
    }

    ~PosixConsole() override {
        gQuiet = 0;
        RestoreTerminal();
        gTerminalChanged = 0;
    }

    // A job in the background cannot be answered at the terminal.
    bool Interactive() const override { return interactive_ && Foreground(); }

    void Say(const std::string& text) override { platform::WriteStandardError(text + "\n"); }

    Answer Ask(const std::string& prompt, std::string& line) override {
        line.clear();
        // After the end of input (Ctrl+D) nothing more is awaited.
        if (!Interactive() || ended_) return Answer::End;
        // The answer is typed and seen as usual; keys typed earlier are dropped.
        if (haveTerminal_) {
            RestoreTerminal();
            ::tcflush(STDIN_FILENO, TCIFLUSH);
        }
        platform::WriteStandardError(prompt);
        Answer answer = Answer::Line;
        for (;;) {
            char c = 0;
            const ssize_t n = ::read(STDIN_FILENO, &c, 1);
            if (n < 0 && errno == EINTR) {
                if (!platform::StopSignalPending()) continue;  // another signal (a resize)
                answer = Answer::Interrupted;
                break;
            }
            if (n <= 0) {
                answer = Answer::End;
                ended_ = true;
                break;
            }
            if (c == '\n') break;
            if (c != '\r') line += c;
        }
        // The prompt's line ends here whatever ended the answer.
        if (answer != Answer::Line) platform::WriteStandardError("\n");
        if (haveTerminal_ && gQuiet) ApplyQuiet();
        return answer;
    }

    int TakeStopSignals() override { return platform::TakeStopSignals(); }

    void WaitInput(int handle, int timeoutMs) override {
        pollfd p[2] = {{platform::StopHandle(), POLLIN, 0}, {handle, POLLIN, 0}};
        // poll skips a negative descriptor; a signal (EINTR) ends the wait too.
        // The pipe is emptied only when it woke the wait, so a wait costs no
        // extra call; a byte whose signal was counted already ends one later
        // wait early, which is harmless.
        if (::poll(p, 2, timeoutMs) > 0 && (p[0].revents & POLLIN)) platform::ClearStopHandle();
    }

    void SetQuiet(bool quiet) override {
        if (!haveTerminal_) return;
        gQuiet = quiet ? 1 : 0;
        if (quiet) {
            ApplyQuiet();
        } else {
            RestoreTerminal();
        }
    }

  private:
    bool interactive_ = false;
    bool haveTerminal_ = false;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<Console> OpenProcessConsole() {
    return std::make_unique<PosixConsole>();
}

}  // namespace isp::cli
