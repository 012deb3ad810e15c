/*
 * Runs an isp delivery as a child process against an emulated device and collects its output, exit
 * status and running time. Delivery builds the executable in the station's folder, and Start forks
 * it with its output on a pipe. The IspProcess then owns both pipe and child: Poll reads the one
 * and reaps the other, and AwaitOutput and Finish are loops round it. An fd_ of 0 or more marks a
 * run not yet closed; Close sets it to -1 and settles the outcome, after which Kill and the
 * destructor change nothing.
 */
#include "station.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "package/package_writer.h"

namespace isp::e2e {

namespace {

// StopAndDump reads this file by name, so the two names must stay the same.
std::vector<std::string> WithDump(std::vector<std::string> args) {
    args.insert(args.end(), {"--dump", "@/dump.bin"});
    return args;
}

}  // namespace

int IspOutcome::Count(const std::string& text) const {
    int n = 0;
    for (std::size_t at = output.find(text); at != std::string::npos;
         at = output.find(text, at + text.size()))
        ++n;
    return n;
}

Station::Station(std::vector<std::string> simArgs, const Bytes& preload)
    : sim(WithDump(std::move(simArgs)), preload) {
    if (!sim.Folder().empty()) ::symlink(sim.Link().c_str(), sim.Path(kStationPort).c_str());
}

std::vector<std::string> LateFirstAnswer(std::vector<std::string> simArgs, int delayMs) {
    // With the default 150 this adds "--fault delay=150@entry".
    simArgs.insert(simArgs.end(), {"--fault", "delay=" + std::to_string(delayMs) + "@entry"});
    return simArgs;
}

bool AwaitTrace(const Station& station, const std::string& name, const std::string& text,
                int limitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (station.sim.ReadFile(name).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ::usleep(10000);
    }
    return true;
}

std::string Station::Delivery(const std::vector<Bytes>& programs, const std::string& program) {
    // Shared by all stations and atomic, so deliveries made on several threads still get different
    // names.
    static std::atomic<int> count{0};
    const std::string path = sim.Path("delivery" + std::to_string(++count));
    Bytes base;
    {
        FILE* f = std::fopen((program.empty() ? ISP_PROGRAM : program.c_str()), "rb");
        if (!f) return std::string();
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) base.append(buffer, n);
        std::fclose(f);
    }
    // WriteFile is given the name inside the folder, so the folder and its slash are cut off:
    // "<folder>/delivery1" becomes "delivery1".
    if (!sim.WriteFile(path.substr(sim.Folder().size() + 1), base + BuildPackage(programs)))
        return std::string();
    ::chmod(path.c_str(), 0755);
    return path;
}

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

IspProcess::IspProcess(IspProcess&& other) noexcept {
    *this = std::move(other);
}

IspProcess& IspProcess::operator=(IspProcess&& other) noexcept {
    if (this != &other) {
        // A run this object still holds is ended first, or its child and pipe would be lost.
        Kill();
        pid_ = other.pid_;
        fd_ = other.fd_;
        start_ = other.start_;
        ended_ = other.ended_;
        status_ = other.status_;
        out_ = std::move(other.out_);
        // The source gives up child and pipe, so its destructor cannot kill the run that moved
        // here.
        other.pid_ = other.fd_ = -1;
    }
    return *this;
}

IspProcess::~IspProcess() {
    Kill();
}

bool IspProcess::Poll(int waitMs) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    ssize_t n = -1;  // nothing read
    char buffer[4096];
    if (::poll(&p, 1, waitMs) > 0) n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) out_.output.append(buffer, static_cast<std::size_t>(n));
    if (!ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    // A child that has ended may have left output in the pipe, so the run is closed only when a
    // pass reads nothing more.
    if (ended_ && n <= 0) {
        Close(status_, true);
        return false;
    }
    return true;
}

double IspProcess::Elapsed() const {
    return Now() - start_;
}

bool IspProcess::AwaitOutput(const std::string& text, int limitSeconds) {
    while (!out_.Has(text)) {
        // The text is looked for once more, because the last Poll may have brought it. The limit
        // counts from the start of the run, not from this call.
        if (!Poll(100) || Now() - start_ > limitSeconds) return out_.Has(text);
    }
    return true;
}

IspOutcome IspProcess::Finish(int limitSeconds) {
    while (Poll(100)) {
        if (!ended_ && Now() - start_ > limitSeconds) return Kill();
    }
    return out_;
}

IspOutcome IspProcess::Kill() {
    if (fd_ < 0) return out_;
    // A child already reaped by Poll is not signalled again, since its pid may belong to another
    // process by then.
    if (!ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        out_.killed = true;
    }
    // Passing false for a killed run leaves code at -1 and signal at 0, so this SIGKILL is not
    // taken for a crash.
    Close(status_, !out_.killed);
    return out_;
}

void IspProcess::Close(int status, bool ended) {
    ::close(fd_);
    fd_ = -1;
    out_.seconds = Now() - start_;
    // An exit with 6 gives exited, code 6 and signal 0; a crash by SIGSEGV gives code -1 and that
    // signal's number.
    out_.exited = ended && WIFEXITED(status);
    out_.code = out_.exited ? WEXITSTATUS(status) : -1;
    out_.signal = ended && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

IspOutcome Station::Run(const std::string& delivery, const std::vector<std::string>& args,
                        int limitSeconds, bool closedOutput) {
    return Start(delivery, args, closedOutput).Finish(limitSeconds);
}

IspProcess Station::Start(const std::string& delivery, const std::vector<std::string>& args,
                          bool closedOutput) {
    IspProcess run;
    int fds[2];
    // The run returned here has no pipe, so Finish gives the default outcome with code -1 at once.
    if (::pipe(fds) != 0) return run;
    // Everything the child needs is made before the fork: other threads of
    // the test may hold the allocator's lock at that moment.
    std::vector<std::string> argv{delivery};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    // These pointers lead into argv's strings, so argv must not change from here on.
    for (auto& a : argv) raw.push_back(&a[0]);
    raw.push_back(nullptr);
    const std::string portDir = "ISP_PORT_DIR=" + sim.Folder();
    std::vector<char*> env;
    // The test's own environment is passed on, ISP_REPORT included, except for the three variables
    // set below, which would otherwise appear twice.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("ISP_PORT_DIR=", 0) != 0 &&
            entry.rfind("ASAN_OPTIONS=", 0) != 0)
            env.push_back(*e);
    }
    static char platform[] = "QT_QPA_PLATFORM=offscreen";
    static char asan[] = "ASAN_OPTIONS=detect_leaks=0";
    env.push_back(platform);
    env.push_back(asan);
    env.push_back(const_cast<char*>(portDir.c_str()));
    env.push_back(nullptr);

    run.start_ = Now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        // With its read end closed, this pipe makes writes to standard output fail, while standard
        // error still reaches the test.
        int unread[2];
        if (closedOutput && ::pipe(unread) == 0) {
            ::close(unread[0]);
            ::dup2(unread[1], 1);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execve(raw[0], raw.data(), env.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    run.pid_ = pid;
    run.fd_ = fds[0];
    return run;
}

bool Station::PortFree() const {
    const int fd = ::open(sim.Path(kStationPort).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    int exclusive = 0;
    // A privileged process can open a terminal despite its exclusive mode, so the mode is asked
    // for as well. Closing fd gives the lock back.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                      ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive == 0;
    ::close(fd);
    return free;
}

Bytes Station::StopAndDump() {
    sim.Stop();
    return sim.ReadFile("dump.bin");
}

}  // namespace isp::e2e
