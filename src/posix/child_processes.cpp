// Child processes on POSIX: fork and exec with one pipe for standard output
// and standard error, each child in a process group of its own so that the
// terminal's Ctrl+C reaches only this process, which passes it on.  On Linux
// a child is killed when this process dies, however it dies (SIGKILL too).
#include "platform/child_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstring>

#include "platform/stop_signals.h"

extern char** environ;

namespace isp::platform {

namespace {

struct Child {
    pid_t pid = -1;
    int output = -1;  // the read end of its output's pipe; -1 once it ended
    int events = -1;  // the read end of its events' pipe; -1 once it ended or none
    bool HasPipes() const { return output >= 0 || events >= 0; }
};

// The descriptor a child writes its events to, named by /dev/fd/3.
constexpr int kEventsDescriptor = 3;

// Everything the child needs is made before the fork, so the child only
// calls what is safe between fork and exec.
void RunChild(int writeEnd, int eventsEnd, pid_t parent, char* const* argv, char* const* envp) {
    ::setpgid(0, 0);
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the parent died before the line above
#else
    (void)parent;
#endif
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing >= 0) ::dup2(nothing, 0);
    ::dup2(writeEnd, 1);
    ::dup2(writeEnd, 2);
    // The pipes' other descriptors are closed by exec (O_CLOEXEC); a dup2
    // onto itself keeps that flag, so it is cleared then.
    if (eventsEnd == kEventsDescriptor) {
        ::fcntl(eventsEnd, F_SETFD, 0);
    } else if (eventsEnd >= 0) {
        ::dup2(eventsEnd, kEventsDescriptor);
    }
    // The station's own dispositions are not the child's.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

class PosixChildProcesses final : public ChildProcesses {
  public:
    ~PosixChildProcesses() override { KillAll(); }

    int Start(const std::vector<std::string>& arguments,
              const std::vector<std::pair<std::string, std::string>>& settings,
              const std::string& eventsSetting, std::string& failure) override {
        if (arguments.empty()) {
            failure = "no program";
            return -1;
        }
        std::vector<std::string> args = arguments;
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::vector<std::pair<std::string, std::string>> all = settings;
        if (!eventsSetting.empty())
            all.emplace_back(eventsSetting, "/dev/fd/" + std::to_string(kEventsDescriptor));
        std::vector<std::string> added;
        for (const auto& [name, value] : all) added.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e) {
            bool replaced = false;
            for (const auto& [name, value] : all)
                if (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=')
                    replaced = true;
            if (!replaced) envp.push_back(*e);
        }
        for (std::string& a : added) envp.push_back(&a[0]);
        envp.push_back(nullptr);

        int ends[2];
        int events[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0 ||
            (!eventsSetting.empty() && ::pipe2(events, O_CLOEXEC) != 0)) {
            failure = std::strerror(errno);
            return -1;
        }
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) RunChild(ends[1], events[1], parent, argv.data(), envp.data());
        ::close(ends[1]);
        if (events[1] >= 0) ::close(events[1]);
        if (pid < 0) {
            failure = std::strerror(errno);
            ::close(ends[0]);
            if (events[0] >= 0) ::close(events[0]);
            return -1;
        }
        children_.push_back({pid, ends[0], events[0]});
        return static_cast<int>(children_.size()) - 1;
    }

    std::vector<ChildNews> Wait(int timeoutMs) override {
        std::vector<pollfd> watched;
        std::vector<std::pair<int, int*>> sources;  // child, its descriptor
        for (std::size_t i = 0; i < children_.size(); ++i) {
            for (int* fd : {&children_[i].output, &children_[i].events}) {
                if (*fd < 0) continue;
                watched.push_back({*fd, POLLIN, 0});
                sources.emplace_back(static_cast<int>(i), fd);
            }
        }
        const int stop = StopHandle();
        if (stop >= 0) watched.push_back({stop, POLLIN, 0});
        std::vector<ChildNews> news;
        if (StopSignalPending()) return news;
        if (::poll(watched.data(), watched.size(), timeoutMs) <= 0) return news;
        for (std::size_t w = 0; w < sources.size(); ++w) {
            if (!(watched[w].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const auto [number, fd] = sources[w];
            Child& child = children_[number];
            ChildNews item;
            item.child = number;
            char buffer[65536];
            const ssize_t n = ::read(*fd, buffer, sizeof buffer);
            if (n > 0) {
                (fd == &child.output ? item.output : item.events)
                    .assign(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(*fd);
                *fd = -1;
                // Both pipes ended: it has closed them by ending.
                if (!child.HasPipes()) {
                    int status = 0;
                    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
                    }
                    item.ended = true;
                    item.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                }
            }
            news.push_back(std::move(item));
        }
        return news;
    }

    int Running() const override {
        int count = 0;
        for (const Child& child : children_) count += child.HasPipes() ? 1 : 0;
        return count;
    }

    void InterruptAll() override {
        for (const Child& child : children_)
            if (child.HasPipes()) ::kill(child.pid, SIGINT);
    }

    void KillAll() override {
        for (Child& child : children_) {
            if (!child.HasPipes()) continue;
            ::kill(child.pid, SIGKILL);
            for (int* fd : {&child.output, &child.events}) {
                if (*fd >= 0) ::close(*fd);
                *fd = -1;
            }
            int status = 0;
            while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

  private:
    std::vector<Child> children_;
};

}  // namespace

std::unique_ptr<ChildProcesses> OpenChildProcesses() {
    return std::make_unique<PosixChildProcesses>();
}

}  // namespace isp::platform
