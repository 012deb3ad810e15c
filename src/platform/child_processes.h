// Child processes of this program whose standard output and standard error
// come back through one pipe each: what a station runs, one child per port.
// A child never outlives this process (POSIX: it is killed when its parent
// dies; Windows: a job object that kills its processes when closed).  Waiting
// sleeps on the pipes and the stop handle (stop_signals.h), never polls.
// POSIX: posix/child_processes.cpp; Windows: win32/child_processes.cpp.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace isp::platform {

// What one wait brought from one child.
struct ChildNews {
    int child = -1;      // the number Start gave
    std::string output;  // bytes it wrote since the last wait (may end mid-line)
    std::string events;  // bytes of its event stream since the last wait
    bool ended = false;  // it has ended and all its output has been read
    int exitCode = -1;   // its exit code once ended; -1 when a signal ended it
};

class ChildProcesses {
  public:
    virtual ~ChildProcesses() = default;

    // Starts program with arguments (the program's own path first) and the
    // settings added to this process's environment; standard input reads
    // nothing.  eventsSetting (when not empty) is set to a path that leads
    // back to this process: what the child writes there comes as events
    // (POSIX: a pipe the child has as /dev/fd/3; Windows: a named pipe of
    // this process, \\.\pipe\isp-events-PID-N, that only this user and
    // this machine can open).  A child that never opens it ends all the same.
    // Returns the child's number, or -1 with the reason in failure.
    virtual int Start(const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& settings,
                      const std::string& eventsSetting, std::string& failure) = 0;
    // Sleeps until a child writes or ends, a stop signal comes, or timeoutMs
    // pass (-1: no bound).  Returns what came; empty after a stop or the time.
    virtual std::vector<ChildNews> Wait(int timeoutMs) = 0;
    // Children started and not yet reported ended.
    virtual int Running() const = 0;
    // Passes a stop key on to every running child, as if it came from its
    // terminal (POSIX: SIGINT, each child being in a process group of its
    // own).  Nothing on Windows: the children share the station's console,
    // which gives its stop events to each of them itself.
    virtual void InterruptAll() = 0;
    // Ends every running child at once.
    virtual void KillAll() = 0;
};

std::unique_ptr<ChildProcesses> OpenChildProcesses();

}  // namespace isp::platform
