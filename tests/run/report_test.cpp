// The run's report: what whole runs record (result, reason, versions, blocks
// written, the time of each phase) on virtual time, the phase clock, and the
// whole-line append that several stations share a report file through.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <thread>

#include "boot_loader.h"
#include "concurrent_appends.h"
#include "package/device_table.h"
#include "package_file.h"
#include "run/run_report_json.h"
#include "run/run_steps.h"
#include "run_fixture.h"

namespace isp::test {
namespace {

// A program for the monitoring station whose option bytes need no
// unprotect restart.
Bytes StationProgram(uint32_t seed = 1) {
    Bytes p = ProgramFor(ImageKind::Kind137351, 64, "1.06 2010-01-01", seed);
    p[137344] = 0x01;
    FillSignatureTable(ImageKind::Kind137351, reinterpret_cast<uint8_t*>(&p[0]), p.size());
    return p;
}

// A monitoring station (device 64, already in its boot loader) with a
// Kind137351 program, unattended, as the whole-run tests use it.
struct ReportRun : RunFixture {
    Bytes program;
    PackageFile file;
    BootLoader boot;

    explicit ReportRun(std::vector<Bytes> programs = {StationProgram()})
        : RunFixture(ImageKind::Kind137351, 64),
          program(programs.front()),
          file(programs),
          boot(device, op.now, ImageKind::Kind137351) {
        env.executablePath = file.Path();
        session.AutoMode = true;
        session.SessionResult = 0;
        boot.options = OptionBytesReply(0xAA, Options());
        boot.header = HeaderType3(64, "1.05 2008-11-20");
    }

