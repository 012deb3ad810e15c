// Several writers appending long lines to one report file at once (threads
// in tests/run, processes in tests/posix): the ways each line goes out, the
// line each writer appends, and the check that every line arrived whole.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "split_line_write.h"
#include "test_package.h"

namespace isp::test {

// A line in one write, and in two with a pause between them.
struct LineWriteCase {
    const char* name;
    platform::LineWrite lineWrite;
};

inline std::vector<LineWriteCase> LineWriteCases() {
    return {{"one write", nullptr}, {"two writes", SplitLineWrite()}};
}

// Far beyond PIPE_BUF, larger than a stdio buffer.
constexpr std::size_t kAppendedLineLength = 20000;

// What writer number w (from 0) appends: a line of its own letter.
inline std::string AppendersLine(int writer) {
    return std::string(kAppendedLineLength, static_cast<char>('a' + writer));
}

// The file holds linesEach whole lines of each of the writers, and nothing
// else: no line cut short or mixed with another.
inline void ExpectWholeLines(const std::string& path, int writers, int linesEach) {
    const std::vector<std::string> lines = FileLines(path);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(writers * linesEach));
    std::vector<int> perWriter(static_cast<std::size_t>(writers));
    for (const std::string& line : lines) {
        ASSERT_EQ(line.size(), kAppendedLineLength);
        const char c = line.front();
        ASSERT_EQ(line.find_first_not_of(c), std::string::npos) << "lines interleaved";
        ASSERT_TRUE(c >= 'a' && c < 'a' + writers) << "a line no writer appended";
        ++perWriter[static_cast<std::size_t>(c - 'a')];
    }
    for (int n : perWriter) EXPECT_EQ(n, linesEach);
}

}  // namespace isp::test
