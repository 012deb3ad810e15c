// The log's copy on standard output: each finished line as a terminal may
// show it, controls as '?', printable Latin-1 byte for byte.
#include "shell/log_mirror.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace isp {
namespace {

// What the mirror wrote to a file, read back.
std::string Mirrored(const std::string& line) {
    std::FILE* file = std::tmpfile();
    if (!file) return "<no file>";
    MirrorLogLines(file)(line);
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

TEST(LogMirror, ControlsAreQuestionMarksAndLatin1StaysAsItIs) {
    struct Case {
        const char* name;
        std::string line;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "Program version in file|1.05 2010-01-01",
         "Program version in file|1.05 2010-01-01"},
        {"CSI from a header's free text",
         "v1.05 2010-01-01 \x9b"
         "1m",
         "v1.05 2010-01-01 ?1m"},
        {"CSI in its UTF-8 form",
         "v1.05 \xc2\x9b"
         "2J",
         "v1.05 ?2J"},
        {"ESC, BEL, tab and end of line inside", std::string("a\x1b[2Jb\x07\t\r\n", 10),
         "a?[2Jb????"},
        {"NUL", std::string("a\0b", 3), "a?b"},
        {"DEL and the C1 range's ends", "\x7f\x80\x9f", "???"},
        {"printable Latin-1", "caf\xe9 \xa0\xff", "caf\xe9 \xa0\xff"},
        {"C2 before a printable byte",
         "\xc2\xa0\xc2"
         "A",
         "\xc2\xa0\xc2"
         "A"},
        {"C2 at the end", "x\xc2", "x\xc2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Mirrored(c.line), c.shown + "\n");
    }
}

}  // namespace
}  // namespace isp
