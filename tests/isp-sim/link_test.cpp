// The command link of the boot loader: frames, resynchronisation, module
// version, line speed, and the faults the device can be told to show.
#include <gtest/gtest.h>

#include "config/settings.h"
#include "device_model.h"
#include "sim_client.h"

namespace isp::sim::test {
namespace {

SimOptions Options(int code = 64, ImageKind kind = ImageKind::Kind120K) {
    SimOptions o;
    o.deviceCode = code;
    o.kind = kind;
    o.linkPath = "unused";
    return o;
}

TEST(SimLink, CommandsBeforeTheGreetingAreIgnored) {
    DeviceModel model(Options());
    ModelLine line(model);
    Client c(line);
    EXPECT_FALSE(c.Sync(1));
    EXPECT_EQ(c.Greet(), "ISP-Ready");
    EXPECT_TRUE(c.Sync(1));
}

TEST(SimLink, ABadFrameGetsNoAcknowledgeUntilTheLinkIsResynchronised) {
    DeviceModel model(Options());
    ModelLine line(model);
    Client c(line);
    c.Greet();
    ASSERT_TRUE(c.Sync(0xCAFEF00D));
    ASSERT_TRUE(c.Exec(Hex("8A FB FF")));
    struct Case {
        const char* what;
        int index;  // byte of the frame to change (from the end when negative)
        uint8_t flip;
    } cases[] = {{"body byte", 3, 0x01}, {"check byte", -3, 0x80}, {"length byte", 2, 0x02}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes frame = c.Frame(Hex("8A FB FF"));
        const std::size_t at = k.index >= 0 ? static_cast<std::size_t>(k.index)
                                            : frame.size() + static_cast<std::size_t>(k.index);
        frame[at] = static_cast<char>(frame[at] ^ k.flip);
        line.Write(frame);
        EXPECT_EQ(c.ReadAll(), "");
        ASSERT_TRUE(c.Sync(0x1000 + static_cast<uint32_t>(k.index)));
        EXPECT_TRUE(c.Exec(Hex("8A FB FF")));
    }
}

TEST(SimLink, ScrambledZerosAreStuffedAndUnderstood) {
    DeviceModel model(Options());
    ModelLine line(model);
    Client c(line);
    c.Greet();
    // Find a key under which some byte of the command scrambles to 00.
    uint32_t key = 1;
    for (;; ++key) {
        LinkScrambler probe = c.link;
        probe.key = key;
        probe.scrambling = true;
        bool zero = false;
        for (char ch : Hex("8A 00 00"))
            zero = zero || probe.ScrambleByte(static_cast<uint8_t>(ch)) == 0;
        if (zero) break;
    }
    ASSERT_TRUE(c.Sync(key));
    EXPECT_NE(c.Frame(Hex("8A 00 00")).find(Bytes("\0\x55", 2)), std::string::npos);
    c.link.key = key;
    EXPECT_TRUE(c.Exec(Hex("8A 00 00")));
}

TEST(SimLink, ModuleVersionInItsThreeForms) {
    struct Case {
        ModuleFormat format;
        const char* version;
        Bytes reply;
    } cases[] = {
        {ModuleFormat::New, "106", Bytes("v1.06") + static_cast<char>('v' + '1' + '.' + '0' + '6')},
        {ModuleFormat::Old, "", Hex("31 30 33 94")},
        {ModuleFormat::Dash, "", "-"},
    };
    for (const Case& k : cases) {
        SimOptions o = Options();
        o.moduleFormat = k.format;
        if (*k.version) o.moduleVersion = k.version;
        DeviceModel model(o);
        ModelLine line(model);
        Client c(line);
        c.Greet();
        ASSERT_TRUE(c.Sync(77));
        c.Send("Y");
        EXPECT_EQ(c.ReadAll(), k.reply);
    }
}

TEST(SimLink, SpeedChangeIsAcknowledgedAtTheOldSpeed) {
    DeviceModel model(Options(2, ImageKind::Kind32K));  // code 2: 24 MHz clock
    ModelLine line(model, 38400);
    Client c(line);
    model.ServiceFunction(line.NowUs());
    EXPECT_EQ(c.ReadAll(), "?");
    c.Greet();
    ASSERT_TRUE(c.Sync(42));
    // 0xFFF3 on a 24 MHz device is 57,600 bit/s.
    EXPECT_TRUE(c.Exec(Hex("3A F3 FF")));
    EXPECT_FALSE(c.Exec(Hex("8A FB FF"))) << "the old speed is garbled now";
    line.SetSpeed(57600);
    ASSERT_TRUE(c.Sync(43));
    EXPECT_TRUE(c.Exec(Hex("8A FB FF")));
    EXPECT_FALSE(c.Exec(Hex("3A 34 12"))) << "an unknown speed word";
}

TEST(SimLink, Faults) {
    struct Case {
        const char* fault;
        const char* replies;  // replies to five "8A" commands after the greeting and C4
    } cases[] = {
        {"nak=3", "+-+++"},          // C4 is command 1
        {"mute-after=4", "+++"},     // commands 5 and 6 get nothing
        {"drop-tx=10", "+++++"},     // byte 10 is C4's "+", after the 9 of the ready text
        {"corrupt-rx=20", "+++++"},  // inside the resynchronisation packets: no harm
        {"noise=2", "\xA5\x5A\x13\xE7+++++"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fault);
        SimOptions o = Options();
        Fault f;
        ASSERT_TRUE(ParseFault(k.fault, f));
        o.faults.push_back(f);
        DeviceModel model(o);
        ModelLine line(model);
        Client c(line);
        c.Greet();
        c.Sync(100);
        Bytes got;
        for (int i = 0; i < 5; ++i) {
            c.Send(Hex("8A FB FF"));
            got += c.ReadAll(100);
        }
        EXPECT_EQ(got, k.replies);
    }
}

TEST(SimLink, DelayedReplies) {
    SimOptions o = Options();
    Fault f;
    ASSERT_TRUE(ParseFault("delay=700@2", f));
    o.faults.push_back(f);
    DeviceModel model(o);
    ModelLine line(model);
    Client c(line);
    c.Greet();
    ASSERT_TRUE(c.Sync(1));
    const uint64_t before = line.NowUs();
    EXPECT_TRUE(c.Exec(Hex("8A FB FF"), 1200));
    EXPECT_GE(line.NowUs() - before, 700000u);
    EXPECT_FALSE(ParseFault("delay=", f));
    EXPECT_FALSE(ParseFault("nak=0", f));
    EXPECT_FALSE(ParseFault("shout=3", f));
}

TEST(SimLink, GsmModuleAnswersTheDefaultRestoreAfterItsRestart) {
    SimOptions o = Options(27, ImageKind::Kind120K);
    o.firmwareBaud = 4800;
    DeviceModel model(o);
    ModelLine line(model, 19200);
    Client c(line);
    // Enter at 9,600 (0x3066): the firmware at 4,800 does not hear it.
    line.SetSpeed(9600);
    line.Write(Hex("FF FF") + config::EntryCode("27") + Hex("66 30"));
    EXPECT_EQ(c.ReadAll(), "");
    line.SetSpeed(4800);
    line.Write(Hex("FF FF") + config::EntryCode("27") + Hex("66 30"));
    line.SetSpeed(9600);
    EXPECT_EQ(c.ReadAll(), "?");
    c.Greet();
    ASSERT_TRUE(c.Sync(8));
    ASSERT_TRUE(c.Exec(Hex("F4")));
    for (uint32_t baud : {19200u, 9600u}) {
        line.SetSpeed(baud);
        line.Write("$029D\r\n");
        EXPECT_EQ(c.ReadAll(), "") << baud;
    }
    line.SetSpeed(4800);
    line.Write("noise$029D\r\n");
    EXPECT_EQ(c.ReadAll(), "$8295\r\n");
    line.Write("$0FFF009D\r\n");
    EXPECT_EQ(c.ReadAll(500), "$8F00\r\n");
    EXPECT_EQ(model.DefaultRestores(), 1u);
}

TEST(SimLink, GsmModuleWithoutAnEntryRowAnswersTheDefaultRestoreAtTheToolsSpeed) {
    // Code 38 has no entry code: it starts in its boot loader, and after F4
    // its firmware must be found at 19,200, the first of the tool's speeds.
    DeviceModel model(Options(38, ImageKind::Kind120K));
    ModelLine line(model, 115200);
    Client c(line);
    c.Greet();
    ASSERT_TRUE(c.Sync(2));
    ASSERT_TRUE(c.Exec(Hex("F4")));
    line.SetSpeed(19200);
    line.Write("$029D\r\n");
    EXPECT_EQ(c.ReadAll(), "$8295\r\n");
}

}  // namespace
}  // namespace isp::sim::test
