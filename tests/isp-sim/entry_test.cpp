// The ways of the device families into their boot loader.
#include <gtest/gtest.h>

#include "config/settings.h"
#include "device_model.h"
#include "hex_frame_codec.h"
#include "protocol/hex_text.h"
#include "sim_client.h"

namespace isp::sim::test {
namespace {

using config::EntryCode;

SimOptions Options(int code) {
    SimOptions o;
    o.deviceCode = code;
    o.kind = ImageKind::Kind32K;
    o.linkPath = "unused";
    return o;
}

// One exchange with the device: `send` goes out at `baud`, then the line is switched and
// everything heard at `listenBaud` must equal `expect`. An empty `expect` therefore asserts
// silence, and an empty `send` just goes on listening.
struct Step {
    uint32_t baud;
    Bytes send;
    uint32_t listenBaud;  // the speed the tool then listens at
    Bytes expect;         // everything that arrives there
    // The bus card row shortens this to 20 ms: its echo at 4,800 is followed by a "?" at 57,600,
    // so the reading has to end early enough for the next step to change speed and catch it.
    int quietMs = 300;    // the reading ends after this much silence
};

// The steps run in order against one model, so a later step meets the device in the state the
// earlier ones left it in.
struct Family {
    const char* name;
    int code;
    std::vector<Step> steps;
};

Bytes FF2(const Bytes& b) {
    return Hex("FF FF") + b;
}

TEST(SimEntry, DeviceFamiliesAnswerTheirEntry) {
    // Code 7 takes a command closed by a check byte, built here from the settings: the stem, the
    // speed word B2 FF, then the check.
    const Bytes code7Command = [] {
        const auto& c7 = config::Settings().code7;
        Bytes cmd = c7.commandStem + Hex("B2 FF");
        uint8_t c = c7.checkSeed;
        // Walks the command backwards from byte 7 to byte 1. Byte 0 stays out of the check, and
        // the command must hold at least eight bytes before the check is appended.
        for (int i = 8; i >= 2; --i) {
            // Rotates left by one bit, the top bit coming back at the bottom: 0x81 becomes 0x03.
            // The cast drops the ninth bit.
            c = static_cast<uint8_t>((c << 1) | (c >> 7));
            c = static_cast<uint8_t>(c + c7.checkAddend +
                                     ByteAt(cmd, static_cast<std::size_t>(i - 1)));
        }
        return cmd + static_cast<char>(c);
    }();
    // Many rows begin with an attempt that must stay unanswered (a wrong speed, address or code
    // byte), so that the "?" which follows is shown to come from the right entry and not from just
    // any traffic.
    const Family families[] = {
        {"plain code with speed word", 1, {{4800, FF2(EntryCode("1")) + Hex("B2 FF"), 4800, "?"}}},
        {"speed stepping",
         3,
         {{19200, EntryCode("3") + Hex("F3 FF"), 28800, ""},
          {9600, EntryCode("3") + Hex("F3 FF"), 28800, "?"}}},
        {"request and answer",
         7,
         {{4800, config::Settings().code7.request, 4800, config::Settings().code7.expectedAnswer},
          {4800, code7Command, 4800, "?"}}},
        {"modem preamble first",
         11,
         {{9600, EntryCode("11") + Hex("B2 FF"), 9600, ""},
          {9600, Bytes("a") + "ate0\r", 9600, "\r\nOK\r\n"},
          {9600, EntryCode("11") + Hex("B2 FF"), 9600, "?"}}},
        {"bus card on address 3",
         14,
         {{4800, Bytes(1, '\x02') + "KFG", 4800, ""},
          {4800, Bytes(1, '\x03') + "KFG", 4800, Bytes(1, '\x03') + "kfg", 20},
          {4800, "", 57600, "?"}}},
        {"tester with its own code byte",
         47,
         {{19200, EntryCode("47-48") + Hex("30 EC FF"), 19200, ""},
          {19200, EntryCode("47-48") + Hex("2F EC FF"), 19200, "?"}}},
        {"keypad answering only the third code",
         19,
         {{4800, FF2(EntryCode("19")) + Hex("B2 FF"), 4800, ""},
          {4800, FF2(EntryCode("19-second")) + Hex("B2 FF"), 4800, ""},
          {4800, FF2(EntryCode("9")) + Hex("B2 FF"), 4800, "?"}}},
        {"speed list, high byte first",
         49,
         {{4800, FF2(EntryCode("49")) + Hex("DB 00"), 4800, ""},
          {19200, FF2(EntryCode("49")) + Hex("C9 00"), 19200, "?"}}},
        {"fast code of the testers",
         31,
         {{57600, FF2(EntryCode("31")) + Hex("F3 FF"), 57600, "?"}}},
        {"code that carries its own leading 0xFF 0xFF",
         63,
         {{115200, EntryCode("63"), 115200, "?"}}},
        {"never answers, yet greets",
         50,
         {{115200, EntryCode("50"), 115200, ""},
          {115200, "Start ISP mode\r\n", 115200, "ISP ready"}}},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        SimOptions o = Options(f.code);
        // With the third code chosen, the first two codes of the row must meet silence.
        if (f.code == 19) o.answersCode = 3;
        DeviceModel model(o);
        ModelLine line(model, f.steps[0].baud);
        Client c(line);
        for (const Step& s : f.steps) {
            line.SetSpeed(s.baud, f.code == 14 ? 'E' : 'N');
            line.Write(s.send);
            // Switched after the write and before the read, because the answer may come at another
            // speed than the code: code 3 is woken at 9,600 and answers at 28,800.
            line.SetSpeed(s.listenBaud);
            EXPECT_EQ(c.ReadAll(s.quietMs), s.expect) << s.baud;
        }
    }
}

TEST(SimEntry, HexFramedDeviceAnswersInsideFrames) {
    DeviceModel model(Options(24));
    ModelLine line(model, 57600);
    Client c(line);
    const Bytes code = EntryCode("24");
    uint8_t check = kFrameCheckStart;
    // The length has three hex digits. The leading "0" is fixed, which holds as long as the code
    // is shorter than 256 bytes.
    Bytes digits = "0" + HexByte(static_cast<uint8_t>(code.size()));
    for (char ch : code) digits += HexByte(static_cast<uint8_t>(ch));
    // The check runs over the hex digits as characters, length included, and not over the bytes
    // they stand for. The leading 00, "FLW" and the closing "X" stay out of it.
    for (char ch : digits) FrameCheckStep(check, static_cast<uint8_t>(ch));
    const Bytes frame = Bytes(1, '\0') + "FLW" + digits + HexByte(check) + "X";
    // The bare code is not a frame and is not heard.
    line.Write(code);
    EXPECT_EQ(c.ReadAll(), "");
    line.Write(frame);
    // "?" (3F) in an answer frame: 00 "fl" "001" "3F", check, "X".
    uint8_t want = kFrameCheckStart;
    for (char ch : Bytes("0013F")) FrameCheckStep(want, static_cast<uint8_t>(ch));
    EXPECT_EQ(c.ReadAll(), Bytes(1, '\0') + "fl0013F" + HexByte(want) + "X");
}

// A command frame with many stuffed zeros can exceed 255 bytes; the tool
// sends it whole, with a three-digit length, and the device takes it.
TEST(SimEntry, HexFrameLongerThan255BytesIsReceivedWhole) {
    Bytes packet;
    // Zeros at every seventh place stand for the stuffed ones; the cast wraps the values above
    // 255.
    for (int i = 0; i < 300; ++i) packet.push_back(static_cast<char>(i % 7 == 0 ? 0 : i));
    // 300 is 0x12C: the high part gives the digit "1", the low byte "2C", so the length reads
    // "12C".
    Bytes digits = Bytes(1, HexDigit(static_cast<uint8_t>(packet.size() >> 8))) +
                   HexByte(static_cast<uint8_t>(packet.size()));
    for (char ch : packet) digits += HexByte(static_cast<uint8_t>(ch));
    uint8_t check = kFrameCheckStart;
    for (char ch : digits) FrameCheckStep(check, static_cast<uint8_t>(ch));
    const Bytes frame = Bytes(1, '\0') + "FLW" + digits + HexByte(check) + "X";

    sim::HexFrameReceiver receiver;
    Bytes received;
    bool complete = false;
    // `complete` keeps the result of the last byte alone, so the frame has to be reported complete
    // exactly on its closing "X".
    for (char ch : frame) complete = receiver.Feed(static_cast<uint8_t>(ch), received);
    EXPECT_TRUE(complete);
    EXPECT_EQ(received, packet);
}

TEST(SimEntry, GreetingAnswerAndKeyExchangeOfCodes53To55) {
    const auto& g = config::Settings().greeting53to55;
    DeviceModel model(Options(54));
    ModelLine line(model, 115200);
    Client c(line);
    model.ServiceFunction(line.NowUs());
    // Three bytes of greeting word, eight bytes to be transformed and a carriage return make the
    // twelve.
    Bytes greeting = c.ReadBytes(12);
    ASSERT_EQ(greeting.size(), 12u);
    EXPECT_EQ(greeting.substr(0, 3), g.greetingWord);
    EXPECT_EQ(greeting[11], '\r');
    // A wrong answer leaves the device waiting.
    line.Write(greeting);
    EXPECT_EQ(c.ReadAll(100).substr(0, 3), "");
    Bytes answer = "";
    // The right answer repeats the greeting word in lower case; the arithmetic works for the
    // letters A to Z only.
    for (char ch : g.greetingWord) answer.push_back(static_cast<char>(ch - 'A' + 'a'));
    // `k` is set once, before the passes, and runs on from one pass into the next. Setting it
    // again for each pass would give a different answer.
    uint8_t k = g.seed;
    Bytes x = greeting.substr(3, 8);
    for (int pass = 0; pass < g.passes; ++pass)
        for (char& ch : x) {
            uint8_t y = static_cast<uint8_t>(ch);
            // Swaps the two halves of the byte, adds `k`, then derives the next `k` from the
            // result. With 0x12 and a `k` of 0x05: 0x21, then 0x26, and the next `k` is 0xD9 plus
            // the addend.
            y = static_cast<uint8_t>((y << 4) | (y >> 4));
            y = static_cast<uint8_t>(y + k);
            ch = static_cast<char>(y);
            k = static_cast<uint8_t>((y ^ 0xFF) + g.addend);
        }
    line.Write(answer + x + "\r");
    EXPECT_EQ(c.ReadBytes(8), "????????");

    // The exchange itself is already scrambled, under a start key both sides know.
    c.link.key = config::Settings().keyExchangeStartKey;
    c.link.scrambling = true;
    c.Send(Hex("12 78 56 34 3F 3F 3F 3F"));
    const Bytes reply = c.ReadBytes(8);
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(reply.substr(0, 4), Hex("12 78 56 34"));
    c.link.key = 0;
    for (int i = 7; i >= 4; --i)
        c.link.key = c.link.key << 8 | ByteAt(reply, static_cast<std::size_t>(i));
    c.Send("????????");
    EXPECT_EQ(c.ReadAll(), "?");
    EXPECT_EQ(c.Greet(), "ISP ready");
    EXPECT_TRUE(c.Sync(99));
}

TEST(SimEntry, PowerCycleStartsTheBootLoaderAtTheRestartSpeed) {
    struct Case {
        int code;
        uint32_t baud;
    } cases[] = {{1, 9600}, {14, 19200}, {21, 4800}, {4, 19200}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        SimOptions o = Options(k.code);
        o.bootWindowMs = 1000;
        DeviceModel model(o);
        ModelLine line(model, k.baud);
        Client c(line);
        model.PowerCycle(line.NowUs());
        EXPECT_EQ(c.ReadAll(), "?");
        EXPECT_EQ(c.Greet(), "ISP ready");
        // Longer than the 1,000 ms boot window, so the device would have left the boot loader had
        // the greeting not held it there.
        line.Pause(1500);
        EXPECT_EQ(model.Mode(), DeviceMode::Boot) << "a greeted boot loader stays";
    }
    // Without a greeting the window closes and the firmware runs again.
    DeviceModel model(Options(1));
    ModelLine line(model, 9600);
    model.PowerCycle(line.NowUs());
    line.Pause(4000);
    EXPECT_EQ(model.Mode(), DeviceMode::Firmware);
}

// An update that ended between the erase and the restart command leaves no
// whole firmware: at power-on the boot loader starts, offers "?" at the
// restart speed until it is greeted, and stays past the boot window.  A
// device that fell silent there speaks again after the power cycle, and the
// restart command that ends a run makes the firmware whole again.
TEST(SimEntry, AHalfWrittenDeviceStaysInItsBootLoaderAtPowerOn) {
    SimOptions o = Options(13);
    o.kind = ImageKind::Kind28K;  // erases without a key
    o.bootWindowMs = 1000;
    Fault silent;
    // Mutes the device at the first 95 command. The power cycle below must bring its voice back,
    // and the second 95 must be answered.
    ASSERT_TRUE(ParseFault("mute@0x95", silent));
    o.faults.push_back(silent);
    DeviceModel model(o);
    ModelLine line(model, 19200);
    Client c(line);
    model.PowerCycle(line.NowUs());
    ASSERT_TRUE(c.AwaitPrompt());
    ASSERT_EQ(c.Greet(), "ISP READY");
    ASSERT_TRUE(c.Sync(7));
    // The erase is what makes the firmware incomplete; nothing is written afterwards in this test.
    ASSERT_TRUE(c.Exec("k"));
    EXPECT_FALSE(model.FirmwareWhole());
    c.Send(Hex("95"));
    EXPECT_EQ(c.ReadAll(), "") << "the device falls silent at the blank check";

    model.PowerCycle(line.NowUs());
    // Bytes before the greeting (an entry code sent in restart mode) do not
    // end the offer.
    line.Write(Bytes(20, '\xFF'));
    EXPECT_EQ(c.ReadBytes(2, 1500), "??");
    // Three times the boot window, during which the unanswered offers pile up for the reading
    // below.
    line.Pause(3000);
    EXPECT_EQ(model.Mode(), DeviceMode::Boot) << "no firmware to run after the boot window";
    const Bytes offers = c.ReadAll();
    EXPECT_FALSE(offers.empty());
    // The search also finds nothing in an empty string, hence the separate check that offers did
    // arrive.
    EXPECT_EQ(offers.find_first_not_of('?'), Bytes::npos) << offers;
    EXPECT_EQ(c.Greet(), "ISP READY");
    EXPECT_EQ(c.ReadAll(1500), "") << "greeted: no more offers";
    ASSERT_TRUE(c.Sync(8));
    c.Send(Hex("95"));
    const Bytes blank = c.ReadAll();
    ASSERT_FALSE(blank.empty()) << "no longer silent";
    EXPECT_EQ(blank.back(), '+');
    EXPECT_TRUE(c.Exec(Hex("F4")));
    EXPECT_TRUE(model.FirmwareWhole());

    model.PowerCycle(line.NowUs());
    // The same window as before, again without a greeting, but now with whole firmware to leave
    // for.
    line.Pause(1500);
    EXPECT_EQ(model.Mode(), DeviceMode::Firmware);
}

TEST(SimEntry, Code51OffersBothWaysAfterPowerOn) {
    DeviceModel model(Options(51));
    ModelLine line(model, 19200);
    Client c(line);
    model.PowerCycle(line.NowUs());
    // At 19,200 the "????????" of 57,600 arrive garbled; the plain "?" does not.
    Bytes heard;
    // Starts as something other than "?" so that the loop is entered; it ends at the first "?" or
    // after a second of silence. Eight garbled bytes and the plain "?" make the nine expected.
    uint8_t b = 0;
    while (b != '?' && line.Read(b, 1000)) heard.push_back(static_cast<char>(b));
    EXPECT_EQ(heard.size(), 9u);
    EXPECT_EQ(heard.back(), '?');
    EXPECT_EQ(c.Greet(), "ISP ready");
}

}  // namespace
}  // namespace isp::sim::test
