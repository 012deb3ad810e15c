// The frame layer: the HexFrame of the one device that uses it, the receive
// path, the hexadecimal helpers and the operator question.
#include <gtest/gtest.h>

#include "link_fixture.h"
#include "protocol/hex_frame.h"
#include "protocol/hex_text.h"

namespace isp::test {
namespace {

// Checks what a packet becomes on the wire, with and without framing, and which bytes the caller
// gets back. Most tests build a LinkFixture, whose device code selects the framing, feed the
// scripted device and read through RecvByte. Two tests drive HexFrameReceiver directly to see its
// count and its completion result. A receiver keeps its state from byte to byte, so table cases
// each build a fresh link.
TEST(HexFrame, OnePacketByteGoesOutInTwelveBytes) {
    LinkFixture f(ImageKind::Kind32K, kHexFrameDevice);
    f.link.SendPacket(Hex({0x41}));
    ASSERT_EQ(f.device.writes.size(), 1u);
    // After the zero and FLW come the length digits 001, the data byte as the digits 41, the check
    // digits A2 and the closing X: 1 + 3 + 3 + 2 + 2 + 1 = 12.
    EXPECT_EQ(f.device.writes[0],
              Hex({0x00, 0x46, 0x4C, 0x57, 0x30, 0x30, 0x31, 0x34, 0x31, 0x41, 0x32, 0x58}));
}

TEST(HexFrame, OtherDevicesGetThePacketUnchanged) {
    LinkFixture f(ImageKind::Kind32K, 23);
    const Bytes packet = Hex({0x00, 0x41, 0xFF});
    f.link.SendPacket(packet);
    ASSERT_EQ(f.device.writes.size(), 1u);
    EXPECT_EQ(f.device.writes[0], packet);
}

// The frame of 41 42 with check DF, whole and damaged in various ways.
const Bytes kFrameAB =
    Hex({0x00, 0x66, 0x6C, 0x30, 0x30, 0x32, 0x34, 0x31, 0x34, 0x32, 0x44, 0x46, 0x58});

// Takes the frame by value, so kFrameAB stays whole and calls can be nested to change two bytes.
Bytes With(Bytes frame, std::size_t index, char c) {
    frame[index] = c;
    return frame;
}

TEST(HexFrame, IncomingFramesDeliverOnlyValidData) {
    struct Case {
        const char* name;
        Bytes line;
        Bytes delivered;
    };
    // Offsets in kFrameAB: 0 the zero, 1-2 the letters, 3-5 the length, 6-9 the data digits, 10-11
    // the check, 12 the X. A 3 at offset 8 turns 42 into 32 under an unchanged check.
    const Case cases[] = {
        {"valid", kFrameAB, "AB"},
        {"check digits in lower case", With(With(kFrameAB, 10, 'd'), 11, 'f'), ""},
        {"one data digit changed", With(kFrameAB, 8, '3'), ""},
        {"data digit in lower case", BuildIncomingHexFrame("\xAB").replace(7, 1, "b"), ""},
        {"length field says 3", With(kFrameAB, 5, '3'), ""},
        {"length field not hexadecimal", With(kFrameAB, 4, 'G'), ""},
        {"upper-case letters of an outgoing frame", With(With(kFrameAB, 1, 'F'), 2, 'L'), ""},
        {"bytes before the frame", "junk" + kFrameAB, "AB"},
        {"a zero restarts a broken frame", kFrameAB.substr(0, 7) + kFrameAB, "AB"},
        {"bytes between frames", kFrameAB + "zzX" + BuildIncomingHexFrame("C"), "ABC"},
        {"empty frame", BuildIncomingHexFrame(""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture f(ImageKind::Kind32K, kHexFrameDevice);
        f.device.Feed(c.line);
        // Data starts only with the closing X and comes one byte per call, so reading needs a few
        // calls more than the line has bytes.
        EXPECT_EQ(f.Receive(static_cast<int>(c.line.size()) + 4), c.delivered);
    }
}

TEST(HexFrame, DataArrivesWithTheClosingByteAndOneBytePerCall) {
    LinkFixture f(ImageKind::Kind32K, kHexFrameDevice);
    f.device.Feed(kFrameAB);
    uint8_t b = 0;
    for (std::size_t i = 0; i + 1 < kFrameAB.size(); ++i) EXPECT_FALSE(f.link.RecvByte(b));
    ASSERT_TRUE(f.link.RecvByte(b));
    EXPECT_EQ(b, 0x41);
    ASSERT_TRUE(f.link.RecvByte(b));
    EXPECT_EQ(b, 0x42);
    EXPECT_FALSE(f.link.RecvByte(b));
}

TEST(HexFrame, OverlongFrameIsDroppedAndTheReceiverRecovers) {
    HexFrameReceiver receiver;
    Bytes data;
    receiver.Accept(0, data);
    for (int i = 0; i < 2000; ++i) EXPECT_FALSE(receiver.Accept('X', data));
    // The count stops at the buffer size, and an X that ends no valid frame does not clear it; the
    // zero of the next frame starts afresh.
    EXPECT_EQ(receiver.HexFrameCount, kHexFrameBufferSize);
    bool completed = false;
    for (char c : BuildIncomingHexFrame("ok")) completed = receiver.Accept(c, data);
    EXPECT_TRUE(completed);
    EXPECT_EQ(data, "ok");
}

TEST(HexFrame, LongestFrameKeepsTheFirst255DataBytes) {
    // 300 data bytes still fit the 1024-byte buffer; only 255 are delivered.
    Bytes payload;
    // 600 digits and 9 framing bytes make 609. The values restart at 0 after 255.
    for (int i = 0; i < 300; ++i) payload += static_cast<char>(i);
    HexFrameReceiver receiver;
    Bytes data;
    bool completed = false;
    for (char c : BuildIncomingHexFrame(payload)) completed = receiver.Accept(c, data);
    EXPECT_TRUE(completed);
    EXPECT_EQ(data, payload.substr(0, 255));
}

TEST(ParseHex, ReadsUpperCaseHexadecimalWithin16Bits) {
    struct Case {
        const char* text;
        bool ok;
        uint16_t value;
    };
    const Case cases[] = {
        {"FFFF", true, 65535}, {"10000", false, 0},     {"0a", false, 0}, {"", true, 0},
        {"00000", true, 0},    {"0FFF0", true, 0xFFF0}, {"1G", false, 0}, {"02A", true, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A start value no row expects shows whether an accepted text, even the empty one, really
        // stores its result.
        uint16_t value = 1234;
        EXPECT_EQ(ParseHex(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(RecvByte, OtherDevicesGetThePortBytesOnePerCall) {
    LinkFixture f;
    f.device.Feed(Hex({0x00, 0x2B, 0xFF}));
    uint8_t b = 0;
    for (uint8_t expected : {0x00, 0x2B, 0xFF}) {
        ASSERT_TRUE(f.link.RecvByte(b));
        EXPECT_EQ(b, expected);
    }
    EXPECT_FALSE(f.link.RecvByte(b));
}

TEST(RecvByte, RingWrapsAroundItsEnd) {
    LinkFixture f;
    Bytes line;
    // Steps of 7 run through all 256 byte values before repeating, so lost or swapped bytes show
    // up.
    for (int i = 0; i < 3000; ++i) line += static_cast<char>(i * 7);
    f.device.Feed(line);
    EXPECT_EQ(f.Receive(3001), line);
    EXPECT_EQ(f.state.RxReadIndex, 3000 % kRxRingSize);
}

TEST(AskOperator, InformationIsFalseAndQuestionsAreTrueOnlyForYes) {
    struct Case {
        bool informationOnly;
        bool answer;
        bool result;
    };
    for (const Case& c :
         {Case{true, true, false}, Case{false, true, true}, Case{false, false, false}}) {
        LinkFixture f;
        f.op.answers.push_back(c.answer);
        // An informational text discards even a scripted yes, yet is still shown once.
        EXPECT_EQ(f.link.AskOperator("Text", c.informationOnly), c.result);
        EXPECT_EQ(f.op.questions, std::vector<std::string>{"Text"});
    }
}

}  // namespace
}  // namespace isp::test
