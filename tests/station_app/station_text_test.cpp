// The station's pure parts: the port list, its command line, and the lines
// and summary it writes from its rows.
#include "station_app/station_text.h"

#include <gtest/gtest.h>

#include "station_app/port_list.h"
#include "station_app/station_options.h"
#include "station_app/station_table.h"

namespace isp::station {
namespace {

// Each text goes through both functions, since they answer different questions: IsPortList judges
// the shape, ParsePortList the content. "7" is no list yet parses to one port, while "10-7" has
// the shape of a list and is refused on parsing.
TEST(PortList, ListsAndRangesAndWhatIsRefused) {
    struct Case {
        // "$A-$C" is hexadecimal and gives 10, 11, 12. The bounds show in two neighbouring cases:
        // "255-256" passes and "255-257" does not, and "0-3" fails at its low end.
        const char* text;
        bool isList;
        bool ok;
        std::vector<int32_t> ports;
    };
    const Case cases[] = {
        {"7,8,9,12", true, true, {7, 8, 9, 12}},
        {"7-10,12", true, true, {7, 8, 9, 10, 12}},
        {"12,7-8", true, true, {12, 7, 8}},  // the order given
        {"$A-$C", true, true, {10, 11, 12}},
        {"1-1", true, true, {1}},
        {"255-256", true, true, {255, 256}},
        {"7", false, true, {7}},  // one port is the one-port run, not a station
        {"-7", false, false, {}},
        {"--batches", false, false, {}},
        {"10-7", true, false, {}},   // backwards
        {"7,7", true, false, {}},    // twice
        {"7-9,8", true, false, {}},  // twice through a range
        {"0-3", true, false, {}},
        {"255-257", true, false, {}},
        {"7,", true, false, {}},
        {"7--9", true, false, {}},
        {"7-8-9", true, false, {}},
        {"7,x", true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsPortList(c.text), c.isList);
        // Declared inside the loop so that ports or an error left by one case cannot satisfy the
        // checks of the next.
        std::vector<int32_t> ports;
        std::string error;
        EXPECT_EQ(ParsePortList(c.text, ports, error), c.ok);
        // The ports are compared after a success only. For a refused text the test asks for some
        // error message and leaves open what ports then holds.
        if (c.ok) {
            EXPECT_EQ(ports, c.ports);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(StationOptions, ModeAndBatchOptionsInAnyOrder) {
    // args starts with the port list, as the station's command line does; mode and options follow
    // in any order. mode is expected in capitals however it was typed, and modeGiven tells the
    // default AUTO from a mode that was asked for.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string mode;
        bool modeGiven;
        int batches;
        int pause;
    };
    // Zero means different things for the two numbers: --pause 0 is accepted, but --batches 0 is
    // refused, although 0 is also what batches holds when the option is absent. "$10" is
    // hexadecimal, so it gives 16. A second mode, an unknown word and an option without its value
    // are refused.
    const Case cases[] = {
        {{"7,8"}, true, "AUTO", false, 0, 0},
        {{"7,8", "fullauto"}, true, "FULLAUTO", true, 0, 0},
        {{"7,8", "--batches", "3", "FULLAUTODEFAULT", "--pause", "5"},
         true,
         "FULLAUTODEFAULT",
         true,
         3,
         5},
        {{"7,8", "--pause", "0", "--batches", "$10"}, true, "AUTO", false, 16, 0},
        {{"7,8", "SOMETHING"}, false, "", false, 0, 0},
        {{"7,8", "AUTO", "FULLAUTO"}, false, "", false, 0, 0},
        {{"7,8", "--batches"}, false, "", false, 0, 0},
        {{"7,8", "--batches", "0"}, false, "", false, 0, 0},
        {{"7,8", "--batches", "-2"}, false, "", false, 0, 0},
        {{"7,8", "--pause", "x"}, false, "", false, 0, 0},
        {{"7,8", "--log"}, false, "", false, 0, 0},
        {{"7,8", "--log-dir"}, false, "", false, 0, 0},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        StationOptions options;
        std::string error;
        // An ASSERT, because the checks below read options, which mean nothing if the parse ended
        // otherwise than expected. It leaves the whole test, so later cases do not run after such
        // a failure.
        ASSERT_EQ(ParseStationOptions(c.args, options, error), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(options.ports, (std::vector<int32_t>{7, 8}));
        EXPECT_EQ(options.mode, c.mode);
        EXPECT_EQ(options.modeGiven, c.modeGiven);
        EXPECT_EQ(options.batches, c.batches);
        EXPECT_EQ(options.pauseSeconds, c.pause);
    }
}

// A child's output arrives in pieces cut anywhere: only whole lines come out,
// each once, whatever the cuts.
TEST(StationText, WholeLinesWhateverTheCuts) {
    // The text mixes the line ends a child may write: "\r\n" is one end, a lone "\r" is an end
    // too, so "Verif\rying ok" gives two lines, and the empty line from "\n\n" is left out.
    const std::string output = "Starting ISP mode    ok\r\nErasing  ok\n\nVerif\rying ok\n";
    // The cut runs from 0 to the full size, so either piece may be empty. The delicate place is
    // cut 24, between "\r" and "\n": the second piece then starts with "\n", which must not
    // produce an extra line. pending carries the unfinished rest from the first call to the
    // second.
    for (std::size_t cut = 0; cut <= output.size(); ++cut) {
        std::string pending;
        std::vector<std::string> lines = TakeWholeLines(pending, output.substr(0, cut));
        for (const std::string& line : TakeWholeLines(pending, output.substr(cut)))
            lines.push_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{"Starting ISP mode    ok", "Erasing  ok",
                                                   "Verif", "ying ok"}))
            << "cut at " << cut;
        EXPECT_TRUE(pending.empty());
    }
    // Text without a line end yields no line and stays in pending, where the next piece can
    // complete it.
    std::string pending;
    EXPECT_TRUE(TakeWholeLines(pending, "Programm").empty());
    EXPECT_EQ(pending, "Programm");
}

TEST(StationText, CompactedAndPrefixedLinesFitEightyColumns) {
    const std::string logLine =
        "Starting ISP mode                                                             ok";
    // A run of spaces shrinks to two, which keeps the step and its result apart, and leading
    // spaces go entirely. An escape byte turns into "?", so the rest of its sequence remains as
    // harmless visible text.
    EXPECT_EQ(CompactLine(logLine), "Starting ISP mode  ok");
    EXPECT_EQ(CompactLine("     program successfully updated"), "program successfully updated");
    EXPECT_EQ(CompactLine("a\x1b[2Jb"), "a?[2Jb");  // nothing reaches the terminal raw
    EXPECT_EQ(CompactLine("   "), "");
    // The second argument is the length of the longest port name. The colon follows the name
    // directly and the padding comes after it, so "COM7:" gets two spaces and "COM12:" one, and
    // the texts line up.
    EXPECT_EQ(PrefixedLine("COM7", 5, "Erasing  ok"), "COM7:  Erasing  ok");
    EXPECT_EQ(PrefixedLine("COM12", 5, "Erasing  ok"), "COM12: Erasing  ok");
    EXPECT_LE(PrefixedLine("COM256", 6, CompactLine(logLine)).size(), 80u);
}

// Builds the row of a run that has ended; a test that needs a running one sets ended back to
// false. The default percent of -1 with an empty step stands for a run that reported no progress.
UnitRow Row(const char* name, int code, uint32_t ms, const char* last = "", const char* step = "",
            int percent = -1) {
    UnitRow row;
    row.longStep = step;
    row.percent = percent;
    row.portName = name;
    row.exitCode = code;
    row.elapsedMs = ms;
    row.ended = true;
    row.lastLine = last;
    return row;
}

// Codes 6 and 5 end the line after the time, even where the row has a last line; the other codes
// here append it as the reason. The step and its percent appear for the code 4 row that stopped at
// 37 %, but not for the code 3 row at 0 %. A row with exit code -1 reads "crashed" and prints exit
// code 0.
TEST(StationText, EndLinesNameTheResultAndTheReasonOfAnEarlyEnd) {
    struct Case {
        UnitRow row;
        const char* line;
    };
    const Case cases[] = {
        {Row("COM7", 6, 41200, "program successfully updated"),
         "COM7:  ended: finished (exit code 6, 41.2 s)"},
        {Row("COM8", 5, 3000, "Restarting  ok"), "COM8:  ended: the same (exit code 5, 3.0 s)"},
        {Row("COM9", 2, 0, "isp-cli: port COM9 is in use"),
         "COM9:  ended: port failed (exit code 2, 0.0 s): isp-cli: port COM9 is in use"},
        {Row("COM10", 3, 9000, "Starting ISP mode  failed"),
         "COM10: ended: no ISP mode (exit code 3, 9.0 s): Starting ISP mode  failed"},
        {Row("COM11", 4, 12000, "Programming  failed"),
         "COM11: ended: ended early (exit code 4, 12.0 s): Programming  failed"},
        {Row("COM11", 4, 12000, "Programming  failed", "Programming", 37),
         "COM11: ended: ended early (exit code 4, 12.0 s) in Programming at 37 %: Programming  "
         "failed"},
        {Row("COM11", 3, 12000, "Starting ISP mode  ?", "Starting ISP mode", 0),
         "COM11: ended: no ISP mode (exit code 3, 12.0 s): Starting ISP mode  ?"},
        {Row("COM12", -1, 100, "could not start: no such file"),
         "COM12: ended: crashed (exit code 0, 0.1 s): could not start: no such file"},
    };
    for (const Case& c : cases) EXPECT_EQ(EndLine(c.row, 5), c.line);
}

// The station follows each port's step through its event stream; what is no
// event changes nothing.
TEST(StationText, EventsSetTheStepAndItsPercent) {
    // event is what TakeEvent returns: whether the line was an event, not whether it changed the
    // row. An empty text, a status event and a percent given as a string return true and still
    // leave the row as it was.
    struct Case {
        const char* line;
        bool event;
        const char* step;
        const char* longStep;
        int percent;
    };
    // step follows the line events, while longStep is the step the percent belongs to. A line
    // event therefore changes step alone, and the next progress event copies step into longStep
    // together with its percent: "Erasing" at 12 becomes "Blank checking" at 37.
    const Case cases[] = {
        {R"({"event":"line","text":"Verifying","version":1})", true, "Verifying", "Erasing", 12},
        {R"({"event":"progress","percent":37,"version":1})", true, "Blank checking",
         "Blank checking", 37},
        {R"({"event":"line","text":"","version":1})", true, "Blank checking", "Erasing", 12},
        {R"({"event":"status","text":"ok","version":1})", true, "Blank checking", "Erasing", 12},
        {R"({"event":"progress","percent":"37"})", true, "Blank checking", "Erasing", 12},
        {R"({"text":"Programming"})", false, "Blank checking", "Erasing", 12},
        {"Programming  ok", false, "Blank checking", "Erasing", 12},
        {R"({"event":"line","text":"Programm)", false, "Blank checking", "Erasing", 12},
        {"[1,2]", false, "Blank checking", "Erasing", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // step and longStep start out different so that a wrong copy from one to the other shows
        // up.
        UnitRow row;
        row.step = "Blank checking";
        row.longStep = "Erasing";
        row.percent = 12;
        EXPECT_EQ(TakeEvent(row, c.line), c.event);
        EXPECT_EQ(row.step, c.step);
        EXPECT_EQ(row.longStep, c.longStep);
        EXPECT_EQ(row.percent, c.percent);
    }
}

// A long step's start is its first percent: the time left is measured from it.
TEST(StationText, ALongStepStartsAtItsFirstPercent) {
    UnitRow row;
    row.step = "Programming";
    const auto progress = [](int percent) {
        return R"({"event":"progress","percent":)" + std::to_string(percent) + "}";
    };
    // The third argument is the time of the event in milliseconds. The first percent of
    // Programming sets the start to 2000, and the one at 3000 must leave it there, or the time
    // left would be worked out from too short a span.
    TakeEvent(row, progress(0), 2000);
    TakeEvent(row, progress(6), 3000);
    EXPECT_EQ(row.longStepStartMs, 2000u);
    TakeEvent(row, R"({"event":"line","text":"Verifying"})", 4000);
    TakeEvent(row, progress(1), 5000);
    EXPECT_EQ(row.longStep, "Verifying");
    // The start is 5000, when the first percent of Verifying came, and not 4000, when the step was
    // announced.
    EXPECT_EQ(row.longStepStartMs, 5000u);
}

// The program event names the device (the label's first line) and the
// version; a progress event's position is kept for the rate, -1 when the
// event has none.
TEST(StationText, EventsNameTheProgramAndTheProgressPosition) {
    // The version keeps the space before it, because device and version are later joined without a
    // separator. An empty text clears both, whereas a text that is a number changes neither.
    struct Case {
        const char* line;
        const char* device;
        const char* version;
        int64_t position, total;
    };
    // The "\r\n" stands in a raw string, so it reaches TakeEvent as JSON escapes and becomes a
    // line break only on decoding. A progress event without a position resets both numbers to -1
    // rather than keeping 3 and 40, which would belong to an earlier event.
    const Case cases[] = {
        {R"({"event":"program","text":"Orla 20 panel board\r\n v1.05 2008-11-20"})",
         "Orla 20 panel board", " v1.05 2008-11-20", 3, 40},
        {R"({"event":"program","text":"File read error"})", "File read error", "", 3, 40},
        {R"({"event":"program","text":""})", "", "", 3, 40},
        {R"({"event":"program","text":7})", "Old", "v1", 3, 40},
        {R"({"event":"progress","percent":50,"position":255,"total":510})", "Old", "v1", 255, 510},
        {R"({"event":"progress","percent":50})", "Old", "v1", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The row starts with values unlike the defaults, so that a field left alone can be told
        // from one that was cleared.
        UnitRow row;
        row.device = "Old";
        row.version = "v1";
        row.position = 3;
        row.total = 40;
        EXPECT_TRUE(TakeEvent(row, c.line));
        EXPECT_EQ(row.device, c.device);
        EXPECT_EQ(row.version, c.version);
        EXPECT_EQ(row.position, c.position);
        EXPECT_EQ(row.total, c.total);
    }
}

// A program too long for its column keeps its version whole where it fits.
TEST(StationText, ProgramTextShortensTheDeviceFirst) {
    UnitRow row;
    row.device = "Orla 20 panel board";
    row.version = " v1.05";
    struct Case {
        std::size_t width;
        const char* text;
    };
    // Device and version take 19 + 6 = 25 characters. At 24 the device gets 18: 17 of its own and
    // the "~". At 12 it gets 6, but the space after "Orla" is dropped before the "~", so the text
    // is 11 long.
    const Case cases[] = {
        {std::string::npos, "Orla 20 panel board v1.05"},
        {25, "Orla 20 panel board v1.05"},
        {24, "Orla 20 panel boa~ v1.05"},
        {12, "Orla~ v1.05"},
        {7, "Orla 20"},  // no room for the version: the start of the text
    };
    for (const Case& c : cases) EXPECT_EQ(ProgramText(row, c.width), c.text) << c.width;
    EXPECT_EQ(ProgramText(UnitRow{}), "");
}

TEST(StationText, UnitLogNamesHoldPortStartAndBatch) {
    // std::tm counts years from 1900 and months from 0, so tm_mon 11 must come out as 12. Date and
    // time parts are padded to two digits, the batch number is not.
    std::tm start{};
    start.tm_year = 2026 - 1900;
    start.tm_mon = 11;
    start.tm_mday = 18;
    start.tm_hour = 5;
    start.tm_min = 3;
    start.tm_sec = 9;
    EXPECT_EQ(UnitLogName("COM7", start, 1), "COM7_2026-12-18_050309_batch1.log");
    EXPECT_EQ(UnitLogName("COM256", start, 120), "COM256_2026-12-18_050309_batch120.log");
}

TEST(StationText, SummaryCountsByResultAndTheExitCodeIsTheLowest) {
    const std::vector<UnitRow> rows = {Row("COM7", 6, 40000), Row("COM8", 3, 9000),
                                       Row("COM9", 4, 42500), Row("COM10", 6, 39000)};
    // 43000 is the duration of the batch as a whole, passed in and not added up from the rows,
    // which ran side by side. The slowest port is the row with the largest elapsedMs, here 42500.
    EXPECT_EQ(SummaryLines(2, rows, 43000),
              (std::vector<std::string>{"Batch 2: 2 finished, 1 ended early, 1 no ISP mode; 43.0 s",
                                        "Slowest: COM9, 42.5 s", "Exit code: 3"}));
    struct Case {
        std::vector<UnitRow> rows;
        int exitCode;
    };
    // A plain minimum would give -1 for the crashed row; it has to count as 0, which is also the
    // result for no rows.
    const Case cases[] = {
        {{Row("COM7", 6, 0), Row("COM8", 6, 0)}, 6},
        {{Row("COM7", 6, 0), Row("COM8", 5, 0)}, 5},
        {{Row("COM7", 2, 0), Row("COM8", 4, 0)}, 2},
        {{Row("COM7", 6, 0), Row("COM8", -1, 0)}, 0},  // a crash counts as nothing run
        {{}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(StationExitCode(c.rows), c.exitCode);
}

// The table fits any width by dropping columns, never rows; colour only when
// asked, and then only around the result.
TEST(StationTable, FitsTheWidthByDroppingColumnsNeverRows) {
    // With the table drawn at 13500 ms, this row has run for 12.5 s, shown as 0:12. Its code of -1
    // must not read as a crash, because ended is false.
    UnitRow programming = Row("COM7", -1, 0);
    programming.ended = false;
    programming.startedMs = 1000;
    programming.step = "Programming";
    programming.longStep = "Programming";
    programming.percent = 37;
    programming.longStepStartMs = 1000;
    const std::vector<UnitRow> rows = {programming, Row("COM8", 3, 9000), Row("COM256", 6, 75000)};
    struct Case {
        int columns;
        bool step, percent, time, left;
    };
    // As the width shrinks, the columns go in a fixed order: time left, percent, time, step. A
    // width of 0 stands for an unknown one and is laid out like 80.
    const Case cases[] = {
        {80, true, true, true, true},     {0, true, true, true, true},
        {60, true, true, true, true},     {50, true, true, true, false},
        {45, true, false, true, false},   {40, true, false, false, false},
        {30, false, false, false, false}, {10, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        for (const bool colour : {false, true}) {
            const std::vector<std::string> lines = TableLines(rows, 13500, c.columns, colour);
            ASSERT_EQ(lines.size(), 4u);
            // One column less than the terminal has: a line that wrapped would take two rows on
            // the screen, and the redraw, which moves up one row per line, would end up in the
            // wrong place.
            const std::size_t width = c.columns > 0 ? c.columns - 1 : 80;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::string& line = lines[i];
                // Colour codes take no room on the screen, so they are removed before the length
                // is measured.
                std::string visible = line;
                for (const char* code : {"\x1b[32m", "\x1b[31m", "\x1b[0m"})
                    for (std::size_t at; (at = visible.find(code)) != std::string::npos;)
                        visible.erase(at, std::string(code).size());
                // Only the results of the ended units are coloured.
                EXPECT_EQ(visible != line, colour && i >= 2) << line;
                EXPECT_LE(visible.size(), width) << line;
            }
            EXPECT_EQ(lines[1].find("Programming") != std::string::npos, c.step) << lines[1];
            EXPECT_EQ(lines[1].find("37 %") != std::string::npos, c.percent) << lines[1];
            EXPECT_EQ(lines[1].find("0:12") != std::string::npos, c.time) << lines[1];
            // 37 % in 12.5 s: 21.3 s left at that rate.
            EXPECT_EQ(lines[1].find("0:21") != std::string::npos, c.left) << lines[1];
            // An ended row shows its own elapsedMs, 75000 or 1:15, whatever the time of the
            // drawing.
            EXPECT_EQ(lines[3].find("1:15") != std::string::npos, c.time) << lines[3];
            // Ten columns are too few for the port name and a whole result, so the words are
            // looked for from 30 up.
            if (c.columns == 0 || c.columns >= 30) {
                EXPECT_NE(lines[1].find("running"), std::string::npos);
                EXPECT_NE(lines[2].find("no ISP mode"), std::string::npos);
                EXPECT_NE(lines[3].find("finished"), std::string::npos);
            }
            if (colour && c.columns != 10) {
                EXPECT_NE(lines[2].find("\x1b[31mno ISP mode\x1b[0m"), std::string::npos);
                EXPECT_NE(lines[3].find("\x1b[32mfinished\x1b[0m"), std::string::npos);
            }
        }
    }
}

// The program and the rate are the first columns a narrower terminal drops:
// the rate, then the program, before any of the others.
TEST(StationTable, ProgramAndRateShowWhereThereIsRoom) {
    // The rate counts from the step's first position: (110 - 10) / 12.5 s = 8.0 blocks a second.
    // The time left follows from the percent: 20 % took 12.5 s, so the other 80 % take 50 s, shown
    // as 0:50.
    UnitRow verifying = Row("COM7", -1, 0);
    verifying.ended = false;
    verifying.startedMs = 1000;
    verifying.step = "Verifying";
    verifying.longStep = "Verifying";
    verifying.percent = 20;
    verifying.longStepStartMs = 1000;
    verifying.longStepStartPosition = 10;
    verifying.position = 110;
    verifying.total = 511;
    verifying.device = "Orla 20 panel board";
    verifying.version = " v1.05";
    UnitRow ended = Row("COM8", 6, 9000);
    ended.device = verifying.device;
    ended.version = verifying.version;
    ended.position = 511;
    struct Case {
        int columns;
        const char* program;  // nullptr: no program column
        bool rate, left;
    };
    // The program column first narrows, from 25 characters to 18 and then 11, and is dropped only
    // after the rate has gone. The time left outlives both.
    const Case cases[] = {
        {120, "Orla 20 panel board v1.05", true, true},
        {100, "Orla 20 panel board v1.05", true, true},
        {90, "Orla 20 pan~ v1.05", true, true},
        {80, "Orla~ v1.05", true, true},
        {75, "Orla~ v1.05", false, true},
        {70, "Orla~ v1.05", false, true},
        {66, nullptr, false, true},
        {50, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        const std::vector<std::string> lines =
            TableLines({verifying, ended}, 13500, c.columns, false);
        ASSERT_EQ(lines.size(), 3u);
        for (const std::string& line : lines)
            EXPECT_LE(line.size(), static_cast<std::size_t>(c.columns - 1)) << line;
        EXPECT_EQ(lines[0].find("Program") != std::string::npos, c.program != nullptr) << lines[0];
        EXPECT_EQ(lines[0].find("Rate") != std::string::npos, c.rate) << lines[0];
        // The program has to stand in the running row and in the ended one, and be gone from both
        // once its column is dropped.
        for (std::size_t i : {1u, 2u}) {
            if (c.program) {
                EXPECT_NE(lines[i].find(c.program), std::string::npos) << lines[i];
            }
            EXPECT_EQ(lines[i].find("Orla") != std::string::npos, c.program != nullptr);
        }
        // 100 blocks in 12.5 s; an ended run has no rate.
        EXPECT_EQ(lines[1].find(" 8.0/s") != std::string::npos, c.rate) << lines[1];
        EXPECT_EQ(lines[2].find("/s"), std::string::npos) << lines[2];
        EXPECT_EQ(lines[1].find("Verifying") != std::string::npos, true) << lines[1];
        EXPECT_EQ(lines[1].find("0:50") != std::string::npos, c.left) << lines[1];
    }
}

TEST(StationTable, ARedrawGoesBackOverTheLastDrawing) {
    // The second argument is the number of lines drawn before: 0 on the first drawing, so the
    // cursor does not move up. Each line ends with an erase to the end of the row, which removes
    // what a longer old line left there, and the closing "\n" puts the cursor below the table,
    // where the next move up starts counting.
    EXPECT_EQ(RedrawText({"a", "b"}, 0), "\ra\x1b[K\n\rb\x1b[K\n");
    EXPECT_EQ(RedrawText({"a", "b"}, 2), "\x1b[2A\ra\x1b[K\n\rb\x1b[K\n");
}

}  // namespace
}  // namespace isp::station
