// The run report's whole-line append between processes: several processes
// append to one report file at once, and a write the file system takes only
// in part leaves the file as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "concurrent_appends.h"
#include "run/run_report.h"
#include "test_files.h"
#include "test_package.h"

namespace isp::test {
namespace {

using ReportFolder = TempFolder;

// Several processes append long lines (far beyond PIPE_BUF, larger than a
// stdio buffer) to one file at once: every line arrives whole, also when
// each line goes out in two writes.
TEST(AppendWholeLine, ConcurrentAppendersLeaveOnlyWholeLines) {
    for (const LineWriteCase& write : LineWriteCases()) {
        SCOPED_TRACE(write.name);
        ReportFolder folder;
        const std::string path = folder.Path("report.jsonl");
        constexpr int kWriters = 4, kLinesEach = 40;
        std::vector<pid_t> children;
        for (int w = 0; w < kWriters; ++w) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                std::string error;
                bool ok = true;
                for (int i = 0; i < kLinesEach; ++i)
                    ok = AppendWholeLine(path, AppendersLine(w), error, write.lineWrite) && ok;
                ::_exit(ok ? 0 : 1);
            }
            ASSERT_GT(pid, 0);
            children.push_back(pid);
        }
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        ExpectWholeLines(path, kWriters, kLinesEach);
    }
}

// A write the file system takes only part of (here: the file size limit)
// leaves the file as it was; a file that cannot be opened says why.
TEST(AppendWholeLine, AFailedWriteLeavesNothingBehind) {
    ReportFolder folder;
    const std::string path = folder.Path("report.jsonl");
    std::string error;
    ASSERT_TRUE(AppendWholeLine(path, "first", error)) << error;

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string why;
        const bool written = AppendWholeLine(path, std::string(1000, 'x'), why);
        ::_exit(!written && !why.empty() ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFileBytes(path), "first\n");

    EXPECT_FALSE(AppendWholeLine(folder.Path("missing/report.jsonl"), "x", error));
    EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
}  // namespace isp::test
