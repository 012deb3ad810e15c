// Files and folders that settings name, where another local user may have
// planted a link or a FIFO: the report and the trace refuse them at once
// (nothing written through a link, no wait on a FIFO), and ISP_PORT_DIR /
// ISP_SYS_DIR are ignored in a folder others may change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "config/settings.h"
#include "package/factory_marker.h"
#include "platform/file_access.h"
#include "posix/trusted_folder.h"
#include "protocol/link_trace.h"
#include "serial/port_environment.h"
#include "test_files.h"

namespace isp::test {
namespace {

// A missing file gives the same empty string as an empty one, so callers compare with text they
// know was written.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A folder of this user, private to it, as mkdtemp makes one.
struct PrivateFolder : TempFolder {
    // The folder is closed to others, so that a refusal can only come from the planted file
    // itself.
    PrivateFolder() { ::chmod(Dir().c_str(), 0700); }
};

// A FIFO needs both states: without a reader, opening it for writing blocks, or fails at once if
// non-blocking, but with a reader the open succeeds. Only a look at the file's type refuses the
// second one.
enum class Planted { kLink, kFifo, kFifoWithReader };

struct PlantedCase {
    const char* what;
    Planted planted;
};

const PlantedCase kPlanted[] = {
    {"link to another file", Planted::kLink},
    {"fifo nobody reads", Planted::kFifo},
    {"fifo with a reader", Planted::kFifoWithReader},
};

// Plants the case's file at path; victim is the link's target.  Returns the
// reader's descriptor for a FIFO with a reader, else -1.
int Plant(const PlantedCase& c, const std::string& path, const std::string& victim) {
    if (c.planted == Planted::kLink) {
        EXPECT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
        return -1;
    }
    EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0);
    // O_NONBLOCK lets the read end open although nobody writes yet; a blocking open would wait for
    // a writer. The caller closes the descriptor.
    return c.planted == Planted::kFifoWithReader
               ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
               : -1;
}

TEST(PlantedFiles, TheReportRefusesALinkOrAFifoAtOnce) {
    for (const PlantedCase& c : kPlanted) {
        SCOPED_TRACE(c.what);
        PrivateFolder folder;
        const std::string path = folder.Path("report.jsonl");
        const std::string victim = folder.Path("victim");
        // The link's target exists with known content, so a write that followed the link would
        // show in its first line.
        std::ofstream(victim) << "kept\n";
        const int reader = Plant(c, path, victim);
        std::string error;
        ::alarm(10);  // a blocked open ends the test program instead of hanging it
        EXPECT_FALSE(platform::AppendWholeLine(path, "{\"run\":1}", error));
        ::alarm(0);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(FirstLine(victim), "kept");
        if (reader >= 0) {
            char byte;
            // Read gives 0 when no writer holds the FIFO open and -1 when one does but has sent
            // nothing; a positive count means that bytes got through.
            EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing written into the FIFO";
            ::close(reader);
        }
    }
}

TEST(PlantedFiles, TheTraceRefusesALinkOrAFifoWithOneLine) {
    for (const PlantedCase& c : kPlanted) {
        SCOPED_TRACE(c.what);
        PrivateFolder folder;
        const std::string path = folder.Path("trace.txt");
        const std::string victim = folder.Path("victim");
        std::ofstream(victim) << "kept\n";
        const int reader = Plant(c, path, victim);
        testing::internal::CaptureStderr();
        ::alarm(10);
        {
            // The trace ends with this block, before the captured text is fetched, so whatever its
            // constructor, Note and destructor print counts towards the single line allowed.
            LinkTrace trace(path);
            EXPECT_FALSE(trace.On());
            trace.Note(1, "not written");
        }
        ::alarm(0);
        const std::string said = testing::internal::GetCapturedStderr();
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. The reason after the colon is left open, as it may differ between a link
        // and a FIFO.
        EXPECT_EQ(said.rfind("isp: trace not written to " + path + ": ", 0), 0u) << said;
        // The first newline must be the last character. Empty text would pass this too, since both
        // sides would then be npos, so the prefix test above is needed with it.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
        EXPECT_EQ(FirstLine(victim), "kept");
        if (reader >= 0) ::close(reader);
    }
}

TEST(PlantedFiles, AMarkerFileQualifiesOnlyAsARegularFileOfItsOwnName) {
    for (const PlantedCase& c : kPlanted) {
        SCOPED_TRACE(c.what);
        PrivateFolder folder;
        const std::string path = folder.Path("test.cfg");
        const std::string qualifying = folder.Path("qualifying.cfg");
        const Bytes& phrase = config::Settings().markerPhrase;
        std::ofstream(qualifying, std::ios::binary)
            .write(phrase.data(), static_cast<std::streamsize>(phrase.size()));
        // The control case: the same content qualifies under its own name, so refusing the link to
        // it below is due to the link and not to the phrase.
        ASSERT_TRUE(MarkerFileQualifies(qualifying));
        const int reader = Plant(c, path, qualifying);
        ::alarm(10);
        EXPECT_FALSE(MarkerFileQualifies(path));
        ::alarm(0);
        if (reader >= 0) ::close(reader);
    }
}

TEST(PlantedFiles, ANewTraceIsForItsOwnerOnly) {
    PrivateFolder folder;
    const std::string path = folder.Path("trace.txt");
    {
        // The block ends the trace before the file is examined, so the line is read only after the
        // trace has let go of the file.
        LinkTrace trace(path);
        ASSERT_TRUE(trace.On());
        trace.Note(7, "hello");
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mode must be exact: a file created with 0666 under the common umask 022 would end as
    // 0644 and be readable by everyone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(FirstLine(path), "         7 ms -- hello");
}

// Owner, mode and current user are passed in as plain values, so the cases for root and for
// another user need neither real folders nor special rights.
TEST(TrustedFolder, OnlyTheUsersOrRootsAndWritableByNobodyElse) {
    const uid_t me = 1000, other = 1001;
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        const char* why;  // empty: trusted
    };
    // The order of the checks shows in 01777, which is writable by group and others alike: the
    // answer names the others. The sticky bit does not excuse it, and root's ownership does not
    // either.
    const Case cases[] = {
        {"mkdtemp's folder", me, S_IFDIR | 0700, ""},
        {"readable by all", me, S_IFDIR | 0755, ""},
        {"root's", 0, S_IFDIR | 0755, ""},
        {"another user's", other, S_IFDIR | 0700, "the folder belongs to another user"},
        {"writable by others", me, S_IFDIR | 0757, "the folder is writable by other users"},
        {"/tmp itself (sticky)", 0, S_IFDIR | 01777, "the folder is writable by other users"},
        {"writable by its group", me, S_IFDIR | 0770, "the folder is writable by its group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(serial::FolderDistrust(c.owner, c.mode, me), c.why);
    }
}

TEST(TrustedFolder, PortAndSysFoldersOthersMayChangeAreIgnoredWithOneLine) {
    struct Case {
        const char* variable;
        mode_t mode;
        bool kept;
    };
    const Case cases[] = {
        {"ISP_PORT_DIR", 0700, true}, {"ISP_PORT_DIR", 0777, false}, {"ISP_PORT_DIR", 0770, false},
        {"ISP_SYS_DIR", 0700, true},  {"ISP_SYS_DIR", 0707, false},
    };
    for (const Case& c : cases) {
        // The mode appears in decimal in the trace, so 0700 reads as 448 and 0777 as 511.
        SCOPED_TRACE(std::string(c.variable) + " " + std::to_string(c.mode));
        TempFolder folder;
        // chmod sets the mode exactly, while a mode given at creation would be cut down by the
        // umask and the writable cases could be lost.
        ASSERT_EQ(::chmod(folder.Dir().c_str(), c.mode), 0);
        SetEnv(c.variable, folder.Dir());
        testing::internal::CaptureStderr();
        const serial::PortEnvironment env = serial::PortEnvironment::FromProcess();
        const std::string said = testing::internal::GetCapturedStderr();
        // The variable is cleared before the checks, so no case leaves its folder set for the next
        // one or for other tests.
        UnsetEnv(c.variable);
        const std::string& got =
            std::string(c.variable) == "ISP_PORT_DIR" ? env.portDir : env.sysTtyDir;
        if (c.kept) {
            // Only the start is compared, so the setting may carry more text after the folder's
            // name.
            EXPECT_EQ(got.rfind(folder.Dir(), 0), 0u) << got;
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(got.rfind(folder.Dir(), 0), 0u) << got;
            // The text stops before the last words because they depend on the mode: 0777 and 0707
            // name other users, 0770 names the group.
            EXPECT_EQ(said.rfind(std::string("isp: ") + c.variable + "=" + folder.Dir() +
                                     " ignored: the folder is writable by ",
                                 0),
                      0u)
                << said;
            EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
        }
    }
}

}  // namespace
}  // namespace isp::test
