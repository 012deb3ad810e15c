// Starts the built isp, isp-cli, isp-pack and isp-sim with --help and
// --version and checks that each answers on standard output with exit code
// 0, before any window, device or file is touched, and that the words an
// operator looks for are in the answer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Answer {
    int code = -1;  // exit code, or -1 when the program did not exit by itself
    std::string output;
};

// Runs a shell command line with standard error discarded.  The timeout only
// keeps a broken answer (a window that opens and waits) from hanging the test.
Answer RunCommand(const std::string& commandLine) {
    Answer answer;
    const std::string command = "timeout 120 " + commandLine + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return answer;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) answer.output.append(buffer, n);
    const int status = ::pclose(pipe);
    if (WIFEXITED(status)) answer.code = WEXITSTATUS(status);
    return answer;
}

struct Program {
    const char* name;
    const char* path;
};

const Program kPrograms[] = {{"isp", ISP_EXECUTABLE},
                             {"isp-cli", ISP_CLI_EXECUTABLE},
                             {"isp-pack", ISP_PACK_EXECUTABLE},
                             {"isp-sim", ISP_SIM_EXECUTABLE}};

TEST(HelpTest, VersionIsOneLineWithTheProjectVersion) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const Answer a = RunCommand(std::string(p.path) + " --version");
        EXPECT_EQ(a.code, 0);
        EXPECT_EQ(a.output, std::string(p.name) + " " ISP_VERSION "\n");
    }
}

TEST(HelpTest, HelpShowsUsageAndTheWordsAnOperatorLooksFor) {
    struct Case {
        const char* name;
        const char* path;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"isp",
         ISP_EXECUTABLE,
         {"usage: isp [PORT [MODE]] | isp RST | isp OVERWRITE | isp --help | isp --version",
          "1 to 256",
          "/dev/ttyS0",
          "/dev/ttyUSB0",
          "/dev/ttyACM31",
          " AUTO ",
          "FULLAUTO ",
          "AUTODEFAULT ",
          "FULLAUTODEFAULT ",
          "  0  nothing was run",
          "  1  no usable program",
          "  2  the port failed to open",
          "  3  ",
          "  4  ",
          "  5  ",
          "  6  finished",
          "ISP_PORT_DIR",
          "ISP_TRACE",
          "ISP_MARKER_FILE",
          "ISP_REPORT",
          "QT_QPA_PLATFORM"}},
        {"isp-cli",
         ISP_CLI_EXECUTABLE,
         {"usage: isp-cli [PORT [MODE]] | isp-cli RST | isp-cli OVERWRITE |\n"
          "       isp-cli --help | isp-cli --version",
          "without a window", "Ctrl+C", "1 to 256", "/dev/ttyUSB0", "FULLAUTODEFAULT ",
          "  0  nothing was run", "  4  ", "  6  finished", "ISP_PORT_DIR", "ISP_TRACE",
          "ISP_REPORT", "systemd-inhibit --what=sleep:shutdown --mode=block"}},
        {"isp-pack",
         ISP_PACK_EXECUTABLE,
         {"usage: isp-pack create", "list FILE", "extract FILE N", "resource", "sign",
          "sample -o OUT LENGTH", "isp-pack --help | --version", "32768", "524288"}},
        {"isp-sim",
         ISP_SIM_EXECUTABLE,
         {"usage: isp-sim --device CODE --kind KIND --link PATH", "--fault FAULT", "56K",
          "SIGUSR1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = RunCommand(std::string(c.path) + " --help");
        EXPECT_EQ(a.code, 0);
        for (const std::string& word : c.words)
            EXPECT_NE(a.output.find(word), std::string::npos) << "missing: " << word;
    }
}

// The two front ends' help is read on a terminal of 80 columns: no line of
// it wraps there.
TEST(HelpTest, FrontEndHelpFitsEightyColumns) {
    for (const Program& p : {kPrograms[0], kPrograms[1]}) {
        SCOPED_TRACE(p.name);
        const Answer a = RunCommand(std::string(p.path) + " --help");
        std::size_t at = 0;
        for (std::size_t end; (end = a.output.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_LE(end - at, 80u) << a.output.substr(at, end - at);
    }
}

// --version is also an option of "isp-pack sample"; there it keeps that
// meaning.
TEST(HelpTest, SampleVersionOptionStillNamesTheProgramVersion) {
    char pattern[] = "/tmp/isp-help-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string out = std::string(pattern) + "/s.bin";
    const Answer a = RunCommand(std::string(ISP_PACK_EXECUTABLE) + " sample -o " + out +
                                " 32768 --header 1 --version 1.02");
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.output, "");
    struct stat st {};
    EXPECT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 32768);
    std::remove(out.c_str());
    ::rmdir(pattern);
}

}  // namespace
