// Whole boot-loader sessions against the emulated device, one per memory kind.
#include <gtest/gtest.h>

#include "config/settings.h"
#include "device_model.h"
#include "package/checksum16.h"
#include "sim_client.h"

namespace isp::sim::test {
namespace {

SimOptions OptionsFor(ImageKind kind, int code = 64) {
    // The tests below talk to the model through ModelLine in memory, so no device path is opened.
    SimOptions o;
    o.deviceCode = code;
    o.kind = kind;
    o.linkPath = "unused";
    return o;
}

struct KindCase {
    ImageKind kind;
    const char* ready;
    // endByte is one past the last byte. For Kind137351 the range is blocks 20 to 1039 of 128
    // bytes: 20 * 128 = 2560 and 1040 * 128 = 133120.
    uint32_t firstByte, endByte;  // the image bytes the device holds in its blocks
};

const KindCase kKinds[] = {
    {ImageKind::Kind32K, "ISP ready", 0, 32768},
    {ImageKind::Kind64K, "ISP ready", 0, 65536},
    {ImageKind::Kind28K, "ISP READY", 0, 28672},
    {ImageKind::Kind56K, "ISP READY", 0, 57344},
    {ImageKind::Kind120K, "ISP-Ready", 0, 122880},
    {ImageKind::Kind25408, "ISP-Ready", 0, 24576},
    {ImageKind::Kind137351, "ISP READY", 2560, 133120},
    {ImageKind::Kind512K, "ISP-Ready", 0, 524288},
};

TEST(SimSession, EveryKindIsWrittenAndReadBackEqual) {
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.ready + std::to_string(ProgramLength(k.kind)));
        DeviceModel model(OptionsFor(k.kind));
        ModelLine line(model);
        Client client(line);
        // This greeting checks the exact ready text of the kind. ProgramAndVerify greets once more
        // and checks only that nine bytes come back.
        line.Write("Start ISP mode\r\n");
        EXPECT_EQ(client.ReadBytes(9), k.ready);

        const Bytes image = SampleImage(k.kind, 7);
        EXPECT_EQ(ProgramAndVerify(client, k.kind, image), "");
        // Only bytes the device holds in blocks are compared, and a mismatch is reported without
        // printing two whole images.
        EXPECT_TRUE(model.Memory().substr(k.firstByte, k.endByte - k.firstByte) ==
                    image.substr(k.firstByte, k.endByte - k.firstByte));
        EXPECT_EQ(model.Mode(), DeviceMode::Firmware) << "F4 restarts the running firmware";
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
    // ReadAll waits until the line falls silent, so this also proves that nothing follows the "-".
    EXPECT_EQ(c.ReadAll(), "-");
    // The legacy kind wants its key command before it erases.
    EXPECT_FALSE(c.Exec("k"));
    Bytes d = Hex("01 02 03 04 05 06 07");
    uint8_t sum = 0;
    for (char ch : d) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(ch));
    // The eighth byte brings the sum of all eight to the key constant modulo 256. 1 to 7 add up to
    // 28, so it is the constant minus 28. The "T" command below repeats the eight bytes
    // complemented.
    d.push_back(static_cast<char>(config::Settings().keyConstantKind32K - sum));
    Bytes t;
    for (char ch : d) t.push_back(static_cast<char>(ch ^ 0xFF));
    ASSERT_TRUE(c.Exec("(" + d));
    ASSERT_TRUE(c.Exec("T" + t));
    ASSERT_TRUE(c.Exec("k"));
    c.Send(Hex("95"));
    // 128 dots for 32768 bytes is one dot for every 256 bytes.
    EXPECT_EQ(c.ReadAll(), std::string(128, '.') + "+");
}

TEST(SimSession, WritingOverUnerasedMemoryOnlyClearsBits) {
    DeviceModel model(OptionsFor(ImageKind::Kind28K));
    ASSERT_TRUE(model.LoadMemory(Bytes(128, '\x0F')));
    ModelLine line(model);
    Client c(line);
    c.Greet();
    ASSERT_TRUE(c.Sync(5));
    // The frame is "#", the address 0x8000 with its low byte first, and 128 data bytes. For this
    // kind 0x8000 is the start of the image, which is why the result is read at offset 0. Each
    // byte ends as 0x0F & 0xF1 = 0x01.
    ASSERT_TRUE(c.Exec(Hex("23 00 80") + Bytes(128, '\xF1')));
    EXPECT_EQ(model.Memory().substr(0, 128), Bytes(128, '\x01'));
}

// Each command is "L" (4C) with an address just outside the rule it tests. Kind56K starts at
// 0x1000 and holds 448 * 128 = 0xE000 bytes, so 0xF000 is the first address past it. Kind137351
// sends the high byte first: 0x8980 - 0x8000 = 2432, which is block 19. For Kind64K, 0x0040 is not
// a multiple of 128.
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
    // The address is 0xFF80, low byte first, and the answer must cover the last 128 bytes of the
    // image, from offset 0x7F80.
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
    // All 17 bytes are read although one is checked; leftovers would be taken for the answer to
    // the next command.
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
    // Only the first byte of each pair is stored, in the seven bytes from offset 137344. The reset
    // then leaves the device in its firmware without an F4 command.
    EXPECT_EQ(model.Memory().substr(137344, 7), Hex("01 02 03 04 05 06 07"));
    EXPECT_EQ(model.Mode(), DeviceMode::Firmware);
}

}  // namespace
}  // namespace isp::sim::test
