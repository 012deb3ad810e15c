/*
 * Runs a program on a pseudo-terminal and gathers what it writes, its standard output apart on a
 * pipe. The constructor forks the program, and from then on Poll alone reads both streams, notes
 * the end and learns the job's process group. The waiting methods loop over Poll until a condition
 * or a deadline, so the output strings grow only while one of them, Type or Finish is running.
 * Once ended_ is set the leader has been reaped or never started, and no signal goes to its pid
 * any more. A small class beside it keeps a temporary folder of links.
 */
#include "terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

extern char** environ;

namespace isp::cli::test {

namespace {

// Seconds on the steady clock, so a change of the system time moves no deadline.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

PortFolder::PortFolder() {
    char pattern[] = "/tmp/isp-cli-ports-XXXXXX";
    if (::mkdtemp(pattern)) path = pattern;
}

// The links go first, since rmdir removes only an empty folder.
PortFolder::~PortFolder() {
    for (const std::string& name : names_) ::unlink((path + "/" + name).c_str());
    ::rmdir(path.c_str());
}

void PortFolder::Link(const std::string& name, const std::string& target) {
    // Only a link that was made is remembered; a name already taken keeps its first target.
    if (::symlink(target.c_str(), (path + "/" + name).c_str()) == 0) names_.push_back(name);
}

TerminalSession::TerminalSession(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& portDir, Start start)
    : asJob_(start == Start::AsJob) {
    // Close-on-exec keeps the master out of the program started; O_NOCTTY keeps the test from
    // taking the terminal as its own.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    int logPipe[2];
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::pipe2(logPipe, O_CLOEXEC) != 0) {
        ended_ = true;
        return;
    }
    const std::string slave = ::ptsname(master_);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    ::ioctl(master_, TIOCSWINSZ, &size);

    // Everything the child needs is made before the fork.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> rawArgs;
    // These pointers lead into argv's strings, so argv must not change until the exec.
    for (auto& a : argv) rawArgs.push_back(&a[0]);
    rawArgs.push_back(nullptr);
    const std::string portEntry = "ISP_PORT_DIR=" + portDir;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ISP_PORT_DIR=", 0) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(portEntry.c_str()));
    env.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
        // A session of its own with the pseudo-terminal as its controlling
        // terminal, so Ctrl+C there reaches it as it would at a real one.
        ::setsid();
        const int tty = ::open(slave.c_str(), O_RDWR);
        if (tty < 0) ::_exit(126);
        ::ioctl(tty, TIOCSCTTY, 0);
        // The copies made by dup2 lose close-on-exec, so descriptors 0 to 2 survive the exec while
        // the pipe's own two ends close.
        const auto exec = [&] {
            const int input =
                start == Start::WithoutTerminalInput ? ::open("/dev/null", O_RDONLY) : tty;
            ::dup2(input, 0);
            ::dup2(logPipe[1], 1);
            ::dup2(tty, 2);
            ::execve(rawArgs[0], rawArgs.data(), env.data());
            ::_exit(127);
        };
        if (start != Start::AsJob) exec();
        const pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);
            exec();
        }
        ::setpgid(job, job);
        // The leader is in the foreground now: it hands the terminal over.
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(tty, job);
        // Without WUNTRACED a stopped job does not end this wait, so the leader stays through
        // Ctrl+Z. An interrupted wait is repeated.
        int status = 0;
        while (::waitpid(job, &status, 0) < 0) {
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
    }
    ::close(logPipe[1]);
    logFd_ = logPipe[0];
    if (pid_ < 0) ended_ = true;
}

