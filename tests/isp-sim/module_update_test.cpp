// The ISP-module update of code 40: an old module takes a Kind32K payload
// into its module area, restarts with the newer module, and then takes the
// firmware of its own kind.
#include <gtest/gtest.h>

#include "config/settings.h"
#include "device_model.h"
#include "sim_client.h"

namespace isp::sim::test {
namespace {

constexpr uint16_t kRaiseWord = 0xDD0F;  // code 40's speed raise: 57,600 bit/s

SimOptions Code40(const char* moduleVersion) {
    SimOptions o;
    o.deviceCode = 40;
    o.kind = ImageKind::Kind120K;
    o.linkPath = "unused";
    const std::string v = moduleVersion;
    if (v == "old") {
        o.moduleFormat = ModuleFormat::Old;
    } else if (v == "dash") {
        o.moduleFormat = ModuleFormat::Dash;
    } else {
        o.moduleVersion = v;
    }
    return o;
}

// The code at 19,200 with the speed word 0x9832, as the first attempt sends it.
bool Enter(Client& c) {
    c.line().SetSpeed(19200);
    c.line().Write(Hex("FF FF") + config::EntryCode("40") + Hex("32 98"));
    return c.AwaitPrompt();
}

// Handshake with the firmware's kind, and the speed raise of a module that
// tells a version of 1.06 or later.
std::string Handshake120K(Client& c, std::string& version) {
    std::string e = Handshake(c, ImageKind::Kind120K, version);
    if (e.empty() && version >= "106") e = RaiseSpeed(c, kRaiseWord, 57600);
    return e;
}

TEST(SimModuleUpdate, OldModuleTakesThePayloadThenItsFirmware) {
    struct Case {
        const char* module;   // --module-version
        const char* updated;  // --updated-module-version
        const char* told;     // what the tool makes of the first "Y"
    } cases[] = {
        {"108", "109", "108"},
        {"100", "110", "100"},
        {"old", "109", "000"},
        {"dash", "109", "000"},
    };
    const Bytes firmware = SampleImage(ImageKind::Kind120K, 5);
    const Bytes payload = SampleImage(ImageKind::Kind32K, 6);
    const Bytes before = SampleImage(ImageKind::Kind120K, 4);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.module);
        SimOptions o = Code40(k.module);
        o.updatedModuleVersion = k.updated;
        DeviceModel model(o);
        ASSERT_TRUE(model.LoadMemory(before));
        ModelLine line(model, 19200);
        Client c(line);

        // The payload pass: the handshake and "W" of the firmware's kind, then
        // everything in the Kind32K form, on the module area.
        ASSERT_TRUE(Enter(c));
        std::string version;
        ASSERT_EQ(Handshake120K(c, version), "");  // ready text "ISP-Ready"
        EXPECT_EQ(version, k.told);
        bool equal = true;
        ASSERT_EQ(Compare(c, ImageKind::Kind32K, payload, equal), "");
        EXPECT_FALSE(equal);
        bool restarted = false;
        ASSERT_EQ(WritePhase(c, ImageKind::Kind32K, payload, 40, restarted), "");
        ASSERT_TRUE(c.Exec(Hex("F4")));
        EXPECT_TRUE(model.ModuleArea() == payload);
        EXPECT_TRUE(model.Memory() == before) << "the firmware is not touched by the payload";
        EXPECT_EQ(model.Loader().ModuleVersion(), k.updated);

        // The module restarts into its new boot loader: the tool, in restart
        // mode, listens at 19,200 and sends nothing until the "?".  The first
        // "?" may come while the tool is still at the raised speed.
        line.Pause(300);
        line.SetSpeed(19200);
        ASSERT_TRUE(c.AwaitPrompt(1500));
        ASSERT_EQ(Handshake120K(c, version), "");
        EXPECT_EQ(version, k.updated);
        ASSERT_EQ(Compare(c, ImageKind::Kind120K, firmware, equal), "");
        EXPECT_FALSE(equal);
        ASSERT_EQ(WritePhase(c, ImageKind::Kind120K, firmware, 40, restarted), "");
        ASSERT_TRUE(c.Exec(Hex("F4")));
        EXPECT_EQ(model.Mode(), DeviceMode::Firmware);
        EXPECT_TRUE(model.Memory() == firmware);
        EXPECT_TRUE(model.ModuleArea() == payload);

        // A later run wakes the firmware as usual and finds it the same.
        ASSERT_TRUE(Enter(c));
        ASSERT_EQ(Handshake120K(c, version), "");
        EXPECT_EQ(version, k.updated);
        ASSERT_EQ(Compare(c, ImageKind::Kind120K, firmware, equal), "");
        EXPECT_TRUE(equal);
    }
}

