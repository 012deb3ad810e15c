// Starts the real isp program, carrying a package built here, with the
// command lines that need no device, and checks what it starts, what it
// writes to standard output and its exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "test_package.h"

namespace isp {
namespace {

struct Outcome {
    bool exited = false;  // ended by itself with an exit code (not killed)
    int code = -1;
    std::string output;
};

class ExitCodeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/isp-exit-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ::mkdir((dir + "/ports").c_str(), 0755);
        const Bytes program = test::ReadFileBytes(ISP_EXECUTABLE);
        ASSERT_FALSE(program.empty());
        for (auto [name, damaged] : {std::pair{"good", false}, std::pair{"damaged", true}}) {
            const std::string path = dir + "/" + name;
            test::WriteFileBytes(path, program + test::TestPackage(1, damaged));
            ::chmod(path.c_str(), 0755);
        }
    }
    static void TearDownTestSuite() {
        std::remove((dir + "/good").c_str());
        std::remove((dir + "/damaged").c_str());
        ::rmdir((dir + "/ports").c_str());
        ::rmdir(dir.c_str());
    }

    // Runs the program; with `askToEnd` it is sent SIGTERM at once (held back
    // until the program handles it), as a session end would.
    static Outcome Run(const std::string& which, const std::vector<std::string>& args,
                       bool askToEnd) {
        Outcome out;
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return out;
        sigset_t term, old;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        sigprocmask(SIG_BLOCK, &term, &old);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(pipeFds[1], 1);
            ::dup2(pipeFds[1], 2);
            ::close(pipeFds[0]);
            std::vector<std::string> argv{dir + "/" + which};
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char*> raw;
            for (auto& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // A port folder without ports: no test touches the machine's own.
            ::setenv("ISP_PORT_DIR", (dir + "/ports").c_str(), 1);
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        sigprocmask(SIG_SETMASK, &old, nullptr);
        ::close(pipeFds[1]);
        if (askToEnd) ::kill(pid, SIGTERM);

        // Collect the output until the program ends; give up after 60 s.
        ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (true) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
                out.output.append(buffer, n);
            pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) out.output.append(buffer, n);
        ::close(pipeFds[0]);
        out.exited = WIFEXITED(status);
        out.code = out.exited ? WEXITSTATUS(status) : -1;
        return out;
    }

    static inline std::string dir;
};

// The first line of a run of the test package's device.
const char* kRunStarted = "Enter service mode and run service functions";

TEST_F(ExitCodeTest, DamagedPackageWithFullAutoEndsAtOnceWithOne) {
    for (const char* word : {"FULLAUTO", "fullautodefault"}) {
        Outcome o = Run("damaged", {"3", word}, false);
        EXPECT_TRUE(o.exited) << word;
        EXPECT_EQ(o.code, 1) << word;
    }
}

TEST_F(ExitCodeTest, DamagedPackageOtherwiseWaitsAndReportsOne) {
    for (std::vector<std::string> args : {std::vector<std::string>{"3", "AUTO"}, {}}) {
        Outcome o = Run("damaged", args, true);
        EXPECT_TRUE(o.exited);
        EXPECT_EQ(o.code, 1);
    }
}

TEST_F(ExitCodeTest, CommandLinesThatStartNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"0"}, {"257"}, {"COM3"}, {"3", "AUTO", "X"}, {"3", "BOGUS"}, {"OVERWRITE"},
    };
    for (const auto& args : cases) {
        std::string name;
        for (const auto& a : args) name += a + " ";
        Outcome o = Run("good", args, true);
        EXPECT_TRUE(o.exited) << name;
        EXPECT_EQ(o.code, 0) << name;
        EXPECT_EQ(o.output.find(kRunStarted), std::string::npos) << name;
    }
}

TEST_F(ExitCodeTest, FullAutoOnAPortThatDoesNotOpenEndsWithTwoAndSaysWhy) {
    for (const char* word : {"FULLAUTO", "fullautodefault"}) {
        Outcome o = Run("good", {"3", word}, false);
        EXPECT_TRUE(o.exited) << word;
        EXPECT_EQ(o.code, 2) << word;
        // One line on standard error names the port and the reason.
        EXPECT_NE(o.output.find("isp: "), std::string::npos) << o.output;
        EXPECT_NE(o.output.find("COM3"), std::string::npos) << o.output;
        EXPECT_EQ(o.output.find(kRunStarted), std::string::npos) << o.output;
    }
}

}  // namespace
}  // namespace isp
