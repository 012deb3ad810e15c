// Whole boot-loader sessions against the emulated device, one per memory kind.
#include <gtest/gtest.h>

#include "config/settings.h"
#include "device_model.h"
#include "device_profile.h"
#include "memory_layout.h"
#include "package/checksum16.h"
#include "sim_client.h"

namespace isp::sim::test {
namespace {

SimOptions OptionsFor(ImageKind kind, int code = 64) {
    SimOptions o;
    o.deviceCode = code;
    o.kind = kind;
    o.linkPath = "unused";
    return o;
}

// One device per memory kind, woken by its own entry code as the tool sends it.
struct KindCase {
    ImageKind kind;
    int code;
    uint32_t baud;                // the entry code's speed; the "?" comes at the same speed
    Bytes entry;                  // the entry code as the tool sends it, speed word included
    uint16_t raise;               // the speed-raise word of the code (0 = none)
    uint32_t raisedTo;            // the speed it selects
    uint32_t firstByte, endByte;  // the image bytes the device holds in its blocks
};

std::vector<KindCase> KindCases() {
    using config::EntryCode;
    const Bytes ff = Hex("FF FF");
    return {
        {ImageKind::Kind32K, 1, 4800, ff + EntryCode("1") + Hex("B2 FF"), 0xFFF6, 38400, 0, 32768},
        {ImageKind::Kind64K, 9, 4800, ff + EntryCode("9") + Hex("B2 FF"), 0, 0, 0, 65536},
        {ImageKind::Kind28K, 5, 19200, EntryCode("5") + Hex("EC FF"), 0, 0, 0, 28672},
        {ImageKind::Kind56K, 13, 19200, EntryCode("13") + Hex("D9 FF"), 0, 0, 0, 57344},
        {ImageKind::Kind120K, 40, 19200, ff + EntryCode("40") + Hex("32 98"), 0xDD0F, 57600, 0,
         122880},
        {ImageKind::Kind25408, 47, 19200, EntryCode("47-48") + Hex("2F EC FF"), 0, 0, 0, 24576},
        {ImageKind::Kind137351, 63, 115200, EntryCode("63"), 0, 0, 2560, 133120},
        {ImageKind::Kind512K, 6, 4800, ff + EntryCode("6") + Hex("B2 FF"), 0, 0, 0, 524288},
    };
}

// The tool runs twice on the same device, as an unattended line does: the
// first run writes the program (Kind137351 after its unprotect restart), the
// second finds it unchanged.  After each F4 the firmware runs again: the same
// entry code wakes it, and a GSM module answers the default restore.
TEST(SimSession, EveryKindIsWrittenThenFoundTheSameByASecondRun) {
    for (const KindCase& k : KindCases()) {
        SCOPED_TRACE("code " + std::to_string(k.code));
        SimOptions o = OptionsFor(k.kind, k.code);
        const Bytes image = SampleImage(k.kind, 7);
        Bytes old = SampleImage(k.kind, 8);
        if (k.kind == ImageKind::Kind137351) {
            o.protectedStart = true;
            old[137344] = 0x07;  // a first option byte above 3: writing it resets the device
        }
        DeviceModel model(o);
        ASSERT_TRUE(model.LoadMemory(old));
        ModelLine line(model, k.baud);
        Client c(line);
        auto enter = [&] {
            line.SetSpeed(k.baud);
            line.Write(k.entry);
            return c.AwaitPrompt();
        };
        auto handshake = [&]() -> std::string {
            std::string version;
            std::string e = Handshake(c, k.kind, version);
            if (e.empty() && k.raise) e = RaiseSpeed(c, k.raise, k.raisedTo);
            return e;
        };
        auto restartAndRestore = [&] {
            ASSERT_TRUE(c.Exec(Hex("F4")));
            EXPECT_EQ(model.Mode(), DeviceMode::Firmware);
            if (!IsGsmModule(k.code)) return;
            line.SetSpeed(19200);
            line.Write("$029D\r\n");
            EXPECT_EQ(c.ReadAll(), "$8295\r\n");
            line.Write("$0FFF009D\r\n");
            EXPECT_EQ(c.ReadAll(500), "$8F00\r\n");
        };

        // First run: the program differs and is written.
        int entries = 0;
        bool restarted = true;
        while (restarted && entries < 3) {
            ++entries;
            ASSERT_TRUE(enter());
            ASSERT_EQ(handshake(), "");
            bool equal = true;
            ASSERT_EQ(Compare(c, k.kind, image, equal), "");
            EXPECT_FALSE(equal);
            ASSERT_EQ(WritePhase(c, k.kind, image, k.code, restarted), "");
        }
        EXPECT_EQ(entries, k.kind == ImageKind::Kind137351 ? 2 : 1);
        restartAndRestore();
        EXPECT_TRUE(model.Memory().substr(k.firstByte, k.endByte - k.firstByte) ==
                    image.substr(k.firstByte, k.endByte - k.firstByte));
        if (k.kind == ImageKind::Kind137351) {
            EXPECT_EQ(model.Memory().substr(137344, 7), image.substr(137344, 7));
            EXPECT_EQ(model.Loader().ProtectionByte(), 0xAA);
        }

        // Second run: the same program, nothing to write.
        ASSERT_TRUE(enter());
        ASSERT_EQ(handshake(), "");
        bool equal = false;
        ASSERT_EQ(Compare(c, k.kind, image, equal), "");
        EXPECT_TRUE(equal);
        restartAndRestore();
    }
}

TEST(SimSession, EraseLeavesTheDeviceBlankAndTheBlankCheckSaysSo) {
    DeviceModel model(OptionsFor(ImageKind::Kind32K));
    ModelLine line(model);
    Client c(line);
    c.Greet();
    ASSERT_TRUE(c.Sync(1));
    // Old contents: the blank check stops at the first used part with "-".
    Bytes old(32768, '\x00');
    ASSERT_TRUE(model.LoadMemory(old));
    c.Send(Hex("95"));
    EXPECT_EQ(c.ReadAll(), "-");
    // The legacy kind wants its key command before it erases.
    EXPECT_FALSE(c.Exec("k"));
    Bytes d = Hex("01 02 03 04 05 06 07");
    uint8_t sum = 0;
    for (char ch : d) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(ch));
    d.push_back(static_cast<char>(config::Settings().keyConstantKind32K - sum));
    Bytes t;
    for (char ch : d) t.push_back(static_cast<char>(ch ^ 0xFF));
    ASSERT_TRUE(c.Exec("(" + d));
    ASSERT_TRUE(c.Exec("T" + t));
    ASSERT_TRUE(c.Exec("k"));
    c.Send(Hex("95"));
    EXPECT_EQ(c.ReadAll(), std::string(128, '.') + "+");
}

TEST(SimSession, WritingOverUnerasedMemoryOnlyClearsBits) {
    DeviceModel model(OptionsFor(ImageKind::Kind28K));
    ASSERT_TRUE(model.LoadMemory(Bytes(128, '\x0F')));
    ModelLine line(model);
    Client c(line);
    c.Greet();
    ASSERT_TRUE(c.Sync(5));
    ASSERT_TRUE(c.Exec(Hex("23 00 80") + Bytes(128, '\xF1')));
    EXPECT_EQ(model.Memory().substr(0, 128), Bytes(128, '\x01'));
}

TEST(SimSession, AddressesOutsideTheKindAreRefused) {
    struct Case {
        ImageKind kind;
        const char* command;
    } cases[] = {
        {ImageKind::Kind28K, "4C 00 70"},        // below 0x8000
        {ImageKind::Kind56K, "4C 00 F0"},        // past the last block
        {ImageKind::Kind137351, "4C 00 89 80"},  // block 19 is not the device's
        {ImageKind::Kind64K, "4C 40 00"},        // not on a block boundary
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        DeviceModel model(OptionsFor(k.kind));
        ModelLine line(model);
        Client c(line);
        c.Greet();
        ASSERT_TRUE(c.Sync(9));
        c.Send(Hex(k.command));
        EXPECT_EQ(c.ReadAll(), "-");
    }
}

TEST(SimSession, Kind32KReadsTheLegacyChecksumAreaAtFF80) {
    Bytes image(32768, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
    SimOptions o = OptionsFor(ImageKind::Kind32K);
    DeviceModel model(o);
    ASSERT_TRUE(model.LoadMemory(image));
    ModelLine line(model);
    Client c(line);
    c.Greet();
    ASSERT_TRUE(c.Sync(3));
    c.Send(Hex("4C 80 FF"));
    Checksum16 sum(155, 69);
    sum.Feed(reinterpret_cast<const uint8_t*>(image.data()) + 32768 - 128, 128);
    const Bytes want = {static_cast<char>(sum.a), static_cast<char>(sum.b),
                        static_cast<char>(sum.a ^ 0xFF), static_cast<char>(sum.b ^ 0xFF)};
    EXPECT_EQ(c.ReadBytes(4), want);
    // "W": the 64 header bytes below the checksum area and 13 + their sum.
    c.Send("W");
    const Bytes w = c.ReadBytes(65);
    ASSERT_EQ(w.size(), 65u);
    EXPECT_EQ(w.substr(0, 64), image.substr(32768 - 192, 64));
    uint8_t check = 13;
    for (int i = 0; i < 64; ++i) check = static_cast<uint8_t>(check + static_cast<uint8_t>(w[i]));
    EXPECT_EQ(static_cast<uint8_t>(w[64]), check);
}

TEST(SimSession, OptionBytesOfKind137351) {
    SimOptions o = OptionsFor(ImageKind::Kind137351);
    o.protectedStart = true;
    DeviceModel model(o);
    ModelLine line(model);
    Client c(line);
    c.Greet();
    ASSERT_TRUE(c.Sync(11));
    c.Send("5");
    EXPECT_EQ(c.ReadAll(), "-") << "the option bytes need both keys first";
    ASSERT_TRUE(c.Exec(Hex("31 83 22 BD 06 13 24")));
    ASSERT_TRUE(c.Exec(Hex("31 16 41 83 14 20 CC")));
    c.Send("5");
    EXPECT_EQ(ByteAt(c.ReadBytes(17), 0), 0x00) << "protected";
    ASSERT_TRUE(c.Exec(Hex("34 AA")));
    c.Send("5");
    const Bytes r = c.ReadBytes(17);
    ASSERT_EQ(r.size(), 17u);
    EXPECT_EQ(ByteAt(r, 0), 0xAA);
    EXPECT_EQ(r.substr(1, 2), Hex("FF 00"));
    // A pair that is not byte and complement is refused.
    EXPECT_FALSE(c.Exec(Hex("33 01 FE 02 FD 03 FC 04 FB 05 FA 06 F9 07 07")));
    // Lowering a first option byte of 4 or more resets the device.
    EXPECT_TRUE(c.Exec(Hex("33 01 FE 02 FD 03 FC 04 FB 05 FA 06 F9 07 F8")));
    EXPECT_EQ(model.Memory().substr(137344, 7), Hex("01 02 03 04 05 06 07"));
    EXPECT_EQ(model.Mode(), DeviceMode::Firmware);
}

// With --wire the device takes its working times: the erase before its "+",
// each block before its "+", and the blank check slice by slice, so its "."
// come spread out.  Every time fits the tool's acknowledge wait of the kind.
TEST(SimSession, PacedDeviceTakesItsWorkingTimesWithinTheToolsWaits) {
    struct Case {
        ImageKind kind;
        uint32_t eraseWaitMs;  // the tool's long acknowledge wait
        uint32_t ackWaitMs;    // its short one
    } cases[] = {
        {ImageKind::Kind32K, 1200, 1200},     {ImageKind::Kind64K, 1200, 1200},
        {ImageKind::Kind28K, 60000, 3000},    {ImageKind::Kind56K, 60000, 3000},
        {ImageKind::Kind120K, 10000, 1200},   {ImageKind::Kind25408, 10000, 1200},
        {ImageKind::Kind137351, 10000, 1200}, {ImageKind::Kind512K, 60000, 1200},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(ProgramLength(k.kind));
        const uint32_t dots = BlankCheckDots(k.kind);
        // Each wait ends once less than 200 ms of it is left.
        EXPECT_LT(EraseUs(k.kind) / 1000 + 200, k.eraseWaitMs);
        EXPECT_LT(BlockWriteUs(k.kind) / 1000 + 200, k.ackWaitMs);
        EXPECT_LT(BlankCheckUs(k.kind) / dots / 1000 + 200, 1200u);

        SimOptions o = OptionsFor(k.kind);
        o.wire = true;
        o.moduleVersion = "102";  // Kind32K/64K without the key command
        DeviceModel model(o);
        ModelLine line(model);
        Client c(line);
        c.Greet();
        ASSERT_TRUE(c.Sync(21));
        if (k.kind == ImageKind::Kind120K || k.kind == ImageKind::Kind25408) {
            ASSERT_TRUE(c.Exec(Hex("28 16 53 33 02")));
            ASSERT_TRUE(c.Exec(Hex("54 BC FD 01 FF")));
        } else if (k.kind == ImageKind::Kind512K) {
            ASSERT_TRUE(c.Exec(Hex("28 60")));
            ASSERT_TRUE(c.Exec(Hex("54 D0")));
        }
        uint64_t t0 = line.NowUs();
        ASSERT_TRUE(c.Exec("k", 60000));
        EXPECT_GE(line.NowUs() - t0, EraseUs(k.kind));

        t0 = line.NowUs();
        c.Send(Hex("95"));
        uint8_t b = 0;
        ASSERT_TRUE(line.Read(b, 1200));
        EXPECT_EQ(b, '.');
        EXPECT_LT(line.NowUs() - t0, BlankCheckUs(k.kind) / 2) << "the first slice only";
        const Bytes rest = c.ReadBytes(dots);
        EXPECT_EQ(rest, std::string(dots - 1, '.') + "+");
        EXPECT_GE(line.NowUs() - t0, BlankCheckUs(k.kind) / dots * dots);

        const uint32_t first = k.kind == ImageKind::Kind137351 ? 20 : 0;
        const Bytes address = BlockAddressBytes(k.kind, first);
        t0 = line.NowUs();
        ASSERT_TRUE(c.Exec("#" + address + Bytes(128, '\x11')));
        EXPECT_GE(line.NowUs() - t0, BlockWriteUs(k.kind));
    }
}

}  // namespace
}  // namespace isp::sim::test