TEST(SimModuleUpdate, PayloadNotWrittenAndVerifiedLeavesTheModuleOld) {
    enum class Ending {
        NoVerify,
        VerifyCutShort,
        WriteAfterVerify,
        NoErase,
        NothingWritten,
        PowerCycle
    };
    struct Case {
        const char* name;
        Ending ending;
    } cases[] = {
        {"F4 before the verify", Ending::NoVerify},
        {"verify stopped after a difference", Ending::VerifyCutShort},
        {"a block written after the verify", Ending::WriteAfterVerify},
        {"written without an erase", Ending::NoErase},
        {"erased and read back blank, nothing written", Ending::NothingWritten},
        {"power cycle instead of F4", Ending::PowerCycle},
    };
    const Bytes payload = SampleImage(ImageKind::Kind32K, 6);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DeviceModel model(Code40("108"));
        ModelLine line(model, 19200);
        Client c(line);
        ASSERT_TRUE(Enter(c));
        std::string version;
        ASSERT_EQ(Handshake(c, ImageKind::Kind120K, version), "");
        ASSERT_TRUE(c.Sync(0x600D));
        if (k.ending != Ending::NoErase) {
            ASSERT_TRUE(c.Exec("k"));
        }
        for (uint32_t i = 0; i < (k.ending == Ending::NothingWritten ? 0 : 256); ++i) {
            Bytes address;
            address.push_back(static_cast<char>((128 * i) & 0xFF));
            address.push_back(static_cast<char>((128 * i) >> 8));
            ASSERT_TRUE(c.Exec("#" + address + payload.substr(128 * i, 128)));
        }
        const uint32_t read = k.ending == Ending::NoVerify         ? 0
                              : k.ending == Ending::VerifyCutShort ? 14
                                                                   : 256;
        for (uint32_t i = 0; i < read; ++i) {
            Bytes address;
            address.push_back(static_cast<char>((128 * i) & 0xFF));
            address.push_back(static_cast<char>((128 * i) >> 8));
            c.Send("L" + address);
            ASSERT_EQ(c.ReadBytes(4).size(), 4u);
        }
        if (k.ending == Ending::WriteAfterVerify) {
            ASSERT_TRUE(c.Exec(Hex("23 00 7F") + payload.substr(32512, 128)));
        }

        if (k.ending == Ending::PowerCycle) {
            model.PowerCycle(line.NowUs());
            ASSERT_TRUE(c.AwaitPrompt());
        } else {
            ASSERT_TRUE(c.Exec(Hex("F4")));
            EXPECT_EQ(model.Mode(), DeviceMode::Firmware) << "no boot loader of its own accord";
            ASSERT_TRUE(Enter(c));
        }
        EXPECT_EQ(model.Loader().ModuleVersion(), "108");
        ASSERT_EQ(Handshake(c, ImageKind::Kind120K, version), "");
        EXPECT_EQ(version, "108");
    }
}

// While old, the module answers its greeting and "W" as the firmware's kind
// and serves "L", "#", "k" and 95 in the Kind32K form on the module area; the
// Kind120K form of "L" and "#" is refused.  Once updated it is a plain
// Kind120K boot loader, which wants its key before erasing.
TEST(SimModuleUpdate, WhichMemoryTheCommandsReach) {
    Bytes firmware = SampleImage(ImageKind::Kind120K, 5);
    DeviceModel model(Code40("108"));
    ASSERT_TRUE(model.LoadMemory(firmware));
    ModelLine line(model, 19200);
    Client c(line);
    ASSERT_TRUE(Enter(c));
    EXPECT_EQ(c.Greet(), "ISP-Ready");
    ASSERT_TRUE(c.Sync(5));
    c.Send("W");
    EXPECT_EQ(c.ReadBytes(65).substr(0, 64), firmware.substr(240, 64));
    c.Send(Hex("4C 00 00 00"));
    EXPECT_EQ(c.ReadAll(), "-");
    EXPECT_FALSE(c.Exec(Hex("23 00 00 00") + Bytes(128, '\0')));
    EXPECT_TRUE(c.Exec("k")) << "no key: the payload pass sends none";
    EXPECT_TRUE(model.Memory() == firmware);
    c.Send(Hex("95"));
    EXPECT_EQ(c.ReadAll(), std::string(128, '.') + "+") << "Kind32K: 8192 / 64 dots";
    EXPECT_TRUE(c.Exec(Hex("23 80 7F") + Bytes(128, '\x5A')));
    EXPECT_EQ(model.ModuleArea().substr(0x7F80), Bytes(128, '\x5A'));
    c.Send(Hex("4C 80 FF"));  // 15 address bits, as Kind32K decodes them
    const Bytes r = c.ReadBytes(4);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(ByteAt(r, 2), ByteAt(r, 0) ^ 0xFF);

    // A module of 1.09 has no module area to serve.
    DeviceModel updated(Code40("109"));
    ModelLine line2(updated, 19200);
    Client c2(line2);
    ASSERT_TRUE(Enter(c2));
    c2.Greet();
    ASSERT_TRUE(c2.Sync(6));
    EXPECT_FALSE(c2.Exec("k"));
    ASSERT_TRUE(c2.Exec(Hex("28 16 53 33 02")));
    ASSERT_TRUE(c2.Exec(Hex("54 BC FD 01 FF")));
    EXPECT_TRUE(c2.Exec("k", 10000));
    EXPECT_TRUE(c2.Exec(Hex("23 00 00 00") + Bytes(128, '\0')));
    EXPECT_EQ(updated.ModuleArea(), Bytes(32768, '\xFF'));
}

}  // namespace
}  // namespace isp::sim::test
