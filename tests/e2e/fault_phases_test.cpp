// Line faults at the commands of an update that only some kinds send: the
// speed raise ":", the option registers "5" of Kind28K/56K, the key halves
// "(" and "T", and the option bytes of Kind137351 (the option keys "1", the
// reading "5", the writing "3").  Each case is one complete unattended
// update by the real isp program against the real isp-sim with one fault
// placed at one such command; the cases run a few at a time, each on a
// station of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>

#include "programs.h"
#include "station.h"

namespace isp::e2e {
namespace {

struct Kind {
    const char* name;
    ImageKind kind;
    const char* simKind;
    uint8_t device;
};

// A legacy kind with module 1.09: key command, speed raised to 38,400.
const Kind kKind32K{"Kind32K_code1", ImageKind::Kind32K, "32K", 1};
// Option registers "8", "6", "5" in the handshake.
const Kind kKind56K{"Kind56K_code13", ImageKind::Kind56K, "56K", 13};
// "(" and "T" open the erase.
const Kind kKind512K{"Kind512K_code6", ImageKind::Kind512K, "512K", 6};
// Option keys "1" twice, option bytes read with "5", written with "3".
const Kind kKind137351{"Kind137351_code63", ImageKind::Kind137351, "137351", 63};

constexpr std::size_t kOptionBytesOffset = 137344;

// The bound on a run; a silent device is given up within about 70 s.
constexpr int kRunBoundSeconds = 150;

// What a case ends with: 6 (the success line once, the memory holds the
// program) or 4 (no success line).
struct Case {
    const Kind* kind;
    const char* fault;
    int code;
    // A run that ends early has not touched the memory (it ended before the
    // erase, and wrote no option bytes).
    bool untouched = true;
};

// The replies to these commands either are repeated until they get through
// or, when they are wrong or missing for good, end the run before the
// erase.  A late reply is sent 400 ms after the tool's 1.2 s wait ran out.
const Case kCases[] = {
    // The speed raise: its "+" comes at the old speed, then the new one.
    {&kKind32K, "drop-rx@:", 6},
    {&kKind32K, "drop-tx@:", 6},
    {&kKind32K, "corrupt-tx@:", 6},
    {&kKind32K, "nak@:", 6},
    {&kKind32K, "delay=1600@:", 6},
    {&kKind32K, "mute@:", 4},
    // The key command of the legacy kind.
    {&kKind32K, "drop-tx@(", 6},
    {&kKind32K, "nak@T", 6},
    {&kKind32K, "mute@T", 4},
    // The option registers of Kind56K: a reply that does not come whole
    // ("-" is one byte) is asked for again; three bytes that are not the
    // registers end the run.
    {&kKind56K, "drop-rx@5", 6},
    {&kKind56K, "drop-tx@5", 6},
    {&kKind56K, "corrupt-tx@5", 4},
    {&kKind56K, "nak@5", 6},
    {&kKind56K, "delay=1600@5", 6},
    {&kKind56K, "mute@5", 4},
    // The keys that open Kind512K's erase.
    {&kKind512K, "drop-rx@(", 6},
    {&kKind512K, "corrupt-tx@(", 6},
    {&kKind512K, "nak@(", 6},
    {&kKind512K, "drop-rx@T", 6},
    // The key was taken: the repeated "T" is refused, and the run ends
    // before the erase.
    {&kKind512K, "drop-tx@T", 4},
    {&kKind512K, "nak@T", 6},
    {&kKind512K, "mute@T", 4},
    // The option bytes of Kind137351.
    {&kKind137351, "drop-tx@1", 6},
    {&kKind137351, "nak@1#2", 6},
    {&kKind137351, "mute@1#2", 4},
    {&kKind137351, "drop-rx@5", 6},
    {&kKind137351, "drop-tx@5", 6},
    {&kKind137351, "corrupt-tx@5", 6},
    {&kKind137351, "mute@5", 4},
    {&kKind137351, "drop-rx@3", 6},
    {&kKind137351, "drop-tx@3", 6},
    {&kKind137351, "nak@3", 6},
    {&kKind137351, "mute@3", 4, false},
};

struct CaseRun {
    const Case* c;
    Bytes program, older;
    std::unique_ptr<Station> station;
    IspProcess run;
    bool started = false, finished = false;
};

void Check(CaseRun& r, const IspOutcome& out) {
    const Case& c = *r.c;
    SCOPED_TRACE(std::string(c.kind->name) + " --fault " + c.fault);
    std::cout << "[phases] " << c.kind->name << " | " << c.fault << " | exit " << out.code << " | "
              << static_cast<int>(out.seconds) << " s" << std::endl;
    EXPECT_FALSE(out.killed) << "still running after " << kRunBoundSeconds << " s\n" << out.output;
    EXPECT_EQ(out.signal, 0) << out.output;
    EXPECT_FALSE(out.Has("Sanitizer")) << out.output;
    EXPECT_EQ(out.code, c.code) << out.output;
    EXPECT_TRUE(r.station->PortFree());
    const Bytes memory = r.station->StopAndDump();
    const Bytes trace = r.station->sim.ReadFile("sim.trace");
    // The fault did happen where it was placed.
    EXPECT_NE(trace.find("fault: "), std::string::npos) << out.output;
    std::string why;
    const bool holds = HoldsProgram(memory, r.program, c.kind->kind, c.kind->device, why);
    if (c.code == 6) {
        EXPECT_EQ(out.Count("program successfully updated"), 1) << out.output;
        EXPECT_TRUE(holds) << why;
        if (c.kind->kind == ImageKind::Kind137351) {
            EXPECT_EQ(memory.substr(kOptionBytesOffset, 7), r.program.substr(kOptionBytesOffset, 7))
                << "the option bytes were not written";
        }
    } else {
        EXPECT_FALSE(out.Has("program successfully updated")) << out.output;
        if (c.untouched) {
            EXPECT_TRUE(memory == r.older) << "the device was written";
        }
    }
}

// Runs side by side: enough to overlap the silent cases' waits, few enough
// to keep the others' replies well inside the tool's waits.
constexpr std::size_t kRunsAtOnce = 4;

TEST(FaultPhases, FaultsAtTheCommandsOnlySomeKindsSend) {
    std::vector<CaseRun> runs;
    for (const Case& c : kCases) {
        CaseRun r;
        r.c = &c;
        const Kind& k = *c.kind;
        r.program = ShortProgram(k.kind, k.device, "1.05 2010-01-01", 71);
        r.older = OlderProgram(k.kind, k.device, r.program, 72);
        // Kind137351's device holds other option bytes (the first one not
        // above 3, so no restart is needed to unprotect it), so the run
        // writes them with "3".
        if (k.kind == ImageKind::Kind137351) r.older[kOptionBytesOffset + 3] = '\x55';
        runs.push_back(std::move(r));
    }
    // The silent cases first, so that the quick ones fill the time beside them.
    std::stable_partition(runs.begin(), runs.end(),
                          [](const CaseRun& r) { return r.c->code == 4; });
    std::size_t next = 0, running = 0, finished = 0;
    while (finished < runs.size()) {
        if (running < kRunsAtOnce && next < runs.size()) {
            CaseRun& r = runs[next++];
            const Kind& k = *r.c->kind;
            r.station = std::make_unique<Station>(
                std::vector<std::string>{"--device", std::to_string(k.device), "--kind", k.simKind,
                                         "--fault", r.c->fault, "--trace", "@/sim.trace"},
                r.older);
            ASSERT_TRUE(r.station->Ready()) << r.c->fault;
            const std::string delivery = r.station->Delivery({r.program});
            ASSERT_FALSE(delivery.empty());
            r.run = r.station->Start(delivery);
            r.started = true;
            ++running;
            ::usleep(100000);  // starts spread out
        }
        for (CaseRun& r : runs) {
            if (!r.started || r.finished) continue;
            if (r.run.Poll(0) && r.run.Elapsed() <= kRunBoundSeconds) continue;
            r.finished = true;
            --running;
            ++finished;
            Check(r, r.run.Finish(kRunBoundSeconds));
        }
        ::usleep(20000);
    }
}

}  // namespace
}  // namespace isp::e2e
