// The Win32 platform layer: files read at an offset, the program's own path,
// whole-line appends, full paths, and waits on handles; paths with
// characters beyond ASCII (and beyond the ANSI code page) included.
#include "platform/file_access.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "platform/clock.h"
#include "platform/ready_signal.h"
#include "test_files.h"

namespace isp::platform {
namespace {

// The path goes through u8path, so the UTF-8 bytes become a wide path and do not depend on the
// ANSI code page. Binary mode keeps "\n" from being stored as "\r\n", so sizes and offsets in the
// tests match the text given.
void Write(const std::string& utf8Path, const std::string& content) {
    std::ofstream out(std::filesystem::u8path(utf8Path), std::ios::binary);
    out << content;
}

// Binary again, so the comparison with "first\nsecond\n" would show a stray "\r". A file that
// cannot be opened reads as an empty string.
std::string Read(const std::string& utf8Path) {
    std::ifstream in(std::filesystem::u8path(utf8Path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Win32Files, ReadsAtOffsetsUnderNamesBeyondAscii) {
    test::TempFolder folder;
    for (const char* name : {"plain.bin",
                             "\xc5\x82\xc3\xb3\xc5\xbc"
                             "ko.bin",                           // Polish
                             "\xe8\xa8\xad\xe5\xae\x9a.bin"}) {  // Japanese
        SCOPED_TRACE(name);
        const std::string path = folder.Path(name);
        Write(path, "0123456789");
        EXPECT_TRUE(IsReadable(path));
        const FileReader file(path);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.Size(), 10u);
        uint8_t bytes[4] = {};
        // Offset 6 plus 4 bytes is 10, exactly the file's size: the last read that still fits.
        ASSERT_TRUE(file.ReadAt(6, bytes, 4));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "6789");
        // 7 + 4 = 11 is one byte too many, and a read that could only be partly filled counts as
        // failed.
        EXPECT_FALSE(file.ReadAt(7, bytes, 4));  // past the end
        EXPECT_NE(FullPath(path).find(name), std::string::npos);
    }
    EXPECT_FALSE(FileReader(folder.Path("missing")).IsOpen());
    EXPECT_FALSE(IsReadable(folder.Path("missing")));
    EXPECT_FALSE(FileReader(folder.Dir()).IsOpen());  // a folder is no file
}

TEST(Win32Files, OwnPathIsThisProgram) {
    const std::string self = OwnExecutablePath();
    // The test is tied to the name of its own program: renaming the executable means changing this
    // text too.
    EXPECT_NE(self.find("test_win32_platform.exe"), std::string::npos) << self;
    const FileReader file(self);
    ASSERT_TRUE(file.IsOpen());
    // Windows executables begin with the letters MZ, so these two bytes show that the path leads
    // to a real program file.
    uint8_t mz[2] = {};
    ASSERT_TRUE(file.ReadAt(0, mz, 2));
    EXPECT_EQ(mz[0], 'M');
    EXPECT_EQ(mz[1], 'Z');
}

TEST(Win32Files, AppendsWholeLinesAndSaysWhyNot) {
    test::TempFolder folder;
    const std::string path = folder.Path("r\xc3\xa9port.jsonl");
    std::string error;
    ASSERT_TRUE(AppendWholeLine(path, "first", error)) << error;
    ASSERT_TRUE(AppendWholeLine(path, "second", error)) << error;
    EXPECT_EQ(Read(path), "first\nsecond\n");
    // The folder "missing" was never made, so the append has nowhere to create its file and must
    // put a reason into error.
    EXPECT_FALSE(AppendWholeLine(folder.Path("missing/report.jsonl"), "x", error));
    EXPECT_FALSE(error.empty());
}

TEST(Win32Waits, ReadyHandleWakesAtOnceAndAQuietOneTimesOut) {
    ReadySignal ready;
    ASSERT_GE(ready.Handle(), 0);
    EXPECT_TRUE(WaitReadable(ready.Handle(), 1000));
    EXPECT_TRUE(WaitReadable(ready.Handle(), 0));  // stays ready

    // A manual-reset event that starts unsignalled and that nothing sets, so only the timeout can
    // end the wait.
    HANDLE quiet = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Windows handles carry 32 significant bits even in 64-bit programs, so the cast to int loses
    // nothing.
    const int handle = static_cast<int>(reinterpret_cast<intptr_t>(quiet));
    const uint32_t start = TickCount();
    EXPECT_FALSE(WaitReadable(handle, 20));
    EXPECT_GE(TickCount() - start, 15u);  // slept, at the fine timer's step
    ::CloseHandle(quiet);
    EXPECT_FALSE(WaitReadable(-1, 1));
}

TEST(Win32Clock, UtcCalendar) {
    std::tm utc{};
    ASSERT_TRUE(UtcCalendar(1700000000, utc));
    // 1700000000 is 14 November 2023, 22:13:20 UTC; tm_year counts from 1900, hence 123.
    EXPECT_EQ(utc.tm_year, 123);
    EXPECT_EQ(utc.tm_hour, 22);
}

}  // namespace
}  // namespace isp::platform
