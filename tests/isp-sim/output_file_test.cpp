// The files isp-sim writes (--trace, --dump, --stats) in a folder another
// user may have planted something in: a link is not truncated through and a
// FIFO is not waited on; a plain file is replaced whole.
#include "output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace isp::sim {
namespace {

std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(OutputFile, WritesRegularFilesOnlyNeverThroughALinkOrIntoAFifo) {
    char pattern[] = "/tmp/isp-sim-out-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string out = dir + "/stats.txt", victim = dir + "/victim";
    struct Case {
        const char* what;
        int (*plant)(const std::string& out, const std::string& victim);
        bool written;
    };
    const Case cases[] = {
        {"no file", [](const std::string&, const std::string&) { return 0; }, true},
        {"an older file",
         [](const std::string& o, const std::string&) {
             std::ofstream(o) << "older and longer text\n";
             return 0;
         },
         true},
        {"link to another file",
         [](const std::string& o, const std::string& v) { return ::symlink(v.c_str(), o.c_str()); },
         false},
        {"fifo", [](const std::string& o, const std::string&) { return ::mkfifo(o.c_str(), 0600); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(out.c_str());
        std::ofstream(victim) << "kept\n";
        ASSERT_EQ(c.plant(out, victim), 0);
        ::alarm(10);  // a blocked open ends the test program instead of hanging it
        EXPECT_EQ(WriteOutputFile(out, "rx_bytes 1\n"), c.written);
        ::alarm(0);
        if (c.written) {
            EXPECT_EQ(Content(out), "rx_bytes 1\n");
        }
        EXPECT_EQ(Content(victim), "kept\n");
    }
    ::unlink(out.c_str());
    ::unlink(victim.c_str());
    ::rmdir(dir.c_str());
}

}  // namespace
}  // namespace isp::sim
