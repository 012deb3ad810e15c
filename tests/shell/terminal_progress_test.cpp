// The progress line: its text, and how often and when it is rewritten, on
// the scripted operator's virtual clock.
#include "shell/terminal_progress.h"

#include <gtest/gtest.h>

#include "scripted_operator.h"

namespace isp::test {
namespace {

TEST(FormatProgress, ShowsThePartsPresentTwoBlanksApart) {
    struct Case {
        const char* name;
        ProgressFigures figures;
        int columns;
        std::string line;
    };
    const Case cases[] = {
        {"all parts",
         {"Programming", "", 43, 1850, 41},
         0,
         "Programming  43%  1,850 B/s  0:41 left"},
        {"step alone", {"Starting ISP mode", "", -1, 0, -1}, 0, "Starting ISP mode"},
        {"status word, padding dropped",
         {"ISP module version  ", "  1.06", -1, 0, -1},
         0,
         "ISP module version  1.06"},
        {"no step, only a status",
         {"", "program successfully updated", -1, 0, -1},
         0,
         "program successfully updated"},
        {"0% and no time yet", {"Verifying", "", 0, 0, -1}, 0, "Verifying  0%"},
        {"large rate, hours left",
         {"Programming", "", 1, 1234567, 3723},
         0,
         "Programming  1%  1,234,567 B/s  1:02:03 left"},
        {"control bytes and Latin-1", {"ab\x1b[2Jc\xe9", "", -1, 0, -1}, 0, "ab?[2Jc?"},
        {"a C1 control in its UTF-8 form is one column",
         {"v1.05 \xc2\x9b"
          "2J",
          "", -1, 0, -1},
         0,
         "v1.05 ?2J"},
        {"cut to one less than the terminal",
         {"Programming", "", 43, 1850, 41},
         20,
         "Programming  43%  1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatProgress(c.figures, c.columns), c.line);
    }
}

// A progress line over the scripted operator, with its terminal output and
// a byte counter that moves with the virtual clock.
struct ProgressLine {
    ScriptedOperator inner;
    TerminalProgress progress{inner};
    std::vector<std::string> writes;
    std::vector<std::size_t> logLinesAtWrite;  // the log's length at each write
    uint64_t bytes = 0;

    void Start(int columns = 0) {
        inner.pumpStepMs = 0;  // Pump keeps the time
        progress.Start(
            [this](const std::string& text) {
                writes.push_back(text);
                logLinesAtWrite.push_back(inner.log.size());
            },
            columns, [this] { return bytes; });
    }
    // Lets ms (a multiple of 5) pass in 5 ms pump passes, writing
    // bytesPerSecond meanwhile.
    void Pump(uint32_t ms, uint64_t bytesPerSecond = 0) {
        for (uint32_t t = 0; t + 5 <= ms; t += 5) {
            inner.now += 5;
            bytes += bytesPerSecond * 5 / 1000;
            progress.ProcessMessages(-1);
        }
    }
};

TEST(TerminalProgress, RewritesOneLineAtMostTenTimesASecond) {
    ProgressLine p;
    p.Start();
    p.progress.AddLine("Programming");
    ASSERT_EQ(p.writes, std::vector<std::string>{"\rProgramming\x1b[K"});

    // 10 s of programming at 2,000 bytes per second, a block every 65 ms.
    const int32_t blocks = 156;
    for (int32_t i = 1; i <= blocks; ++i) {
        p.Pump(65, 2000);
        p.progress.ShowProgress(i, blocks * 2, 1);  // halfway at the end
    }
    p.Pump(100, 2000);
    // One showing at the start, then at most one per 100 ms.
    EXPECT_LE(p.writes.size(), 1u + p.inner.now / TerminalProgress::kRedrawMs);
    EXPECT_GE(p.writes.size(), 50u);  // every percent was shown
    // 10.24 s for 50%: as long again to go.
    EXPECT_EQ(p.writes.back(), "\rProgramming  50%  2,000 B/s  0:10 left\x1b[K");

    // A new percentage every 5 ms for a second: about ten showings, never more.
    p.writes.clear();
    const uint32_t from = p.inner.now;
    for (int32_t i = 1; i <= 200; ++i) {
        p.progress.ShowProgress(156 + i * 156 / 200, blocks * 2, 1);
        p.Pump(5);
    }
    const uint32_t intervals = (p.inner.now - from) / TerminalProgress::kRedrawMs;
    EXPECT_LE(p.writes.size(), 1u + intervals);
    EXPECT_GE(p.writes.size(), intervals - 1);
}

TEST(TerminalProgress, RateAndTimeLeftWaitForTheStepToSettle) {
    ProgressLine p;
    p.Start();
    p.progress.AddLine("Verifying");
    p.Pump(200);
    p.progress.ShowProgress(10, 100, 1);
    p.Pump(200);
    EXPECT_EQ(p.writes.back(), "\rVerifying  10%\x1b[K");
    p.Pump(700);  // 1.1 s in: 10% took it, 9.9 s to go
    EXPECT_EQ(p.writes.back(), "\rVerifying  10%  0:10 left\x1b[K");
    // A new step starts its own clock and byte count.
    p.bytes = 1000000;
    p.progress.AddLine("Restarting");
    p.Pump(2000);
    EXPECT_EQ(p.writes.back(), "\rRestarting\x1b[K");
}

// The log's finished line goes to standard output when the next line is
// added: the progress line is taken off the terminal first, so the log line
// starts clean, and comes back afterwards.  Stop leaves a clean line.
TEST(TerminalProgress, GivesWayToTheLogAndEndsOnACleanLine) {
    ProgressLine p;
    p.Start();
    p.progress.AddLine("Erasing");
    p.Pump(150);
    p.progress.SetStatus("ok", 4);
    p.progress.AddLine("Blank checking");
    p.Pump(100);  // the line comes back within the redraw interval
    ASSERT_EQ(p.writes.size(), 4u);
    EXPECT_EQ(p.writes[1], "\rErasing  ok\x1b[K");
    EXPECT_EQ(p.writes[2], "\r\x1b[K");
    EXPECT_EQ(p.logLinesAtWrite[2], 1u);  // before the log took the new line
    EXPECT_EQ(p.writes[3], "\rBlank checking\x1b[K");
    EXPECT_EQ(p.logLinesAtWrite[3], 2u);

    p.progress.Stop();
    EXPECT_EQ(p.writes.back(), "\r\x1b[K");
    const std::size_t written = p.writes.size();
    p.progress.AddLine("Programming");
    p.progress.ShowProgress(5, 10, 1);
    p.Pump(500);
    EXPECT_EQ(p.writes.size(), written);

    // The log saw every call, shown or not.
    ASSERT_EQ(p.inner.log.size(), 3u);
    EXPECT_EQ(p.inner.log[0].status, "ok");
    EXPECT_EQ(p.inner.log[2].text, "Programming");
    EXPECT_EQ(p.inner.log[2].lastPercent, 50);
}

}  // namespace
}  // namespace isp::test
