#include "station.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "package/package_writer.h"

namespace isp::e2e {

namespace {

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

std::string Station::Delivery(const std::vector<Bytes>& programs, const std::string& program) {
    static int count = 0;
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
    if (!sim.WriteFile(path.substr(sim.Folder().size() + 1), base + BuildPackage(programs)))
        return std::string();
    ::chmod(path.c_str(), 0755);
    return path;
}

IspOutcome Station::Run(const std::string& delivery, const std::vector<std::string>& args,
                        int limitSeconds, bool closedOutput) {
    IspOutcome out;
    int fds[2];
    if (::pipe(fds) != 0) return out;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        int unread[2];
        if (closedOutput && ::pipe(unread) == 0) {
            ::close(unread[0]);
            ::dup2(unread[1], 1);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::close(fds[0]);
        ::close(fds[1]);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("ISP_PORT_DIR", sim.Folder().c_str(), 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::vector<std::string> argv{delivery};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(&a[0]);
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    const auto deadline = start + std::chrono::seconds(limitSeconds);
    int status = 0;
    bool ended = false;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        ssize_t n = -1;  // nothing read
        char buffer[4096];
        if (::poll(&p, 1, 100) > 0) n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) out.output.append(buffer, static_cast<std::size_t>(n));
        if (!ended && ::waitpid(pid, &status, WNOHANG) == pid) ended = true;
        if (ended && n <= 0) break;
        if (!ended && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
    }
    ::close(fds[0]);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.exited = ended && WIFEXITED(status);
    out.code = out.exited ? WEXITSTATUS(status) : -1;
    return out;
}

Bytes Station::StopAndDump() {
    sim.Stop();
    return sim.ReadFile("dump.bin");
}

}  // namespace isp::e2e
