// The fault matrix: complete unattended updates by the real isp program
// against the real isp-sim, with one line fault placed at one phase of the
// run, for every fault and phase and three memory kinds.  docs/faults.md
// lists the matrix with its outcomes and bounds.
//
// One test is one memory kind under half of the faults, at every phase; its
// cases run side by side, each on a station (and port) of its own, so that
// the silent cases, which wait out the tool's bounds, overlap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "programs.h"
#include "station.h"

namespace isp::e2e {
namespace {

enum class Fault {
    LostRequest,     // a byte of the request lost on the line
    LostReply,       // the reply's first byte lost
    DamagedRequest,  // a bit of the request flipped: the frame fails its check
    DamagedReply,    // a bit of the reply's first byte flipped
    Refused,         // "-" instead of the reply
    Noise,           // junk bytes before the reply
    LateReply,       // the reply sent after the tool's wait for it ran out
    Silent,          // the device answers nothing from there on
};

enum class Phase {
    Entry,          // the wake-up code and the boot loader's "?"
    Handshake,      // the link synchronisation (C4) after the greeting
    ModuleVersion,  // "Y"
    VersionRead,    // "W", the device's program header
    Erase,          // "k"
    BlankCheck,     // 95
    Programming,    // the "#" in the middle of the written blocks
    Verify,         // the "L" in the middle of the verify
    Restart,        // F4
};

const Phase kPhases[] = {Phase::Entry,       Phase::Handshake, Phase::ModuleVersion,
                         Phase::VersionRead, Phase::Erase,     Phase::BlankCheck,
                         Phase::Programming, Phase::Verify,    Phase::Restart};

const char* Name(Fault f) {
    switch (f) {
        case Fault::LostRequest:
            return "LostRequest";
        case Fault::LostReply:
            return "LostReply";
        case Fault::DamagedRequest:
            return "DamagedRequest";
        case Fault::DamagedReply:
            return "DamagedReply";
        case Fault::Refused:
            return "Refused";
        case Fault::Noise:
            return "Noise";
        case Fault::LateReply:
            return "LateReply";
        case Fault::Silent:
            return "Silent";
    }
    return "";
}

const char* Name(Phase p) {
    switch (p) {
        case Phase::Entry:
            return "entry";
        case Phase::Handshake:
            return "handshake";
        case Phase::ModuleVersion:
            return "module version";
        case Phase::VersionRead:
            return "version read";
        case Phase::Erase:
            return "erase";
        case Phase::BlankCheck:
            return "blank check";
        case Phase::Programming:
            return "programming";
        case Phase::Verify:
            return "verify";
        case Phase::Restart:
            return "restart";
    }
    return "";
}

struct Kind {
    const char* name;
    ImageKind kind;
    const char* simKind;
    uint8_t device;
    uint32_t eraseWaitMs;  // the tool's wait for the erase's acknowledge
    // "L" requests before the verify's (the version read of the legacy kinds).
    uint32_t earlierBlockChecks;
};

// A legacy kind with the key command (module 1.09, speed raised to 38,400),
// and the two kinds whose erase waits longest.
const Kind kKinds[] = {
    {"Kind32K_code1", ImageKind::Kind32K, "32K", 1, 1200, 1},
    {"Kind512K_code6", ImageKind::Kind512K, "512K", 6, 60000, 0},
    {"Kind137351_code63", ImageKind::Kind137351, "137351", 63, 10000, 0},
};

// What a case must end with.
enum class Expect {
    Done,       // exit 6, the success line, the memory holds the program
    NoIspMode,  // exit 3, the memory untouched
    EndsEarly,  // exit 4, no success line; the memory untouched when it ends before the erase
};

// The tool's wait for the reply at a phase: a late reply comes this much
// later than that, while the tool lets the line fall quiet (a second)
// before it repeats.
constexpr uint32_t kLateByMs = 400;
// The bound on a run: every run must end by itself within it.  The longest
// chain of waits the tool's rules give a silent device is a command tried
// four times, the last three each after a quiet second and a link
// synchronisation of up to four 1.2 s waits with a quiet second between
// them: 4 x W + 3 x 9.6 s for a reply wait W.  With the 10 s erase wait of
// Kind137351 that is about 69 s; the compare's five restarts about 55 s.
constexpr int kRunBoundSeconds = 120;

// Where isp-sim places the fault (docs/isp-sim.md).
std::string Place(const Kind& k, Phase phase, const Bytes& program) {
    const WrittenRange range = WrittenPart(k.kind);
    const uint32_t blocks = static_cast<uint32_t>((range.end - range.first) / 128);
    switch (phase) {
        case Phase::Entry:
            return "entry";
        case Phase::Handshake:
            return "0xC4";
        case Phase::ModuleVersion:
            return "Y";
        case Phase::VersionRead:
            return "W";
        case Phase::Erase:
            return "k";
        case Phase::BlankCheck:
            return "0x95";
        case Phase::Programming:
            return "##" + std::to_string(WrittenBlocks(k.kind, program) / 2);
        case Phase::Verify:
            return "L#" + std::to_string(k.earlierBlockChecks + blocks / 2);
        case Phase::Restart:
            return "0xF4";
    }
    return "";
}

uint32_t ReplyWaitMs(const Kind& k, Phase phase) {
    return phase == Phase::Erase ? k.eraseWaitMs : 1200;
}

// The fault's --fault text for isp-sim at a phase; empty when it has no
// meaning there.
std::string FaultText(const Kind& k, Fault fault, Phase phase, const Bytes& program) {
    const std::string at = "@" + Place(k, phase, program);
    switch (fault) {
        case Fault::LostRequest:
            return "drop-rx" + at;
        case Fault::LostReply:
            return "drop-tx" + at;
        case Fault::DamagedRequest:
            return "corrupt-rx" + at;
        case Fault::DamagedReply:
            return "corrupt-tx" + at;
        case Fault::Refused:
            return phase == Phase::Entry ? std::string() : "nak" + at;  // no command to refuse
        case Fault::Noise:
            return "noise" + at;
        case Fault::LateReply:
            return "delay=" + std::to_string(ReplyWaitMs(k, phase) + kLateByMs) + at;
        case Fault::Silent:
            // Silent from the erase on: Kind512K falls silent at the key
            // command "(" that opens its erase.  Silent at its "k" the run
            // would wait out four 60 s acknowledge waits, about 4.5 minutes
            // (docs/faults.md); the 60 s wait itself is in the other cases.
            if (phase == Phase::Erase && k.eraseWaitMs > 20000) return "mute@(";
            return "mute" + at;
    }
    return "";
}

// The outcome the tool's rules give (docs/faults.md explains each).
Expect Expected(const Kind& k, Fault fault, Phase phase) {
    if (phase == Phase::Entry)
        // The wake-up code is sent once and the "?" awaited once: a fault
        // there means no ISP mode, except junk before the "?", which the
        // wait passes over.
        return fault == Fault::Noise ? Expect::Done : Expect::NoIspMode;
    if (fault == Fault::Silent) return Expect::EndsEarly;
    // F4's "+" is the device's last word before it runs its firmware: when
    // that reply does not arrive intact, the repeats reach a firmware that
    // does not answer.  The device holds the verified program; the run does
    // not claim it.
    if (phase == Phase::Restart && fault != Fault::LostRequest && fault != Fault::DamagedRequest &&
        fault != Fault::Refused)
        return Expect::EndsEarly;
    // "-" is how a module without a version number answers "Y": the tool
    // then sends no key command, and a legacy module of 1.03 or later
    // refuses the erase without it.  Nothing is written.
    if (phase == Phase::ModuleVersion && fault == Fault::Refused &&
        (k.kind == ImageKind::Kind32K || k.kind == ImageKind::Kind64K))
        return Expect::EndsEarly;
    return Expect::Done;
}

bool BeforeTheErase(Phase phase) {
    return phase == Phase::Entry || phase == Phase::Handshake || phase == Phase::ModuleVersion ||
           phase == Phase::VersionRead;
}

int ExpectedCode(Expect e) {
    switch (e) {
        case Expect::Done:
            return 6;
        case Expect::NoIspMode:
            return 3;
        case Expect::EndsEarly:
            return 4;
    }
    return -1;
}

// Runs side by side within one kind's test: enough to overlap the waits of
// the silent cases, few enough that the programming runs among them keep
// their replies well inside the tool's waits on a small machine.  Starts are
// spread out, so that the programs' start-up work does not come all at once.
constexpr std::size_t kRunsAtOnce = 6;
constexpr useconds_t kStartGapUs = 100000;

struct CaseRun {
    Fault fault;
    Phase phase;
    std::string faultText;
    Expect expect;
    std::unique_ptr<Station> station;
    IspProcess run;
    IspOutcome out;
    bool started = false, finished = false;
    bool rerun = false;
};

// A run that ended otherwise than the table says, but safely: by itself,
// without a crash, without claiming success, its port free.
bool SafeButUnexpected(const CaseRun& c) {
    const IspOutcome& out = c.out;
    return out.code != ExpectedCode(c.expect) && !out.killed && out.signal == 0 &&
           !out.Has("Sanitizer") && !out.Has("runtime error") &&
           !out.Has("program successfully updated") && c.station->PortFree();
}

// The tool acts on a reply at once; it stays quiet for a second or more
// only when it did not get a reply in time.  Every run here depends on
// 1.2 s waits, and on a busy machine a pseudo-terminal can hold a byte for
// a second: a "?" that comes too late means no ISP mode, a late acknowledge
// of "T" or F4 cannot be repeated.  isp-sim's trace shows it as the tool
// quiet for that long after the device opened its port or sent a reply,
// before the fault under test acted (from there on the tool's waits may be
// its answer to the fault).  Such an end is a fault of the machine, not the
// one under test.  Returns the trace's line after the silence; empty: none.
constexpr double kHeldMs = 900;

std::string MachineDelayInTrace(const std::string& trace) {
    double since = -1;       // the device's last word (or its port opened), ms
    bool exchanged = false;  // the tool has spoken since
    std::size_t start = 0;
    for (std::size_t end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = trace.substr(start, end - start);
        // "  1234.567 rx   4800N 00 69" or "  1234.567 -- note"
        const double ms = std::atof(line.c_str());
        const std::size_t time = line.find_first_not_of(' ');
        const std::size_t kindAt = line.find_first_not_of(' ', line.find(' ', time));
        if (time == std::string::npos || kindAt == std::string::npos) continue;
        const std::string kind = line.substr(kindAt, 2);
        if (kind == "--") {
            if (line.find("-- fault: ", kindAt) == kindAt) break;
            if (line.find("-- port opened", kindAt) == kindAt) {
                since = ms;
                exchanged = false;
            }
        } else if (kind == "tx") {
            since = ms;
            exchanged = false;
        } else if (kind == "rx") {
            if (!exchanged && since >= 0 && ms - since >= kHeldMs) return line;
            exchanged = true;
        }
    }
    return std::string();
}

// Cases that wait out the tool's bounds go first, so that the quick ones
// fill the time beside them.
bool Slow(const Kind& k, const CaseRun& c) {
    return c.fault == Fault::Silent || (c.phase == Phase::Erase && k.eraseWaitMs > 1200) ||
           (c.phase == Phase::Restart && c.expect == Expect::EndsEarly);
}

void Check(const Kind& k, const Bytes& program, const Bytes& older, CaseRun& c) {
    const ::testing::TestResult& result =
        *::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int partsBefore = result.total_part_count();
    SCOPED_TRACE(std::string(k.name) + ", " + Name(c.fault) + " at the " + Name(c.phase) +
                 " (--fault " + c.faultText + ")");
    const IspOutcome& out = c.out;
    std::cout << "[matrix] " << k.name << " | " << Name(c.fault) << " | " << Name(c.phase) << " | "
              << c.faultText << " | exit " << out.code << " | " << static_cast<int>(out.seconds)
              << " s" << (out.Has("program successfully updated") ? " | success line" : "")
              << std::endl;
    // Never a hang, never a crash.
    EXPECT_FALSE(out.killed) << "still running after " << kRunBoundSeconds << " s\n" << out.output;
    EXPECT_EQ(out.signal, 0) << out.output;
    EXPECT_FALSE(out.Has("Sanitizer")) << out.output;
    EXPECT_FALSE(out.Has("runtime error")) << out.output;
    EXPECT_EQ(out.code, ExpectedCode(c.expect)) << out.output;
    // The port is free for the next program at once.
    EXPECT_TRUE(c.station->PortFree());

    const Bytes memory = c.station->StopAndDump();
    // The fault did happen where it was placed.
    EXPECT_NE(c.station->sim.ReadFile("sim.trace").find("fault: "), std::string::npos);
    std::string why;
    const bool holdsProgram = HoldsProgram(memory, program, k.kind, k.device, why);
    // Never a success line unless the device holds the program.
    if (out.Has("program successfully updated")) {
        EXPECT_TRUE(holdsProgram) << "success claimed, but " << why << "\n" << out.output;
    }
    if (c.expect == Expect::Done) {
        EXPECT_EQ(out.Count("program successfully updated"), 1) << out.output;
        EXPECT_TRUE(holdsProgram) << why;
    } else {
        EXPECT_FALSE(out.Has("program successfully updated")) << out.output;
        if (BeforeTheErase(c.phase)) {
            EXPECT_TRUE(memory == older) << "the device was written";
        }
        if (c.phase == Phase::Restart) {
            EXPECT_TRUE(holdsProgram) << why;
        }
    }
    if (result.total_part_count() != partsBefore) {
        // The emulator's view of the case's end, for the one who reads the failure.
        const Bytes trace = c.station->sim.ReadFile("sim.trace");
        std::size_t from = trace.size();
        for (int lines = 0; lines < 60 && from > 0; lines += trace[--from] == '\n') {
        }
        std::cout << "--- end of the isp-sim trace of " << c.faultText << "\n"
                  << trace.substr(from) << "---\n";
    }
}

// isp-sim's trace once it has caught up with the tool: the emulator notes
// the tool's close of the port after everything the tool sent before it, so
// the trace is whole when every "port opened" has its "port closed".  An
// emulator held up on a busy machine writes its lines late, and a trace read
// as the tool ends would miss the very silence that shows the delay.
std::string SettledTrace(const Station& station) {
    auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    };
    std::string trace = station.sim.ReadFile("sim.trace");
    for (int waited = 0; waited < 10000; waited += 20) {
        if (count(trace, "-- port opened") <= count(trace, "-- port closed")) break;
        ::usleep(20000);
        trace = station.sim.ReadFile("sim.trace");
    }
    return trace;
}

// One test: a kind under half of the faults at every phase (the matrix is
// split so that the two halves of the heaviest kind can run side by side).
struct Part {
    Kind kind;
    const char* faultsName;
    std::vector<Fault> faults;
};

void PrintTo(const Part& p, std::ostream* os) {
    *os << p.kind.name << "_" << p.faultsName;
}

std::vector<Part> Parts() {
    std::vector<Part> parts;
    for (const Kind& k : kKinds) {
        parts.push_back(
            {k,
             "LostOrDamaged",
             {Fault::LostRequest, Fault::LostReply, Fault::DamagedRequest, Fault::DamagedReply}});
        parts.push_back({k,
                         "RefusedNoisyLateOrSilent",
                         {Fault::Refused, Fault::Noise, Fault::LateReply, Fault::Silent}});
    }
    return parts;
}

class FaultMatrix : public ::testing::TestWithParam<Part> {};

TEST_P(FaultMatrix, EachFaultAtEachPhase) {
    const Kind& k = GetParam().kind;
    // Kind512K's program is short, but the erase still has to clear the
    // whole older program.
    const Bytes program = ShortProgram(k.kind, k.device, "1.05 2010-01-01", 7);
    const Bytes older = OlderProgram(k.kind, k.device, program, 99);

    std::vector<CaseRun> cases;
    for (Fault fault : GetParam().faults)
        for (Phase phase : kPhases) {
            CaseRun c;
            c.fault = fault;
            c.phase = phase;
            c.faultText = FaultText(k, fault, phase, program);
            c.expect = Expected(k, fault, phase);
            if (!c.faultText.empty()) cases.push_back(std::move(c));
        }
    std::stable_partition(cases.begin(), cases.end(),
                          [&k](const CaseRun& c) { return Slow(k, c); });

    // One delivery serves every station; the first station keeps it.
    std::vector<std::unique_ptr<Station>> done;
    std::string delivery;
    auto launch = [&](CaseRun& c) {
        if (c.station) done.push_back(std::move(c.station));
        c.station = std::make_unique<Station>(
            std::vector<std::string>{"--device", std::to_string(k.device), "--kind", k.simKind,
                                     "--fault", c.faultText, "--trace", "@/sim.trace"},
            older);
        if (!c.station->Ready()) return false;
        if (delivery.empty()) delivery = c.station->Delivery({program});
        if (delivery.empty()) return false;
        c.run = c.station->Start(delivery);
        return true;
    };
    std::size_t next = 0, running = 0, finished = 0;
    int reruns = 0;
    while (finished < cases.size()) {
        if (running < kRunsAtOnce && next < cases.size()) {
            CaseRun& c = cases[next++];
            ASSERT_TRUE(launch(c)) << c.faultText;
            c.started = true;
            ++running;
            ::usleep(kStartGapUs);
        }
        for (CaseRun& c : cases) {
            if (!c.started || c.finished) continue;
            if (c.run.Poll(0) && c.run.Elapsed() <= kRunBoundSeconds) continue;
            c.out = c.run.Finish(kRunBoundSeconds);
            const std::string delay = !c.rerun && SafeButUnexpected(c)
                                          ? MachineDelayInTrace(SettledTrace(*c.station))
                                          : std::string();
            if (!delay.empty()) {
                std::cout << "[matrix] " << k.name << " | " << Name(c.fault) << " | "
                          << Name(c.phase) << " | " << c.faultText << " | exit " << c.out.code
                          << ", not " << ExpectedCode(c.expect)
                          << ", the tool held up before: " << delay << " | run once more"
                          << std::endl;
                ++reruns;
                c.rerun = true;
                c.station->StopAndDump();
                ASSERT_TRUE(launch(c)) << c.faultText;
                continue;
            }
            c.finished = true;
            --running;
            ++finished;
            Check(k, program, older, c);
        }
        ::usleep(20000);
    }
    // A case run twice passed only on its second run: the count shows how
    // often the machine, not the tool, was at fault.
    std::cout << "[matrix] " << k.name << " | " << GetParam().faultsName << " | " << reruns
              << " case(s) run once more" << std::endl;
    RecordProperty("reruns", reruns);
}

INSTANTIATE_TEST_SUITE_P(E2E, FaultMatrix, ::testing::ValuesIn(Parts()),
                         [](const ::testing::TestParamInfo<Part>& info) {
                             return std::string(info.param.kind.name) + "_" + info.param.faultsName;
                         });

}  // namespace
}  // namespace isp::e2e
