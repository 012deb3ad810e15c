// The shared wake-up routines and the wait for "?", called directly, on
// virtual time against a device that answers with a delay.
#include "run/entry_routines.h"

#include "entry_fixture.h"

namespace isp::test {
namespace {

// Three minutes in virtual milliseconds, the limit a wait falls back to when nobody is there to
// press Stop. It must match the routine's own limit within the 1000 ms tolerance used below.
constexpr uint32_t kLongestWait = 180000;

// Builds a one-byte string from a number. A zero becomes a real byte this way, whereas a plain
// "\x00" literal would end at once and yield an empty string; bus address 0 depends on this.
Bytes Byte(int b) {
    return Bytes(1, static_cast<char>(b));
}

// --- AwaitPrompt -------------------------------------------------------------

TEST(AwaitPrompt, OtherBytesAreReadAndTheQuestionMarkEndsTheWait) {
    EntryFixture f(1);
    // The "c" stands behind the question mark so that a wait running past its end would show up as
    // last being 'c'. The time check below tells an end on the mark, shortly after 100 ms, from
    // one at the 1200 ms budget.
    f.FeedAt(100, "ab?c");
    uint8_t last = 0;
    EXPECT_TRUE(AwaitPrompt(f.rc, 1200, &last));
    EXPECT_EQ(last, '?');
    EXPECT_FALSE(f.linkState.AbortFlag);
    EXPECT_LT(f.op.now, 300u);
}

TEST(AwaitPrompt, ABudgetRunsOutWithAbortFlagAndNoBudgetWaitsUntilStop) {
    EntryFixture limited(1);
    limited.FeedAt(100, "xyz");
    uint8_t last = 0;
    EXPECT_FALSE(AwaitPrompt(limited.rc, 1200, &last));
    EXPECT_TRUE(limited.linkState.AbortFlag);
    // The last byte read is handed back on failure too, so a caller can see what the line carried
    // when the budget ran out.
    EXPECT_EQ(last, 'z');
    EXPECT_NEAR(limited.op.now, 1200, 200);

    EntryFixture unlimited(1);
    // A budget of 0 means no limit. Stop comes at 500 s, far beyond the three minutes of an
    // unattended wait, so an end at that time shows that neither limit applied to this interactive
    // run.
    unlimited.StopAt(500000);
    EXPECT_FALSE(AwaitPrompt(unlimited.rc, 0));
    EXPECT_TRUE(unlimited.linkState.StopRequest);
    EXPECT_GE(unlimited.op.now, 500000u);
}

// --- WakeAlternating ---------------------------------------------------------

Bytes AlternatingPacket(const Bytes& code, uint16_t word) {
    // The speed word goes out low byte first: 0x9832 is sent as 32 98 and 0x3066 as 66 30.
    return kFF2 + code + Byte(word & 0xFF) + Byte(word >> 8);
}

TEST(WakeAlternating, SixUnansweredTriesAlternateThenStayAt9600AndLeaveAbortFlagClear) {
    EntryFixture f(12);
    const Bytes code = Code("12");
    WakeAlternating(f.rc, code);

    // The word belongs to the speed it is sent at, so the two must change together from try to
    // try. A packet with the right code but the other speed's word fails the comparison.
    const Bytes at19200 = AlternatingPacket(code, 0x9832), at9600 = AlternatingPacket(code, 0x3066);
    EXPECT_EQ(f.device.Packets(),
              (std::vector<Bytes>{at19200, at9600, at19200, at9600, at9600, at9600}));
    EXPECT_EQ(f.device.Bauds(), (std::vector<uint32_t>{19200, 9600, 19200, 9600, 9600, 9600}));
    // Each try listens for about a second before the next one.
    for (std::size_t i = 1; i < f.device.sent.size(); ++i)
        EXPECT_NEAR(f.device.sent[i].at - f.device.sent[i - 1].at, 1050, 150) << i;
    // Running out of tries is no abort here, unlike a budget running out in AwaitPrompt, which
    // raises the flag. A caller can't learn from AbortFlag that nobody answered.
    EXPECT_FALSE(f.linkState.AbortFlag);
    EXPECT_EQ(f.run.SpeedWord, 0x3066);
}

TEST(WakeAlternating, AnAnswerToTheThirdTryEndsThereAt19200) {
    EntryFixture f(12);
    const Bytes code = Code("12");
    int writes = 0;
    f.answer = [&writes](const ScriptedDevice::Exchange&) {
        // Counts the writes and answers the third alone. The third try is one at 19200, so the
        // port and SpeedWord must both be left at that speed's values instead of moving on to the
        // 9600 tries.
        return ++writes == 3 ? Bytes("?") : Bytes();
    };
    WakeAlternating(f.rc, code);
    EXPECT_EQ(f.device.sent.size(), 3u);
    EXPECT_EQ(f.device.baud, 19200u);
    EXPECT_EQ(f.run.SpeedWord, 0x9832);
    EXPECT_FALSE(f.linkState.AbortFlag);
}

TEST(WakeAlternating, StopDuringTheSecondTryEndsWithAbortFlag) {
    EntryFixture f(12);
    // Tries lie about 1050 ms apart, so 1500 ms falls into the listen after the second one. A
    // third packet, due at about 2100 ms, must not go out.
    f.StopAt(1500);
    WakeAlternating(f.rc, Code("12"));
    EXPECT_EQ(f.device.sent.size(), 2u);
    EXPECT_TRUE(f.linkState.AbortFlag);
}

// --- WakeBusCard ---------------------------------------------------------------

BusCardParams Card14() {
    const auto& w = config::Settings().entryWords.at(14);
    // Own command and acknowledge come first, then the substitute pair, left empty here, then the
    // divisor for the boot loader after a bus search and the one used after a restart.
    return BusCardParams{w.command, w.acknowledge, "", "", kDivisor57600, kDivisor19200};
}

// A card at address that acknowledges its own command word.
std::function<Bytes(const ScriptedDevice::Exchange&)> CardAt(uint8_t address,
                                                             const BusCardParams& p,
                                                             const Bytes& before = Bytes()) {
    // The capture is by value because the caller's parameters and the default for before may be
    // gone by the time the device answers.
    return [=](const ScriptedDevice::Exchange& e) {
        const Bytes own = Byte(address) + p.command;
        const Bytes sub = Byte(address) + p.substituteCommand;
        if (e.written == own) return before + Byte(address) + p.acknowledge;
        // Without the check for an empty word, sub would shrink to the bare address byte, and a
        // lone address on the line would be acknowledged as if it were a command.
        if (!p.substituteCommand.empty() && e.written == sub)
            return before + Byte(address) + p.substituteAcknowledge;
        return Bytes();
    };
}

TEST(WakeBusCard, AutoFindsTheCardAtAddress3ShowingEachAddressTried) {
    EntryFixture f(14);
    const BusCardParams p = Card14();
    f.op.AddLine("Starting ISP mode");
    f.answer = CardAt(3, p);
    // The boot loader answers once the port is at its speed.
    f.onPump = [&f] {
        // The prompt appears at 57600 alone, so nothing disturbs the search at 4800. Feeding when
        // no byte is pending keeps one "?" available without letting them pile up on each pump.
        if (f.device.baud == 57600 && f.device.Pending() == 0) f.device.Feed("?");
    };
    WakeBusCard(f.rc, p);

    // Each pass writes the address again; the line shows each one in turn.
    std::vector<std::string> shown;
    for (const std::string& s : f.op.statuses)
        if (shown.empty() || shown.back() != s) shown.push_back(s);
    EXPECT_EQ(shown, (std::vector<std::string>{"#0", "#1", "#2", "#3"}));
    EXPECT_EQ(f.run.ActiveCardAddress, 3);
    std::vector<Bytes> expected;
    for (int a = 0; a <= 3; ++a) expected.push_back(Byte(a) + p.command);
    EXPECT_EQ(f.device.Packets(), expected);
    // The search runs at 4800 with even parity and the boot loader at 57600 with none. Both
    // settings have to change once the card has acknowledged, and no command may go out after the
    // change.
    for (const auto& s : f.device.sent) {
        EXPECT_EQ(s.baud, 4800u);
        EXPECT_EQ(s.parity, 'E');
    }
    EXPECT_EQ(f.device.baud, 57600u);
    EXPECT_EQ(f.device.parity, 'N');
    EXPECT_FALSE(f.linkState.AbortFlag);
}

// The replies a card's neighbours and the line put in front of an answer.
struct BusReplyCase {
    const char* name;
    Bytes strayFirst;                 // sent on the bus during the first listen
    Bytes before;                     // put in front of the card's acknowledge
    std::vector<Bytes> expectWrites;  // what the tool sends, after address 0's command word
};

class WakeBusCardReplies : public ::testing::TestWithParam<BusReplyCase> {};

TEST_P(WakeBusCardReplies, TheCardAtAddress0IsFound) {
    const BusReplyCase& c = GetParam();
    EntryFixture f(14);
    const BusCardParams p = Card14();
    f.answer = CardAt(0, p, c.before);
    // The stray bytes arrive at 100 ms, while the routine listens before its first command, which
    // is why a release can come ahead of address 0's command in the expected writes.
    if (!c.strayFirst.empty()) f.FeedAt(100, c.strayFirst);
    WakeBusCard(f.rc, p);

    EXPECT_EQ(f.device.Packets(), c.expectWrites);
    EXPECT_EQ(f.run.ActiveCardAddress, 0);
    EXPECT_EQ(f.device.baud, 57600u);
}

// In the first case 0xF0, 0x41 and 0x10 are 240, 65 and 16, all above the highest address 15, so
// they are skipped and the 0 behind them counts as the card's address. In the second, 5 is a valid
// address but not the one wanted: the tool writes 05 and "!", and sends 00 and "KFG" afterwards.
INSTANTIATE_TEST_SUITE_P(
    Bus, WakeBusCardReplies,
    ::testing::Values(BusReplyCase{"BytesAbove15InFrontAreDropped",
                                   "",
                                   Bytes("\xF0\x41\x10", 3),
                                   {Bytes(1, '\0') + "KFG"}},
                      // A reply from another card is released with its address and "!",
                      // then the own card is addressed after a silent listen.
                      BusReplyCase{"AnotherCardsAddressGetsItsByteAndExclamation",
                                   Bytes("\x05zz"),
                                   "",
                                   {Bytes("\x05!"), Bytes(1, '\0') + "KFG"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WakeBusCard, AFixedAddressRepeatsItsCommandAboutEvery1200MsUntilStop) {
    EntryFixture f(14);
    // An address set beforehand switches the search off: the same command repeats instead of the
    // address counting up. With 1220 ms between sends, a Stop at 6500 ms leaves room for at least
    // five.
    f.run.ActiveCardAddress = 7;
    f.op.AddLine("Starting ISP mode");
    f.StopAt(6500);
    WakeBusCard(f.rc, Card14());

    ASSERT_GE(f.device.sent.size(), 5u);
    for (std::size_t i = 0; i < f.device.sent.size(); ++i) {
        EXPECT_EQ(f.device.sent[i].bytes, Bytes("\x07") + "KFG") << i;
        if (i > 0) {
            EXPECT_NEAR(f.device.sent[i].at - f.device.sent[i - 1].at, 1220, 60) << i;
        }
    }
    EXPECT_TRUE(f.op.statuses.empty());  // the address is shown only while searching
    EXPECT_TRUE(f.linkState.AbortFlag);
    EXPECT_EQ(f.run.ActiveCardAddress, 7);
    // The port is set up once for the whole series; the repeats go out on the line already open.
    EXPECT_EQ(f.device.initDivisors, (std::vector<uint16_t>{kDivisor4800}));
}

TEST(WakeBusCard, AutoWithoutAnyCardTriesAll16AddressesAndLeavesTheBusOpen) {
    EntryFixture f(14);
    WakeBusCard(f.rc, Card14());
    EXPECT_EQ(f.device.sent.size(), 16u);
    EXPECT_EQ(f.device.sent.back().bytes, Bytes("\x0F") + "KFG");
    // Sixteen addresses at about 1250 ms each make 20,000 ms. The search makes one round and then
    // returns with ActiveCardAddress at 255, the value that stands for no card chosen.
    EXPECT_NEAR(f.op.now, 20000, 1000);
    EXPECT_FALSE(f.linkState.AbortFlag);
    EXPECT_EQ(f.run.ActiveCardAddress, 255);
    EXPECT_EQ(f.device.baud, 4800u);
    EXPECT_EQ(f.device.parity, 'E');
}

TEST(WakeBusCard, WithASubstituteEachAddressGetsTheOtherWordThenItsOwn) {
    EntryFixture f(15);
    const auto& own = config::Settings().entryWords.at(15);
    const auto& sub = config::Settings().entryWords.at(14);
    // Code 15's own words with code 14's as the substitute. CardAt would acknowledge either of the
    // two, so the test supplies its own answer to force both sends at address 1 as well.
    const BusCardParams p{own.command,     own.acknowledge, sub.command,
                          sub.acknowledge, kDivisor57600,   kDivisor19200};
    // The card at address 1 answers only its own word.
    f.answer = [&](const ScriptedDevice::Exchange& e) {
        return e.written == Byte(1) + own.command ? Byte(1) + own.acknowledge : Bytes();
    };
    WakeBusCard(f.rc, p);
    EXPECT_EQ(f.device.Packets(),
              (std::vector<Bytes>{Byte(0) + sub.command, Byte(0) + own.command,
                                  Byte(1) + sub.command, Byte(1) + own.command}));
    EXPECT_EQ(f.run.ActiveCardAddress, 1);
}

TEST(WakeBusCard, AfterARestartOnlyTheBootLoadersLineIsOpenedAndAbortFlagEndsClear) {
    EntryFixture f(14, /*restart=*/true, /*unattended=*/true);
    WakeBusCard(f.rc, Card14());
    EXPECT_TRUE(f.device.sent.empty());
    // A restart skips the bus: the one set-up uses the second divisor of Card14, not 4800 and not
    // 57600, and parity is none from the start.
    EXPECT_EQ(f.device.initDivisors, (std::vector<uint16_t>{kDivisor19200}));
    EXPECT_EQ(f.device.parity, 'N');
    // The unattended wait is bounded; the card is tried by the handshake anyway.
    EXPECT_NEAR(f.op.now, kLongestWait, 1000);
    EXPECT_FALSE(f.linkState.AbortFlag);
}

// --- WakeSpeedList -------------------------------------------------------------

SpeedListParams List49() {
    // Speeds and words are paired by position: 0xDB00 goes with 4800 and 0xC900 with 19200. The
    // two lists must keep the same length and order.
    return SpeedListParams{kDivisor4800, {kDivisor4800, kDivisor19200}, {0xDB00, 0xC900}};
}

TEST(WakeSpeedList, Code49UnansweredGoesOutAt4800ThenAt19200AndRaisesAbortFlag) {
    EntryFixture f(49);
    const Bytes code = Code("49");
    WakeSpeedList(f.rc, code, List49());
    // These words go out high byte first, DB 00 for 0xDB00, the reverse of WakeAlternating. The
    // explicit length 2 keeps the trailing zero byte in the expected packet.
    EXPECT_EQ(f.device.Packets(), (std::vector<Bytes>{kFF2 + code + Bytes("\xDB\x00", 2),
                                                      kFF2 + code + Bytes("\xC9\x00", 2)}));
    EXPECT_EQ(f.device.Bauds(), (std::vector<uint32_t>{4800, 19200}));
    // Each speed gets about 600 ms.
    EXPECT_NEAR(f.device.sent[1].at - f.device.sent[0].at, 650, 100);
    // A list that ends unanswered raises the flag, whereas WakeAlternating leaves it clear after
    // its last try.
    EXPECT_TRUE(f.linkState.AbortFlag);
    EXPECT_EQ(f.run.SpeedWord, 0xC900);
}

TEST(WakeSpeedList, AnAnswerAtTheFirstSpeedEndsTheList) {
    EntryFixture f(49);
    f.answer = [](const ScriptedDevice::Exchange&) { return Bytes("?"); };
    WakeSpeedList(f.rc, Code("49"), List49());
    EXPECT_EQ(f.device.sent.size(), 1u);
    EXPECT_EQ(f.device.baud, 4800u);
    EXPECT_EQ(f.run.SpeedWord, 0xDB00);
    EXPECT_FALSE(f.linkState.AbortFlag);
}

// --- WakeKeyExchange -----------------------------------------------------------

TEST(WakeKeyExchange, AStrayCharacterBeforeEightPromptsStillStartsTheExchange) {
    EntryFixture f(53);
    // The device reads the challenge under the start key, then answers with its own key.
    f.device.scrambler.key = config::Settings().keyExchangeStartKey;
    f.device.scrambler.scrambling = true;
    const uint32_t deviceKey = 0x1A2B3C4D;
    // As a signed number this is -2147483647. Divided by 256 and truncated it gives -8388607, with
    // low byte 01; an unsigned division would give low byte 00. The key thus tells the two kinds
    // of division apart.
    f.linkState.scrambler.key = 0x80000001;  // negative as a signed number
    f.FeedAt(200, "x????????");
    f.answer = [&f, deviceKey](const ScriptedDevice::Exchange& e) {
        if (e.command.size() == 8 && e.command.substr(4) == "????" &&
            f.device.commands.size() == 1) {
            // The reply carries the key low byte first, 4D 3C 2B 1A for 0x1A2B3C4D. From here on
            // the device reads under that key, so the second command decodes without a bad frame
            // when the tool has taken the key over.
            f.device.scrambler.key = deviceKey;
            return Bytes("ABCD") + Bytes("\x4D\x3C\x2B\x1A");
        }
        return e.command == "????????" ? Bytes("?") : Bytes();
    };
    WakeKeyExchange(f.rc, KeyExchangeParams{0, kDivisor115200, false, false, false});

    ASSERT_EQ(f.device.commands.size(), 2u);
    EXPECT_EQ(f.device.badFrames, 0);
    const Bytes& challenge = f.device.commands[0];
    EXPECT_EQ(ByteAt(challenge, 0), f.device.sent[0].at & 0xFF);
    // The key divided as a signed number, truncated toward zero.
    EXPECT_EQ(challenge.substr(1), Bytes("\x01\x01\x01????"));
    EXPECT_EQ(f.device.commands[1], "????????");
    EXPECT_FALSE(f.linkState.AbortFlag);
    EXPECT_TRUE(f.linkState.scrambler.scrambling);
    EXPECT_EQ(f.device.baud, 115200u);
}

struct KeyExchangeFailure {
    const char* name;
    Bytes deviceSends;     // at 100 ms; the key reply never comes
    std::size_t commands;  // commands sent
};

class WakeKeyExchangeFailures : public ::testing::TestWithParam<KeyExchangeFailure> {};

TEST_P(WakeKeyExchangeFailures, EndWithAbortFlagAfterTheBudget) {
    const KeyExchangeFailure& c = GetParam();
    EntryFixture f(53);
    // The device keeps the writes undecoded, so the cases count raw sends: none before eight
    // prompts have come, and one, the challenge, after them.
    f.device.decodeCommands = false;
    if (!c.deviceSends.empty()) f.FeedAt(100, c.deviceSends);
    WakeKeyExchange(f.rc, KeyExchangeParams{0, kDivisor115200, false, false, false});
    EXPECT_TRUE(f.linkState.AbortFlag);
    EXPECT_EQ(f.device.sent.size(), c.commands);
    EXPECT_LT(f.op.now, 2600u);
}

INSTANTIATE_TEST_SUITE_P(KeyExchange, WakeKeyExchangeFailures,
                         ::testing::Values(KeyExchangeFailure{"NoPrompt", "", 0},
                                           KeyExchangeFailure{"SevenPromptsAreNotEnough", "???????",
                                                              0},
                                           KeyExchangeFailure{"KeyReplyMissing", "????????", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- WakeOnce ------------------------------------------------------------------

TEST(WakeOnce, SendsItsCodeOnceAt57600AndListensThere) {
    EntryFixture f(17);
    const Bytes packet = kFF2 + Code("17") + Bytes("\xF3\xFF");
    f.PromptAfter(packet);
    WakeOnce(f.rc, Code("17"));
    EXPECT_EQ(f.device.Packets(), std::vector<Bytes>{packet});
    EXPECT_EQ(f.device.Bauds(), std::vector<uint32_t>{57600});
    // One write but two set-ups, both at 57600. The list of write speeds can't show the second
    // one, so it is checked here.
    EXPECT_EQ(f.device.initDivisors, (std::vector<uint16_t>{kDivisor57600, kDivisor57600}));
    EXPECT_EQ(f.run.SpeedWord, 0xFFF3);
    EXPECT_FALSE(f.linkState.AbortFlag);
}

}  // namespace
}  // namespace isp::test
