// The USB-serial adapter of isp-sim on virtual time: what the chip holds back
// and when it hands it over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "adapter_model.h"

namespace isp::sim {
namespace {

// Gives AdapterModel byte arrivals at chosen times and checks when the bytes come out again,
// without waiting in real time. All times are in microseconds, and kMs turns milliseconds into
// them. A byte waits for the next multiple of the period unless a full packet forms first. The
// period is either a fixed number or read from a file that may change while bytes are held.
constexpr uint64_t kMs = 1000;

// Sets the fields directly, so the timing cases do not depend on the option parser.
AdapterOptions Fixed(uint32_t ms) {
    AdapterOptions o;
    o.ftdi = true;
    o.periodMs = ms;
    return o;
}

TEST(AdapterModel, HandsOverAtTheNextTickOrAtOnceWithAFullPacket) {
    struct Case {
        const char* name;
        uint32_t periodMs;
        std::vector<uint64_t> arrivalsUs;
        std::vector<std::pair<uint64_t, std::size_t>> handOvers;  // (time, bytes)
        // Counted once per hand-over, from its oldest byte: arrivals at 97 and 100 ms handed over
        // at 112 ms give 15 ms, not 15 + 12.
        uint64_t heldUs;
    };
    std::vector<uint64_t> packet, packetAndMore;
    // The 62nd byte arrives at 100 ms + 61 * 100 us = 106.1 ms, before the tick at 112 ms, so the
    // full packet decides the time.
    for (int i = 0; i < 62; ++i) packet.push_back(100 * kMs + i * 100);
    packetAndMore = packet;
    for (int i = 0; i < 5; ++i) packetAndMore.push_back(107 * kMs + i * 100);
    const Case cases[] = {
        // Ticks fall on multiples of the period (the chip's clock runs on).
        {"one byte waits for the tick", 16, {100 * kMs}, {{112 * kMs, 1}}, 12 * kMs},
        {"a byte on a tick goes at once", 16, {112 * kMs}, {{112 * kMs, 1}}, 0},
        {"bytes of one period go together", 16, {97 * kMs, 100 * kMs}, {{112 * kMs, 2}}, 15 * kMs},
        {"a byte after the tick waits for the next",
         16,
         {100 * kMs, 113 * kMs},
         {{112 * kMs, 1}, {128 * kMs, 1}},
         12 * kMs + 15 * kMs},
        {"62 bytes go at once", 16, packet, {{106 * kMs + 100, 62}}, 6 * kMs + 100},
        {"the rest of a packet waits for the tick",
         16,
         packetAndMore,
         {{106 * kMs + 100, 62}, {112 * kMs, 5}},
         6 * kMs + 100 + 5 * kMs},
        {"a 1 ms timer", 1, {100 * kMs + 300}, {{101 * kMs, 1}}, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdapterModel chip(Fixed(c.periodMs));
        // All arrivals are entered first, so a hand-over must leave out bytes that arrive later:
        // the one at 112 ms must not take the byte of 113 ms.
        for (uint64_t t : c.arrivalsUs) chip.Arrive(t);
        for (const auto& [at, bytes] : c.handOvers) {
            EXPECT_EQ(chip.NextHandOver(), at);
            EXPECT_EQ(chip.HandOver(at - 1), 0u) << "nothing before its time";
            EXPECT_EQ(chip.HandOver(at), bytes);
        }
        EXPECT_EQ(chip.Held(), 0u);
        EXPECT_EQ(chip.HeldUs(), c.heldUs);
        EXPECT_EQ(chip.HandOvers(), c.handOvers.size());
    }
}

TEST(AdapterModel, ThePeriodFileIsReadWheneverItIsNeeded) {
    char path[] = "/tmp/isp-latency.XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The stream closes within the statement, so the model reads the finished text.
    std::ofstream(path) << "16\n";
    AdapterOptions o;
    std::string error;
    ASSERT_TRUE(ParseAdapterOption("--adapter", "ftdi", o, error));
    ASSERT_TRUE(ParseAdapterOption("--adapter-latency", path, o, error));
    AdapterModel chip(o);
    EXPECT_EQ(chip.PeriodMs(), 16u);
    chip.Arrive(100 * kMs + 300);
    EXPECT_EQ(chip.NextHandOver(), 112 * kMs);
    std::ofstream(path) << "1\n";  // the tool lowers it while the byte waits
    // The due time is worked out again for a byte already waiting: from 100.3 ms the next multiple
    // of 16 is 112, of 1 it is 101.
    EXPECT_EQ(chip.NextHandOver(), 101 * kMs);
    std::ofstream(path) << "";  // being rewritten: the last good value holds
    EXPECT_EQ(chip.PeriodMs(), 1u);
    std::ofstream(path) << "300\n";  // no chip's value
    EXPECT_EQ(chip.PeriodMs(), 1u);
    ::unlink(path);
    // With the file deleted, the last good value still holds.
    EXPECT_EQ(chip.PeriodMs(), 1u);
}

TEST(AdapterModel, Options) {
    struct Case {
        const char* option;
        const char* value;
        bool ok;
        uint32_t periodMs;
        const char* file;
    };
    // A refused value leaves the default period of 16 and no file name. The limits 1 and 255 are
    // accepted, 0 and 256 are not.
    const Case cases[] = {
        {"--adapter", "ftdi", true, 16, ""},
        {"--adapter", "pl2303", false, 16, ""},
        {"--adapter-latency", "1", true, 1, ""},
        {"--adapter-latency", "255", true, 255, ""},
        {"--adapter-latency", "0", false, 16, ""},
        {"--adapter-latency", "256", false, 16, ""},
        {"--adapter-latency", "/x/t", true, 16, "/x/t"},
        {"--adapter-latency", "", false, 16, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        AdapterOptions o;
        std::string error;
        EXPECT_EQ(ParseAdapterOption(c.option, c.value, o, error), c.ok);
        EXPECT_EQ(error.empty(), c.ok);
        EXPECT_EQ(o.periodMs, c.periodMs);
        EXPECT_EQ(o.periodFile, c.file);
    }
}

}  // namespace
}  // namespace isp::sim
