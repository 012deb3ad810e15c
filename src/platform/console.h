// The terminal of the console front end, as narrow as its platforms allow:
// whether someone can answer, a line of text to the terminal, one answer
// read from it, the stop keys (Ctrl+C and the requests to end) counted, and
// the terminal kept quiet while a run goes.  Implemented in src/posix/console.cpp and
// src/win32/console.cpp.
#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"

namespace isp::cli {

class Console {
  public:
    enum class Answer {
        Line,         // a line was read (its end of line removed)
        End,          // end of input: nothing more will come
        Interrupted,  // a stop key came while waiting for the answer
    };

    virtual ~Console() = default;

    // A person can answer: standard input is a terminal.
    virtual bool Interactive() const = 0;
    // Writes text to the terminal (standard error), never to the log.
    virtual void Say(const std::string& text) = 0;
    // Writes the prompt and reads one answer.  Keys typed before the prompt
    // was shown do not answer it.  Once the input has ended, every later
    // question ends at once too.
    virtual Answer Ask(const std::string& prompt, std::string& line) = 0;
    // Stop keys (Ctrl+C) and requests to end (SIGTERM, SIGHUP) since the
    // last call.
    virtual int TakeStopSignals() = 0;
    // Of those, the system ending the process (Windows: the console window
    // closed, log-off, shut-down) since the last call.
    virtual int TakeEndRequests() { return 0; }
    // Waits until handle (when >= 0) has input, a stop key comes, or
    // timeoutMs pass.  A stop key that came since the last TakeStopSignals
    // ends the wait at once, so none is slept through.
    virtual void WaitInput(int handle, int timeoutMs) { platform::WaitReadable(handle, timeoutMs); }
    // While quiet, keys typed at the terminal are not shown, so they cannot
    // break into the log or the progress line; the terminal is as it was
    // again when the console is destroyed, however the program ends.
    virtual void SetQuiet(bool quiet) = 0;
};

// The console of this process on its standard streams; installs the stop
// signal handlers.  One per process.
std::unique_ptr<Console> OpenProcessConsole();

}  // namespace isp::cli