    const uint8_t* Options() const {
        return reinterpret_cast<const uint8_t*>(program.data()) + 137344;
    }
    std::size_t Writes() const { return boot.Commands(opcode::kWriteBlock).size(); }
    const RunReport& Report() const { return rc.report; }
};

const RunPhase kProgrammingPhases[] = {RunPhase::Erase, RunPhase::BlankCheck, RunPhase::Programming,
                                       RunPhase::Verify};

TEST(RunReport, AnUpdateRecordsWhatItFoundAndDid) {
    ReportRun r;
    RunProgramming(r.rc);
    const RunReport& report = r.Report();
    EXPECT_FALSE(report.noRun);
    EXPECT_TRUE(std::regex_match(report.start, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << report.start;
    EXPECT_EQ(report.port, "COM1");
    EXPECT_EQ(report.deviceCode, 64);
    EXPECT_EQ(report.deviceName, FindDevice(64)->name);
    EXPECT_EQ(report.fileVersion, "1.06 2010-01-01");  // without the header's padding
    EXPECT_EQ(report.deviceVersion, "1.05 2008-11-20");
    EXPECT_EQ(report.moduleVersion, "1.06");
    EXPECT_EQ(report.result, 6);
    EXPECT_EQ(report.reason, "");
    EXPECT_EQ(report.blocksWritten, r.Writes());
    EXPECT_EQ(report.blocksWritten, 1020u);
    // The device is in its boot loader already: its entry sends nothing and
    // takes no time.  Every later phase took some; together they fit in the run.
    uint64_t total = 0;
    for (std::size_t i = 0; i < kRunPhases; ++i) {
        const RunPhase phase = static_cast<RunPhase>(i);
        if (phase != RunPhase::Entry) {
            EXPECT_GT(report.PhaseMs(phase), 0u) << PhaseName(phase);
        }
        total += report.PhaseMs(phase);
    }
    EXPECT_LE(total, r.op.now);
}

TEST(RunReport, TheSameProgramWritesNothingAndTimesNoProgramming) {
    ReportRun r;
    r.boot.header = HeaderType3(64, "1.06 2010-01-01");
    r.boot.Hold(std::vector<uint8_t>(r.program.begin(), r.program.end()));
    RunProgramming(r.rc);
    const RunReport& report = r.Report();
    EXPECT_EQ(report.result, 5);
    EXPECT_EQ(report.reason, "");
    EXPECT_EQ(report.deviceVersion, "1.06 2010-01-01");
    EXPECT_EQ(report.blocksWritten, 0u);
    for (RunPhase phase : kProgrammingPhases)
        EXPECT_EQ(report.PhaseMs(phase), 0u) << PhaseName(phase);
    EXPECT_GT(report.PhaseMs(RunPhase::VersionCheck), 0u);  // the compare
    EXPECT_GT(report.PhaseMs(RunPhase::Closing), 0u);
}

// Every way a run ends early or without programming names its reason, and
// the result is the one this run reached.
TEST(RunReport, EveryEarlyEndNamesItsReason) {
    struct Case {
        const char* name;
        std::function<void(ReportRun&)> set;
        int result;
        const char* reason;
        bool programmed;  // the erase phase was timed
    };
    auto stopAfterTenBlocks = [](ReportRun& r) {
        r.op.onPump = [&r] {
            if (r.Writes() == 10 && !r.linkState.StopRequest) r.linkState.RequestStop();
        };
    };
    const Case cases[] = {
        {"program choice cancelled",
         [](ReportRun& r) {
             r.window.manual = true;
             r.package.ProgramList = {" 1: one", " 2: two"};
         },
         0, "program choice cancelled", false},
        {"port dialog cancelled",
         [](ReportRun& r) {
             r.device.SetChosenPort("");
             r.window.portConfirmed = false;
         },
         0, "no port chosen", false},
        {"silent greeting", [](ReportRun& r) { r.boot.ready = ""; }, 3, "no ready reply", false},
        {"another kind's ready text", [](ReportRun& r) { r.boot.ready = "ISP ready"; }, 3,
         "unexpected ready reply", false},
        {"silent module", [](ReportRun& r) { r.boot.version = Bytes(); }, 4,
         "module version not read in 3 tries", false},
        {"silent header", [](ReportRun& r) { r.boot.header = Bytes(); }, 4,
         "no valid program header after 5 requests", false},
        {"another device's program",
         [](ReportRun& r) { r.boot.header = HeaderType3(63, "1.05 2008-11-20"); }, 6,
         "versions conflict", false},
        {"newer program in the device",
         [](ReportRun& r) { r.boot.header = HeaderType3(64, "1.07 2011-01-01"); }, 6,
         "device holds a newer program", false},
        {"never blank", [](ReportRun& r) { r.boot.blank = "..x"; }, 4, "blank check failed 3 times",
         true},
        {"never verifies", [](ReportRun& r) { r.boot.keepsWrites = false; }, 4,
         "verify failed 3 times", true},
        {"Stop while programming", stopAfterTenBlocks, 4, "stopped", true},
        {"option bytes never kept",
         [](ReportRun& r) {
             uint8_t other[7];
             for (int k = 0; k < 7; ++k) other[k] = r.Options()[k] ^ 0x55;
             other[0] = 4;
             r.boot.options = OptionBytesReply(0xAA, other);
         },
         4, "started over too often", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportRun r({StationProgram(1), StationProgram(2)});
        c.set(r);
        RunProgramming(r.rc);
        const RunReport& report = r.Report();
        EXPECT_FALSE(report.noRun);
        EXPECT_EQ(report.result, c.result);
        EXPECT_EQ(report.reason, c.reason);
        // Stop may come before or after the last block's acknowledge.
        if (c.reason == std::string("stopped")) {
            EXPECT_LE(r.Writes() - report.blocksWritten, 1u);
        } else {
            EXPECT_EQ(report.blocksWritten, r.Writes());
        }
        EXPECT_EQ(report.PhaseMs(RunPhase::Erase) > 0, c.programmed);
    }
}

// The Program command's walk through the package ends with a call that
// finds no program left: that call is no run and is not reported.
TEST(RunReport, ACallPastTheLastProgramIsNoRun) {
    ReportRun r;
    r.package.ProgramIndex = 2;
    RunProgramming(r.rc);
    EXPECT_TRUE(r.Report().noRun);
    EXPECT_TRUE(r.boot.seen.empty());
}

TEST(RunReport, PhasesAddUpAcrossPassesAndTheClockWrap) {
    RunReport report;
    report.EnterPhase(RunPhase::Entry, 0xFFFFFF00u);  // 256 ms before the wrap
    report.EnterPhase(RunPhase::Handshake, 100);
    report.LeavePhase(250);  // the set-up of a second pass
    report.EnterPhase(RunPhase::Handshake, 1000);
    report.EnterPhase(RunPhase::Erase, 1100);
    report.LeavePhase(1600);
    report.LeavePhase(9000);  // outside every phase: counted nowhere
    EXPECT_EQ(report.PhaseMs(RunPhase::Entry), 356u);
    EXPECT_EQ(report.PhaseMs(RunPhase::Handshake), 250u);
    EXPECT_EQ(report.PhaseMs(RunPhase::Erase), 500u);
    EXPECT_EQ(report.PhaseMs(RunPhase::Closing), 0u);
    RunPhase last;
    ASSERT_TRUE(report.LastPhase(last));
    EXPECT_EQ(last, RunPhase::Erase);
    EXPECT_FALSE(RunReport().LastPhase(last));

    EXPECT_EQ(UtcTimestamp(1700000000), "2023-11-14T22:13:20Z");
    report.EndedBecause("no ready reply");
    report.EndedBecause("stopped");  // the first reason stays
    EXPECT_EQ(report.reason, "no ready reply");
}

// A folder for report files, removed with everything in it.
using ReportFolder = TempFolder;

// Several threads, each with a file handle of its own, append long lines
// to one file at once: every line arrives whole, also when each line goes
// out in two writes.  (Processes: tests/posix.)
TEST(AppendWholeLine, ConcurrentHandlesLeaveOnlyWholeLines) {
    for (const LineWriteCase& write : LineWriteCases()) {
        SCOPED_TRACE(write.name);
        ReportFolder folder;
        const std::string path = folder.Path("report.jsonl");
        constexpr int kWriters = 4, kLinesEach = 25;
        std::vector<std::thread> writers;
        std::atomic<int> failures{0};
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back([&, w] {
                std::string error;
                for (int i = 0; i < kLinesEach; ++i)
                    if (!AppendWholeLine(path, AppendersLine(w), error, write.lineWrite))
                        ++failures;
            });
        for (std::thread& t : writers) t.join();
        EXPECT_EQ(failures, 0);
        ExpectWholeLines(path, kWriters, kLinesEach);
    }
}

// The report line: every key in alphabetical order, texts not learnt as
// null, and the device's Latin-1 texts as valid JSON in UTF-8.
TEST(RunReportJson, KeysInOrderNullsAndEscapedTexts) {
    RunReport report;
    report.start = "2026-12-15T06:23:49Z";
    report.port = "COM7";
    report.deviceCode = 13;
    report.deviceVersion = std::string("1.04 \"a\\b\"\n\x01\xE9", 13);
    report.result = 4;
    report.reason = "stopped";
    report.blocksWritten = 448;
    report.phaseMs[static_cast<std::size_t>(RunPhase::Programming)] = 37369;
    report.prescribedWaitMs = 100;
    EXPECT_EQ(RunReportJson(report),
              "{\"blocks_written\":448,\"device_code\":13,\"device_name\":null,"
              "\"device_version\":\"1.04 \\\"a\\\\b\\\"\\n\\u0001\xC3\xA9\","
              "\"file_version\":null,\"module_version\":null,"
              "\"phases_ms\":{\"blank_check\":0,\"closing\":0,\"entry\":0,\"erase\":0,"
              "\"handshake\":0,\"programming\":37369,\"verify\":0,\"version_check\":0},"
              "\"port\":\"COM7\",\"prescribed_waits_ms\":100,\"reason\":\"stopped\",\"result\":4,"
              "\"result_meaning\":\"ISP mode reached, then ended early\","
              "\"start\":\"2026-12-15T06:23:49Z\"}");
    EXPECT_EQ(RunReportJson(RunReport{}).find("\"device_code\":null"), 20u);
}

// The value of key in a report line, read as a strict JSON string: well-formed
// UTF-8 (no overlong form, no surrogate), no raw byte below 0x20, no raw DEL
// or U+0080-U+009F, only JSON's escapes.  The text comes back decoded to
// UTF-8; false when the value breaks any of that.
bool ReadJsonString(const std::string& line, const std::string& key, std::string& value) {
    const std::string start = "\"" + key + "\":\"";
    std::size_t at = line.find(start);
    if (at == std::string::npos) return false;
    at += start.size();
    value.clear();
    auto put = [&value](uint32_t code) {
        if (code < 0x80) {
            value += static_cast<char>(code);
        } else if (code < 0x800) {
            value += static_cast<char>(0xC0 | code >> 6);
            value += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            value += static_cast<char>(0xE0 | code >> 12);
            value += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            value += static_cast<char>(0x80 | (code & 0x3F));
        }
    };
    while (at < line.size()) {
        const unsigned char c = static_cast<unsigned char>(line[at]);
        if (c == '"') return true;
        if (c < 0x20 || c == 0x7F) return false;
        if (c == '\\') {
            if (at + 1 >= line.size()) return false;
            const char e = line[at + 1];
            const char* simple = "\"\\/bfnrt";
            const char* plain = "\"\\/\b\f\n\r\t";
            if (const char* found = e ? std::strchr(simple, e) : nullptr) {
                value += plain[found - simple];
                at += 2;
                continue;
            }
            if (e != 'u' || at + 6 > line.size()) return false;
            const std::string hex = line.substr(at + 2, 4);
            if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
            put(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
            at += 6;
            continue;
        }
        std::size_t len = c < 0x80                 ? 1
                          : c >= 0xC2 && c <= 0xDF ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
        if (len == 0 || at + len > line.size()) return false;
        uint32_t code = len == 1 ? c : c & (0x7F >> len);
        for (std::size_t i = 1; i < len; ++i) {
            const unsigned char next = static_cast<unsigned char>(line[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[len] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        if (code >= 0x80 && code <= 0x9F) return false;
        value += line.substr(at, len);
        at += len;
    }
    return false;
}

// Every byte value in a Latin-1 text of the report comes out as valid JSON
// and reads back as that character; a UTF-8 port name stays encoded once,
// and a port name that is not UTF-8 still gives valid UTF-8.
TEST(RunReportJson, EveryTextIsValidUtf8WithoutRawControls) {
    std::string allBytes;
    for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
    allBytes += '\0';
    // allBytes as UTF-8: each byte its Latin-1 character.
    std::string allAsUtf8;
    for (unsigned char b : allBytes) {
        if (b < 0x80) {
            allAsUtf8 += static_cast<char>(b);
        } else {
            allAsUtf8 += static_cast<char>(0xC0 | b >> 6);
            allAsUtf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    struct Case {
        const char* name;
        std::string RunReport::*field;
        const char* key;
        std::string text;
        std::string read;  // what the JSON string holds, in UTF-8
    };
    const Case cases[] = {
        {"device name, every byte", &RunReport::deviceName, "device_name", allBytes, allAsUtf8},
        {"program text, every byte", &RunReport::fileVersion, "file_version", allBytes, allAsUtf8},
        {"device version, CSI and its UTF-8 form", &RunReport::deviceVersion, "device_version",
         "\x9b\x31m \xc2\x9b\x32J", "\xc2\x9b\x31m \xc3\x82\xc2\x9b\x32J"},
        {"reason, DEL", &RunReport::reason, "reason",
         "a\x7f"
         "b",
         "a\x7f"
         "b"},
        {"UTF-8 port name kept", &RunReport::port, "port", "/dev/ttyUSB-\xc3\xa9\xe2\x82\xac",
         "/dev/ttyUSB-\xc3\xa9\xe2\x82\xac"},
        {"port name with stray bytes", &RunReport::port, "port", "COM\xe9\x9b\xc2",
         "COM\xc3\xa9\xc2\x9b\xc3\x82"},
        {"port name with C1 in UTF-8", &RunReport::port, "port", "p\xc2\x9b\x7f", "p\xc2\x9b\x7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunReport report;
        report.*c.field = c.text;
        const std::string line = RunReportJson(report);
        std::string read;
        ASSERT_TRUE(ReadJsonString(line, c.key, read)) << line;
        EXPECT_EQ(read, c.read);
    }
}

}  // namespace
}  // namespace isp::test
