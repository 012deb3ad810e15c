// The faults isp-sim can be told to show: the --fault text, and faults placed
// on the way into ISP mode and on the n-th frame of one command.
#include <gtest/gtest.h>

#include "config/settings.h"
#include "device_model.h"
#include "sim_client.h"

namespace isp::sim::test {
namespace {

TEST(SimFaultText, ParsesAndPrintsBack) {
    struct Case {
        const char* text;
        FaultType type;
        FaultPlace place;
        uint32_t n;
        uint8_t command;
        uint32_t ms;
    } cases[] = {
        {"drop-rx=67", FaultType::DropRx, FaultPlace::Count, 67, 0, 0},
        {"mute-after=0", FaultType::MuteAfter, FaultPlace::Count, 0, 0, 0},
        {"delay=1500", FaultType::Delay, FaultPlace::Count, 0, 0, 1500},
        {"delay=700@2", FaultType::Delay, FaultPlace::Count, 2, 0, 700},
        {"drop-rx@W", FaultType::DropRx, FaultPlace::Command, 1, 'W', 0},
        {"drop-tx@##5", FaultType::DropTx, FaultPlace::Command, 5, '#', 0},
        {"corrupt-rx@L#129", FaultType::CorruptRx, FaultPlace::Command, 129, 'L', 0},
        {"corrupt-tx@0xC4", FaultType::CorruptTx, FaultPlace::Command, 1, 0xC4, 0},
        {"nak@0x95#2", FaultType::Nak, FaultPlace::Command, 2, 0x95, 0},
        {"mute@k", FaultType::MuteAfter, FaultPlace::Command, 1, 'k', 0},
        {"noise@:", FaultType::Noise, FaultPlace::Command, 1, ':', 0},
        {"delay=1500@0xF4", FaultType::Delay, FaultPlace::Command, 1, 0xF4, 1500},
        {"drop-rx@entry", FaultType::DropRx, FaultPlace::Entry, 1, 0, 0},
        {"mute@entry", FaultType::MuteAfter, FaultPlace::Entry, 1, 0, 0},
        {"delay=1500@entry", FaultType::Delay, FaultPlace::Entry, 1, 0, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Fault f;
        ASSERT_TRUE(ParseFault(c.text, f));
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.place, c.place);
        EXPECT_EQ(f.n, c.n);
        EXPECT_EQ(f.command, c.command);
        EXPECT_EQ(f.ms, c.ms);
        EXPECT_EQ(FaultText(f), c.text);
    }
    // The hexadecimal name of a printable opcode is the same command.
    Fault f;
    ASSERT_TRUE(ParseFault("nak@0x23#5", f));
    EXPECT_EQ(FaultText(f), "nak@##5");
}

TEST(SimFaultText, RefusesWhatWouldNeverFire) {
    for (const char* text : {"drop",      "drop-rx",   "drop-rx=", "nak=0",    "shout=3",
                             "delay=",    "delay=5@0", "delay@W",  "mute=3",   "mute-after@W",
                             "nak@entry", "nak@",      "nak@w",    "nak@0xC5", "nak@0x9",
                             "nak@W#0",   "nak@W#",    "nak@W1",   "nak@W#x",  "drop-rx@entry#2",
                             "nak@##5#2", "delay=x@W"}) {
        SCOPED_TRACE(text);
        Fault f;
        EXPECT_FALSE(ParseFault(text, f));
    }
}

SimOptions WithFault(const char* text, int code = 64) {
    SimOptions o;
    o.deviceCode = code;
    o.kind = ImageKind::Kind120K;
    o.linkPath = "unused";
    Fault f;
    EXPECT_TRUE(ParseFault(text, f)) << text;
    o.faults.push_back(f);
    return o;
}

// After the greeting and C4: 8A, "Y", 8A, 8A, each sent without a
// resynchronisation, and what came back for each.
std::vector<Bytes> FourCommands(const char* text) {
    DeviceModel model(WithFault(text));
    ModelLine line(model);
    Client c(line);
    c.Greet();
    c.Sync(100);
    std::vector<Bytes> replies;
    for (const char* command : {"8A FB FF", "59", "8A FB FF", "8A FB FF"}) {
        c.Send(Hex(command));
        replies.push_back(c.ReadAll(100));
    }
    return replies;
}

TEST(SimFaultPlace, ActsOnTheNamedFrameOfOneCommand) {
    const Bytes v = Bytes("v1.09") + static_cast<char>('v' + '1' + '.' + '0' + '9');
    Bytes vCorrupt = v;
    vCorrupt[0] = static_cast<char>('v' ^ 0x10);
    const Bytes noise("\xA5\x5A\x13\xE7", 4);
    struct Case {
        const char* text;
        std::vector<Bytes> replies;
    } cases[] = {
        {"nak@0x8A#2", {"+", v, "-", "+"}},
        {"nak@Y", {"+", "-", "+", "+"}},
        {"drop-tx@0x8A#3", {"+", v, "+", ""}},
        {"corrupt-tx@Y", {"+", vCorrupt, "+", "+"}},
        {"noise@0x8A#2", {"+", v, noise + "+", "+"}},
        {"mute@Y", {"+", "", "", ""}},
        {"mute@0x8A#2", {"+", v, "", ""}},
        // A lost or damaged request: no reply, and the boot loader's key
        // now lags the sender's, so the frames after it fail too.
        {"drop-rx@Y", {"+", "", "", ""}},
        {"corrupt-rx@0x8A#2", {"+", v, "", ""}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(FourCommands(k.text), k.replies);
    }
}

TEST(SimFaultPlace, ALostRequestIsMendedByAResynchronisation) {
    DeviceModel model(WithFault("drop-rx@Y"));
    ModelLine line(model);
    Client c(line);
    c.Greet();
    ASSERT_TRUE(c.Sync(100));
    c.Send(Hex("59"));
    EXPECT_EQ(c.ReadAll(100), "");
    ASSERT_TRUE(c.Sync(200));
    c.Send(Hex("59"));  // the second "Y" is not the placed one
    EXPECT_EQ(c.ReadAll(100).substr(0, 5), "v1.09");
}

TEST(SimFaultPlace, DelayHoldsBackOnlyThatReply) {
    DeviceModel model(WithFault("delay=1500@0x8A#2"));
    ModelLine line(model);
    Client c(line);
    c.Greet();
    ASSERT_TRUE(c.Sync(1));
    EXPECT_TRUE(c.Exec(Hex("8A FB FF"), 100));
    EXPECT_FALSE(c.Exec(Hex("8A FB FF"), 1200));
    EXPECT_EQ(c.ReadAll(400), "+");  // the late reply
    EXPECT_TRUE(c.Exec(Hex("8A FB FF"), 100));
}

// Code 1 woken by its code at 4,800 bit/s; what arrives until the line is
// quiet for 1.6 s.
Bytes EntryReply(const char* text) {
    SimOptions o = WithFault(text, 1);
    o.kind = ImageKind::Kind32K;
    DeviceModel model(o);
    ModelLine line(model, 4800);
    Client c(line);
    line.Write(Hex("FF FF") + config::EntryCode("1") + Hex("B2 FF"));
    return c.ReadAll(1600);
}

TEST(SimFaultPlace, EntryFaultsActOnTheWakeUpAndItsPrompt) {
    const Bytes noise("\xA5\x5A\x13\xE7", 4);
    struct Case {
        const char* text;
        Bytes reply;
    } cases[] = {
        {"drop-rx=99", "?"},  // no fault: the code is 9 bytes long
        {"drop-rx@entry", ""},        {"corrupt-rx@entry", ""},  {"drop-tx@entry", ""},
        {"corrupt-tx@entry", "/"},  // "?" with bit 4 flipped
        {"noise@entry", noise + "?"}, {"delay=1500@entry", "?"}, {"mute@entry", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(EntryReply(k.text), k.reply);
    }
}

}  // namespace
}  // namespace isp::sim::test