TerminalSession::~TerminalSession() {
    // The job has a process group of its own and would outlive its leader, so it is killed
    // separately.
    if (!ended_ && job_ > 0) ::kill(job_, SIGKILL);
    if (!ended_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (logFd_ >= 0) ::close(logFd_);
}

// Takes at most 4096 bytes from each stream per call, so long output needs several calls.
void TerminalSession::Poll(int waitMs) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {logFd_, POLLIN, 0}};
    if (::poll(fds, 2, waitMs) > 0) {
        char buffer[4096];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) terminal.append(buffer, static_cast<std::size_t>(n));
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t n = ::read(logFd_, buffer, sizeof buffer);
            if (n > 0) log.append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (!ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    // The leader's group has the leader's pid as its number; another group in the foreground means
    // the terminal was handed to the job.
    if (asJob_ && !ended_ && job_ <= 0) {
        const pid_t group = ::tcgetpgrp(master_);
        if (group > 0 && group != pid_) job_ = group;
    }
}

bool TerminalSession::Await(const std::string& where, std::size_t from,
                            const std::function<bool(std::string_view)>& found, int limitSeconds) {
    // A reference, so each look sees what Poll has added since. The offset is cut to the length
    // because substr throws beyond it.
    const std::string& stream = where == "log" ? log : terminal;
    auto seen = [&] {
        return found(std::string_view(stream).substr(std::min(from, stream.size())));
    };
    const double deadline = Now() + limitSeconds;
    while (!seen()) {
        if (Now() > deadline) return false;
        // Poll reads before it checks for the end, so output written in between may still be
        // waiting. The round that notes the end therefore goes on to another.
        const bool endedBefore = ended_;
        Poll(20);
        // Once it has ended, only what it wrote before can still come.
        if (endedBefore && ended_) {
            Poll(0);
            return seen();
        }
    }
    return true;
}

namespace {

std::function<bool(std::string_view)> Holds(const std::string& text) {
    return [text](std::string_view output) { return output.find(text) != std::string_view::npos; };
}

}  // namespace

bool TerminalSession::AwaitTerminal(const std::string& text, int limitSeconds) {
    return Await("terminal", 0, Holds(text), limitSeconds);
}

bool TerminalSession::AwaitAfterTyping(const std::string& text, int limitSeconds) {
    return Await("terminal", typedAt_, Holds(text), limitSeconds);
}

bool TerminalSession::AwaitTerminalWhere(std::size_t from,
                                         const std::function<bool(std::string_view)>& found,
                                         int limitSeconds) {
    return Await("terminal", from, found, limitSeconds);
}

bool TerminalSession::AwaitLog(const std::string& text, int limitSeconds) {
    return Await("log", 0, Holds(text), limitSeconds);
}

// Unlike Await, this does not give up when the program ends: the condition may concern something
// else.
bool TerminalSession::Until(const std::function<bool()>& done, int limitSeconds) {
    const double deadline = Now() + limitSeconds;
    while (!done()) {
        if (Now() > deadline) return false;
        Poll(20);
    }
    return true;
}

void TerminalSession::Type(const std::string& keys) {
    // Output already waiting is taken in first, so that typedAt_ lies behind a prompt shown before
    // these keys.
    Poll(0);
    typedAt_ = terminal.size();
    if (master_ >= 0 && ::write(master_, keys.data(), keys.size()) < 0) return;
}

void TerminalSession::Signal(int signal) const {
    if (!ended_ && pid_ > 0) ::kill(pid_, signal);
}

int TerminalSession::Finish(int limitSeconds) {
    const double deadline = Now() + limitSeconds;
    while (!ended_ && Now() <= deadline) Poll(20);
    if (!ended_ && pid_ > 0) {
        if (job_ > 0) ::kill(job_, SIGKILL);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        ended_ = true;
        return -1;
    }
    // The rest of what it wrote.
    for (int i = 0; i < 5; ++i) Poll(10);
    // An exit with 6 gives 6, a death by signal -1. For a job the leader reports such a death as
    // 125.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool TerminalSession::EchoOn() const {
    // The master shows the settings the program made on its side; if they cannot be read, echo
    // counts as off.
    termios settings{};
    return ::tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

}  // namespace isp::cli::test
