// Every way into ISP mode, end to end: one device of each entry routine and
// special sequence is updated by the real isp program against isp-sim; and
// the runs that cannot reach a device end by themselves with their codes.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "programs.h"
#include "station.h"

namespace isp::e2e {
namespace {

struct EntryCase {
    const char* name;
    uint8_t device;
    std::vector<std::string> extra;  // further isp-sim options
    int signal = 0;                  // what the operator does once the tool waits (0: nothing)
    const char* logged = nullptr;    // a line the log must show
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class EveryEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EveryEntry, ReachesTheBootLoaderAndUpdates) {
    const EntryCase& c = GetParam();
    const Bytes program = HeaderProgram(ImageKind::Kind28K, c.device, "1.05 2010-01-01", 11);
    std::vector<std::string> args{
        "--device", std::to_string(c.device), "--kind", "28K", "--trace", "@/sim.trace"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // The operator acts once the tool has the port open, and the tool lets
    // the line settle for 100 ms after opening it, throwing away what comes:
    // the device's first answer comes later than that.
    Station station(LateFirstAnswer(args, c.signal != 0 ? 400 : 150));
    ASSERT_TRUE(station.Ready());
    const std::string delivery = station.Delivery({program});
    // The operator's part (a service function, switching the device off and
    // on) comes while the tool waits for it.
    std::thread operatorHand;
    bool portOpened = true;
    if (c.signal != 0) {
        operatorHand = std::thread([&station, &c, &portOpened] {
            portOpened = AwaitTrace(station, "sim.trace", "port opened", 120);
            station.sim.Signal(c.signal);
        });
    }
    IspOutcome out = station.Run(delivery);
    if (operatorHand.joinable()) operatorHand.join();
    EXPECT_TRUE(portOpened) << out.output;
    EXPECT_EQ(out.code, 6) << out.output;
    EXPECT_EQ(out.Count("program successfully updated"), 1) << out.output;
    if (c.logged) {
        EXPECT_TRUE(out.Has(c.logged)) << out.output;
    }
    std::string why;
    EXPECT_TRUE(HoldsProgram(station.StopAndDump(), program, ImageKind::Kind28K, c.device, why))
        << why;
}

INSTANTIATE_TEST_SUITE_P(
    E2E, EveryEntry,
    ::testing::Values(
        EntryCase{"plain_code1", 1, {}, 0, "Increase RS speed"},
        EntryCase{"plain_code13", 13, {}, 0, nullptr},
        EntryCase{"service_function_code2", 2, {}, SIGUSR2, "Starting ISP mode"},
        EntryCase{"service_function_code4", 4, {}, SIGUSR2, nullptr},
        EntryCase{"speed_stepping_code3", 3, {}, 0, nullptr},
        EntryCase{"request_answer_code7", 7, {}, 0, nullptr},
        EntryCase{"dalf_code10", 10, {}, 0, nullptr},
        EntryCase{"modem_preamble_code11", 11, {}, 0, nullptr},
        EntryCase{"alternating_code27", 27, {}, 0, nullptr},
        EntryCase{"bus_card_code14", 14, {}, 0, "ok #3"},
        EntryCase{"bus_card_substitute_code15", 15, {}, 0, "ok #3"},
        EntryCase{"bus_card_code59", 59, {}, 0, nullptr},
        EntryCase{"once_code17", 17, {}, 0, nullptr},
        EntryCase{"three_codes_third_code19", 19, {"--answers-code", "3"}, 0, nullptr},
        EntryCase{"three_codes_code56", 56, {}, 0, nullptr},
        EntryCase{"speed_list_code21", 21, {}, 0, "Setting up RS 6400 bps"},
        EntryCase{"speed_list_code49", 49, {}, 0, "Setting up RS 19200 bps"},
        EntryCase{"hex_frames_code24", 24, {}, 0, "recd = 63 ="},
        EntryCase{"slow_bytes_code46", 46, {}, 0, nullptr},
        EntryCase{"code_and_byte_code48", 48, {}, 0, nullptr},
        EntryCase{"no_prompt_code50", 50, {}, 0, nullptr},
        EntryCase{"key_exchange_code51", 51, {}, SIGUSR1, "Power off and next power on the device"},
        EntryCase{"greeting_answer_code53", 53, {}, SIGUSR2, nullptr},
        EntryCase{"plain_code63", 63, {}, 0, nullptr},
        EntryCase{"already_in_boot_loader_code64", 64, {}, 0, nullptr}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// Runs that cannot reach a device end by themselves: a device that does not
// answer its way into ISP mode and one of another memory kind with 3, a port
// that does not exist with 2 (and a line on standard error that says so).
TEST(Unattended, RunsThatReachNoDeviceEndByThemselves) {
    struct Case {
        const char* name;
        std::vector<std::string> sim;
        std::vector<std::string> args;
        int code;
        const char* logged;
    };
    const Case cases[] = {
        {"silent line", {"--device", "5", "--kind", "56K"}, {"7", "FULLAUTO"}, 3, nullptr},
        {"wrong kind", {"--device", "13", "--kind", "32K"}, {"7", "FULLAUTO"}, 3, nullptr},
        {"missing port",
         {"--device", "13", "--kind", "56K"},
         {"8", "FULLAUTO"},
         2,
         "does not exist"},
    };
    for (const Case& c : cases) {
        const Bytes program = HeaderProgram(ImageKind::Kind56K, 13, "1.05 2010-01-01", 12);
        Station station(c.sim);
        ASSERT_TRUE(station.Ready()) << c.name;
        IspOutcome out = station.Run(station.Delivery({program}), c.args, 60);
        EXPECT_TRUE(out.exited) << c.name << "\n" << out.output;
        EXPECT_EQ(out.code, c.code) << c.name << "\n" << out.output;
        EXPECT_FALSE(out.Has("Erasing")) << c.name << "\n" << out.output;
        if (c.logged) {
            EXPECT_TRUE(out.Has(c.logged)) << c.name << "\n" << out.output;
        }
    }
}

// The log mirror on standard output going away (isp 7 FULLAUTO | head -n 1)
// must not cost the device its update.
TEST(Unattended, AClosedStandardOutputDoesNotStopTheUpdate) {
    const Bytes program = HeaderProgram(ImageKind::Kind56K, 13, "1.05 2010-01-01", 13);
    Station station(LateFirstAnswer({"--device", "13", "--kind", "56K"}));
    ASSERT_TRUE(station.Ready());
    IspOutcome out = station.Run(station.Delivery({program}), {"7", "FULLAUTO"}, 120, true);
    EXPECT_TRUE(out.exited) << out.output;
    EXPECT_EQ(out.code, 6) << out.output;
    std::string why;
    EXPECT_TRUE(HoldsProgram(station.StopAndDump(), program, ImageKind::Kind56K, 13, why)) << why;
}

}  // namespace
}  // namespace isp::e2e
