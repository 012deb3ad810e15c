/*
 * Runs the simulator as a child process in a temporary folder of its own. The constructor blocks
 * until the first output line or the end of the output, and a failed step leaves Ready() false.
 * Files the child writes on SIGTERM can be read after Stop() and before the destructor removes the
 * folder.
 */
#include "sim_process.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace isp::test {

SimProcess::SimProcess(std::vector<std::string> args, const Bytes& preload) {
    char dir[] = "/tmp/isp-sim-process.XXXXXX";
    if (!mkdtemp(dir)) return;
    folder_ = dir;
    if (!preload.empty()) {
        if (!WriteFile("preload.bin", preload)) return;
        args.insert(args.end(), {"--memory", "@/preload.bin"});
    }
    args.insert(args.begin(), {ISP_SIM_PROGRAM, "--link", Path(kPortName)});
    // Done after the preload arguments are added, so they are expanded too: "@/preload.bin"
    // becomes the folder plus "/preload.bin".
    for (std::string& a : args)
        if (a.rfind("@/", 0) == 0) a = folder_ + a.substr(1);

    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached when execv failed; _exit skips the destructors and exit handlers copied from the
        // parent.
        _exit(127);
    }
    // With this write end still open here, fgets would never see the end of output from a child
    // that died early.
    close(out[1]);
    stdout_ = fdopen(out[0], "r");
    char line[512] = {};
    if (stdout_ && std::fgets(line, sizeof line, stdout_))
        ready_ = std::string(line) == "ready " + Path(kPortName) + "\n";
}

SimProcess::~SimProcess() {
    Stop();
    if (stdout_) std::fclose(stdout_);
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

bool SimProcess::Stop() {
    // A pid of -1 passed to kill would signal every process the user may signal, so a failed fork
    // or a second Stop ends here.
    if (pid_ <= 0) return false;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void SimProcess::Signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
}

Bytes SimProcess::ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SimProcess::WriteFile(const std::string& name, const Bytes& data) const {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

}  // namespace isp::test
