// ISP-mode entry by device code: the operator's lines, what goes on the line
// at which speed, and how the entry ends, on virtual time against a device
// that answers with a delay.
#include <optional>

#include "entry_fixture.h"
#include "run/entry_routines.h"

namespace isp::test {
namespace {

// Three minutes in virtual milliseconds, the longest wait for a person where Stop can't be relied
// on. The rows below expect an end within 1000 ms of it.
constexpr uint32_t kLongestWait = 180000;
constexpr uint16_t kKeptSpeedWord = 0x1234;  // a word no row sets

Bytes Byte(int b) {
    return Bytes(1, static_cast<char>(b));
}
// Low byte first, as most rows send their speed word: 0xFFB2 becomes B2 FF. Rows that send the
// high byte first spell their bytes out instead of using this.
Bytes Word(uint16_t w) {
    return Byte(w & 0xFF) + Byte(w >> 8);
}

// --- the operator's lines ------------------------------------------------------

struct LinesCase {
    uint8_t code;
    bool restart;
    std::vector<std::string> lines;
};

class EntryLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(EntryLines, AreAddedBeforeAnythingIsSent) {
    const LinesCase& c = GetParam();
    EntryFixture f(c.code, c.restart);
    // Stop at time 0 cuts the waits short, so rows that would wait for an operator without limit
    // still finish. The lines have to be there by then.
    f.StopAt(0);
    // Runs on each write and so checks the order: a line must exist before the first byte goes
    // out. In the restart cases the log stays empty, so any write at all would fail here.
    f.device.responder = [&f](const ScriptedDevice::Exchange&) {
        EXPECT_FALSE(f.op.log.empty());
        return Bytes();
    };
    f.Enter();
    EXPECT_EQ(f.Log(), c.lines);
}

const char* const kStarting = "Starting ISP mode";

// The instruction to the operator comes first and the starting line last. Codes 2 and 45 share one
// instruction, while 44, 51 and 55 have their own. Code 38 has no row of its own and still gets
// the starting line.
INSTANTIATE_TEST_SUITE_P(
    Entry, EntryLines,
    ::testing::Values(
        LinesCase{2,
                  false,
                  {"Enter service mode and run service functions  11, 12, 13, 15  in this order",
                   kStarting}},
        LinesCase{45,
                  false,
                  {"Enter service mode and run service functions  11, 12, 13, 15  in this order",
                   kStarting}},
        LinesCase{44, false, {"Enter service mode and run service function 244", kStarting}},
        LinesCase{51, false, {"Power off and next power on the device", kStarting}},
        LinesCase{55, false, {"Enter service mode and run service function 09", kStarting}},
        LinesCase{63, false, {kStarting}}, LinesCase{64, false, {kStarting}},
        LinesCase{1, false, {kStarting}}, LinesCase{38, false, {kStarting}},
        // After a restart the set-up has added the line already.
        LinesCase{2, true, {}}, LinesCase{53, true, {}}, LinesCase{1, true, {}}));

// --- rows that open, send and wait for "?" -----------------------------------

struct PlainCase {
    const char* name;
    uint8_t code;
    bool restart;
    // Divisors in the order of the port set-ups, each being 115200 divided by the speed: 24 gives
    // 4800, 12 gives 9600, 6 gives 19200 and 1 gives 115200. Two entries mean the port was set up
    // again during the entry.
    std::vector<uint16_t> opens;
    std::vector<Bytes> packets;  // the last one is answered with "?"
    std::vector<uint32_t> bauds;
    uint16_t speedWord;
    uint32_t answerBaud;  // the speed the port is left at
};

class EntryPlainRows : public ::testing::TestWithParam<PlainCase> {};

TEST_P(EntryPlainRows, SendAtTheirSpeedAndEndOnThePrompt) {
    const PlainCase& c = GetParam();
    EntryFixture f(c.code, c.restart);
    // Preset to a value that no row uses, so a row that sends no speed word must leave it as it
    // was. Starting from a real word could hide an unwanted write.
    f.run.SpeedWord = kKeptSpeedWord;
    // A row that sends nothing waits for a boot loader that speaks unasked, so the prompt comes at
    // 300 ms. In the other rows it follows the last packet, and a missing or altered packet would
    // leave the wait unanswered.
    if (c.packets.empty())
        f.FeedAt(300, "?");
    else
        f.PromptAfter(c.packets.back());

    EXPECT_EQ(f.Enter(), StepEnd::Next);
    EXPECT_EQ(f.device.initDivisors, c.opens);
    EXPECT_EQ(f.device.Packets(), c.packets);
    EXPECT_EQ(f.device.Bauds(), c.bauds);
    EXPECT_EQ(f.run.SpeedWord, c.speedWord);
    // The speed after the entry may differ from the speed of the sends. It has to be right because
    // the steps that follow talk to the boot loader on this port.
    EXPECT_EQ(f.device.baud, c.answerBaud);
    EXPECT_FALSE(f.linkState.AbortFlag);
}

std::vector<PlainCase> PlainCases() {
    // Codes 47 and 48 share one configured code. The byte behind it, the device code itself, tells
    // the two apart, and the speed word EC FF follows.
    const Bytes code47 = Code("47-48");
    // Code 10 shows why sends and answer are checked apart: it is opened with 12, sends at 9600,
    // and is opened again with 6 so that the prompt is read at 19200. The speed-list rows 21, 22
    // and 65 send their word high byte first, 0xFFB2 as FF B2. After a restart the rows here send
    // nothing, except code 57, which still sends its packet.
    return {
        {"Keypad1", 1, false, {24}, {kFF2 + Code("1") + Word(0xFFB2)}, {4800}, 0xFFB2, 4800},
        {"Keypad58", 58, false, {24}, {kFF2 + Code("58") + Word(0xFFB2)}, {4800}, 0xFFB2, 4800},
        {"Keypad9", 9, false, {24}, {kFF2 + Code("9") + Word(0xFFB2)}, {4800}, 0xFFB2, 4800},
        {"Tester5", 5, false, {6}, {Code("5") + Word(0xFFEC)}, {19200}, 0xFFEC, 19200},
        {"Synopsis6", 6, false, {24}, {kFF2 + Code("6") + Word(0xFFB2)}, {4800}, 0xFFB2, 4800},
        {"Splitter10AnswersAt19200",
         10,
         false,
         {12, 6},
         {Code("10")},
         {9600},
         kKeptSpeedWord,
         19200},
        {"Rig13", 13, false, {6}, {Code("13") + Word(0xFFD9)}, {19200}, 0xFFD9, 19200},
        {"Tester18", 18, false, {2, 2}, {Code("18") + Word(0xFFF3)}, {57600}, 0xFFF3, 57600},
        {"Tester47", 47, false, {6}, {code47 + Byte(47) + Word(0xFFEC)}, {19200}, 0xFFEC, 19200},
        {"Tester48", 48, false, {6}, {code47 + Byte(48) + Word(0xFFEC)}, {19200}, 0xFFEC, 19200},
        {"Module63", 63, false, {1}, {Code("63")}, {115200}, kKeptSpeedWord, 115200},
        {"Tester17Once",
         17,
         false,
         {2, 2},
         {kFF2 + Code("17") + Word(0xFFF3)},
         {57600},
         0xFFF3,
         57600},
        {"Keypad21SpeedList",
         21,
         false,
         {24},
         {kFF2 + Code("21") + Bytes("\xDB\x00", 2)},
         {4800},
         0xDB00,
         4800},
        {"Keypad22SpeedList",
         22,
         false,
         {3},
         {kFF2 + Code("22") + Bytes("\xC0\x00", 2)},
         {38400},
         0xC000,
         38400},
        {"Dialer65SpeedList",
         65,
         false,
         {12},
         {kFF2 + Code("65") + Bytes("\xFF\xB2")},
         {9600},
         0xFFB2,
         9600},
        {"Synopsis57Restart",
         57,
         true,
         {12},
         {kFF2 + Code("57") + Word(0xFFB2)},
         {9600},
         0xFFB2,
         9600},
        {"Keypad1Restart", 1, true, {12}, {}, {}, kKeptSpeedWord, 9600},
        {"Tester5Restart", 5, true, {12}, {}, {}, kKeptSpeedWord, 9600},
        {"Keypad7Restart", 7, true, {12}, {}, {}, kKeptSpeedWord, 9600},
        {"Splitter10Restart", 10, true, {6}, {}, {}, kKeptSpeedWord, 19200},
        {"Modem11Restart", 11, true, {6}, {}, {}, kKeptSpeedWord, 19200},
        {"Tester18Restart", 18, true, {6}, {}, {}, kKeptSpeedWord, 19200},
        {"Scope46Restart", 46, true, {12}, {}, {}, kKeptSpeedWord, 9600},
        {"Tester48Restart", 48, true, {12}, {}, {}, kKeptSpeedWord, 9600},
        {"Panel4Restart", 4, true, {6}, {}, {}, kKeptSpeedWord, 19200},
        {"Panel2Restart", 2, true, {6}, {}, {}, kKeptSpeedWord, 19200},
        {"Panel44", 44, false, {12}, {}, {}, kKeptSpeedWord, 9600},
        {"Panel45", 45, false, {3}, {}, {}, kKeptSpeedWord, 38400},
        {"Tester31RestartAt19200", 31, true, {6}, {}, {}, kKeptSpeedWord, 19200},
        {"Keypad23RestartAt4800", 23, true, {24}, {}, {}, kKeptSpeedWord, 4800},
        {"Dialer65RestartAt19200", 65, true, {6}, {}, {}, kKeptSpeedWord, 19200},
        {"Panel51RestartSkipsTheExchange", 51, true, {6}, {}, {}, kKeptSpeedWord, 19200},
        // Code 56 after a restart waits like its base device 19.
        {"Keypad56RestartAt9600", 56, true, {12}, {}, {}, kKeptSpeedWord, 9600},
    };
}

// The name field becomes part of the test's name, so it must be unique in the table and hold
// letters and digits without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Entry, EntryPlainRows, ::testing::ValuesIn(PlainCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EntryPlainRows, AnUnansweredPromptEndsTheEntryWithAbortFlagAfterItsBudget) {
    EntryFixture f(13);
    // An unanswered entry still returns Next. The failure is carried by AbortFlag, so a caller
    // that looks at the return value alone would take it for a success.
    EXPECT_EQ(f.Enter(), StepEnd::Next);
    EXPECT_TRUE(f.linkState.AbortFlag);
    EXPECT_NEAR(f.op.now, 1200, 200);
}

// --- waits for a person --------------------------------------------------------

struct WaitCase {
    const char* name;
    uint8_t code;
    bool restart;
    bool unattended;
    uint32_t stopAtMs;  // 0: no Stop
    uint32_t endsAtMs;
    bool operatorAbsent = false;  // a console with nobody at it
};

class EntryOperatorWaits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(EntryOperatorWaits, EndAtTheirLimitOrOnStop) {
    const WaitCase& c = GetParam();
    EntryFixture f(c.code, c.restart, c.unattended);
    // Nobody at the console is a session setting, separate from the unattended flag given to the
    // fixture. Either one must bound a wait that otherwise has no limit.
    f.session.OperatorAbsent = c.operatorAbsent;
    if (c.stopAtMs != 0) f.StopAt(c.stopAtMs);
    EXPECT_EQ(f.Enter(), StepEnd::Next);
    EXPECT_TRUE(f.linkState.AbortFlag);
    // AbortFlag is raised both at the limit and on Stop; StopRequest is what tells the two apart.
    EXPECT_EQ(f.linkState.StopRequest, c.stopAtMs != 0);
    EXPECT_NEAR(f.op.now, c.endsAtMs, 1000);
    // Stays clear for every row, including code 19 after a restart, which sets it when the prompt
    // does arrive. A wait that fails must not mark the device as chosen by hand.
    EXPECT_FALSE(f.package.ManualDevice);
}

// A Stop at 400,000 ms lies far beyond the 180,000 ms limit, so a row that ends there ran without
// a limit. A row with stopAtMs 0 has nothing but its own limit to end it and would hang without
// one.
INSTANTIATE_TEST_SUITE_P(
    Entry, EntryOperatorWaits,
    ::testing::Values(
        // The service-function devices give three minutes, restart or not.
        WaitCase{"Panel2RestartGivesUpAfter180s", 2, true, false, 0, kLongestWait},
        WaitCase{"Panel4GivesUpAfter180s", 4, false, false, 0, kLongestWait},
        // A wait without limit lasts until Stop when interactive ...
        WaitCase{"Panel4RestartWaitsUntilStop", 4, true, false, 400000, 400000},
        WaitCase{"Panel51FirstWaitUntilStop", 51, false, false, 400000, 400000},
        WaitCase{"Lumo53GreetingUntilStop", 53, false, false, 400000, 400000},
        // ... and the longest operator wait when unattended.
        WaitCase{"Panel4RestartUnattended", 4, true, true, 0, kLongestWait},
        WaitCase{"Keypad1RestartUnattended", 1, true, true, 0, kLongestWait},
        WaitCase{"Keypad19RestartUnattended", 19, true, true, 0, kLongestWait},
        WaitCase{"Module24RestartUnattended", 24, true, true, 0, kLongestWait},
        WaitCase{"Panel51FirstWaitUnattended", 51, false, true, 0, kLongestWait},
        WaitCase{"Panel51RestartUnattended", 51, true, true, 0, kLongestWait},
        WaitCase{"Lumo53GreetingUnattended", 53, false, true, 0, kLongestWait},
        WaitCase{"Lumo54RestartUnattended", 54, true, true, 0, kLongestWait},
        WaitCase{"Module63RestartUnattended", 63, true, true, 0, kLongestWait},
        WaitCase{"Gsm12RestartUnattended", 12, true, true, 0, kLongestWait},
        WaitCase{"Keypad21RestartUnattended", 21, true, true, 0, kLongestWait},
        WaitCase{"Tester32RestartUnattended", 32, true, true, 0, kLongestWait},
        // ... and so when nobody is at the console to act, though it asks.
        WaitCase{"Panel4RestartNobodyAtTheConsole", 4, true, false, 0, kLongestWait, true},
        WaitCase{"Lumo53GreetingNobodyAtTheConsole", 53, false, false, 0, kLongestWait, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntryOperatorWaits, AGsmModuleAfterARestartListensOnceAt19200AndSendsNothing) {
    EntryFixture f(12, /*restart=*/true, /*unattended=*/true);
    f.Enter();
    // A first entry of code 12 alternates between speeds and sends its code repeatedly. After a
    // restart there is a single set-up and the module is expected to speak by itself.
    EXPECT_EQ(f.device.initDivisors, std::vector<uint16_t>{kDivisor19200});
    EXPECT_TRUE(f.device.sent.empty());
}

// --- speed stepping of codes 3 and 8 ----------------------------------------------

TEST(EntrySpeedStepping, AnUnansweredCardGetsItsCodeAtFiveSpeedsThenTheRunEnds) {
    for (uint8_t code : {3, 8}) {
        EntryFixture f(code);
        EXPECT_EQ(f.Enter(), StepEnd::EndRun) << int(code);
        const Bytes packet = Code(std::to_string(code)) + Word(0xFFF3);
        // Five identical packets: the speed halves from step to step, but the word stays 0xFFF3
        // throughout, unlike rows whose word changes with the speed.
        EXPECT_EQ(f.device.Packets(), std::vector<Bytes>(5, packet));
        EXPECT_EQ(f.device.Bauds(), (std::vector<uint32_t>{19200, 9600, 4800, 2400, 1200}));
        // Each send is answered at 28,800.
        EXPECT_EQ(f.device.initDivisors, (std::vector<uint16_t>{6, 4, 12, 4, 24, 4, 48, 4, 96, 4}));
        // Five listens of a little over one second each give a total between 5000 and 6500 ms. A
        // sixth speed or a second round would pass the upper bound.
        EXPECT_GT(f.op.now, 5000u);
        EXPECT_LT(f.op.now, 6500u);
        EXPECT_EQ(f.run.SpeedWord, 0xFFF3);
    }
}

TEST(EntrySpeedStepping, OnlyAQuestionMarkAsFirstByteCountsAsAnAnswer) {
    EntryFixture f(3);
    int sends = 0;
    // The first speed gets a stray byte before its "?"; the third a clean "?".
    f.answer = [&sends](const ScriptedDevice::Exchange&) {
        ++sends;
        // The first reply "x?" holds a question mark, but behind another byte, so the stepping
        // goes on. The second send gets silence, and the third gets "?" as its first byte, which
        // ends the stepping after three sends.
        return sends == 1 ? Bytes("x?") : sends == 3 ? Bytes("?") : Bytes();
    };
    EXPECT_EQ(f.Enter(), StepEnd::Next);
    EXPECT_EQ(f.device.sent.size(), 3u);
    // The port stays at the speed the answer came in at, not at the 4800 of the third send, and
    // stays open for the next step.
    EXPECT_EQ(f.device.baud, 28800u);
    EXPECT_TRUE(f.device.open);
    EXPECT_FALSE(f.linkState.AbortFlag);
}

TEST(EntrySpeedStepping, StopEndsTheEntryWithAbortFlag) {
    EntryFixture f(8);
    // 1500 ms falls into the listen after the second send, since each step takes a little over a
    // second. Stop yields Next with AbortFlag, while running out of speeds yields EndRun.
    f.StopAt(1500);
    EXPECT_EQ(f.Enter(), StepEnd::Next);
    EXPECT_EQ(f.device.sent.size(), 2u);
    EXPECT_TRUE(f.linkState.AbortFlag);
}

// --- request and answer of code 7 ---------------------------------------------------

TEST(EntryRequestAndAnswer, TheExactAnswerGetsTheCommandWithItsCheckByte) {
    const config::Code7Settings& v = config::Settings().code7;
    EntryFixture f(7);
    f.answer = [&v](const ScriptedDevice::Exchange& e) {
        // The request gets the exact answer and whatever comes next gets the prompt, so the entry
        // can finish only by sending a second packet after the answer.
        return e.written == v.request ? v.expectedAnswer : Bytes("?");
    };
    EXPECT_EQ(f.Enter(), StepEnd::Next);
    // The check byte worked by hand from this installation's stem, seed and addend.
    const Bytes command = v.commandStem + Word(0xFFB2) + Byte(0xD0);
    // The command is the stem, the word as B2 FF and the check byte 0xD0. That last value is
    // fixed, so it has to be worked out again when the configured stem, seed or addend changes.
    EXPECT_EQ(f.device.Packets(), (std::vector<Bytes>{v.request, command}));
    EXPECT_EQ(f.device.Bauds(), (std::vector<uint32_t>{4800, 4800}));
    EXPECT_FALSE(f.linkState.AbortFlag);
    EXPECT_EQ(f.run.SpeedWord, 0xFFB2);
}

TEST(EntryRequestAndAnswer, AStrayByteBeforeTheAnswerEndsTheRunWhenTheBudgetRunsOut) {
    const config::Code7Settings& v = config::Settings().code7;
    EntryFixture f(7);
    // The answer is complete but shifted by one byte. It is compared from the first byte received
    // and not searched for in the stream, so the command is held back and the request remains the
    // one packet sent.
    f.answer = [&v](const ScriptedDevice::Exchange&) { return "\x55" + v.expectedAnswer; };
    // No valid answer means EndRun here, in contrast to rows with a plain prompt wait, which
    // return Next when their budget runs out.
    EXPECT_EQ(f.Enter(), StepEnd::EndRun);
    EXPECT_EQ(f.device.Packets(), std::vector<Bytes>{v.request});
    EXPECT_TRUE(f.linkState.AbortFlag);
    EXPECT_NEAR(f.op.now, 1200, 200);
}

// --- modem preamble of code 11 --------------------------------------------------------

TEST(EntryModemPreamble, QuietsTheModemThenSendsTheCodeAt9600) {
    EntryFixture f(11);
    const Bytes packet = Code("11") + Word(0xFFB2);
    // The prompt follows the code packet alone, so the modem commands before it get no reply. The
    // preamble has to run on its pauses and must not wait for an answer from the modem.
    f.PromptAfter(packet);
    EXPECT_EQ(f.Enter(), StepEnd::Next);
    EXPECT_EQ(f.device.Packets(), (std::vector<Bytes>{"a", "ate0\r", "ate0\r", packet}));
    EXPECT_EQ(f.device.Bauds(), (std::vector<uint32_t>{9600, 9600, 9600, 9600}));
    EXPECT_EQ(f.device.sent[3].at - f.device.sent[0].at, 375u);  // three pauses of 125 ms
    EXPECT_FALSE(f.linkState.AbortFlag);
}

// --- three codes of 19 and 56 --------------------------------------------------------

struct ThreeCodesCase {
    const char* name;
    uint8_t code;
    int answeredSend;  // 1..3, 0 = none
    std::size_t sends;
    // Set when the device answers a code other than its own: the second or third one for code 19.
    bool manualDevice;
    bool abortFlag;
};

class EntryThreeCodes : public ::testing::TestWithParam<ThreeCodesCase> {};

TEST_P(EntryThreeCodes, TryTheCodesInTurn) {
    const ThreeCodesCase& c = GetParam();
    EntryFixture f(c.code);
    int sends = 0;
    f.answer = [&sends, &c](const ScriptedDevice::Exchange&) {
        // The counter is raised before it is compared, so the first send is number 1 and an
        // answeredSend of 0 matches none.
        return ++sends == c.answeredSend ? Bytes("?") : Bytes();
    };
    EXPECT_EQ(f.Enter(), StepEnd::Next);

    const Bytes first = kFF2 + Code(std::to_string(c.code)) + Word(0xFFB2);
    // The first packet depends on the device under test, the other two are fixed. The word 0xFFB2
    // and the speed of 4800 are the same for all three, so the codes alone make the difference.
    const std::vector<Bytes> all{first, kFF2 + Code("19-second") + Word(0xFFB2),
                                 kFF2 + Code("9") + Word(0xFFB2)};
    // Takes the first sends entries of the full list: with sends at 2, the own code and
    // "19-second" must have gone out in that order and the code of 9 must not.
    EXPECT_EQ(f.device.Packets(), std::vector<Bytes>(all.begin(), all.begin() + c.sends));
    for (uint32_t baud : f.device.Bauds()) EXPECT_EQ(baud, 4800u);
    EXPECT_EQ(f.package.ManualDevice, c.manualDevice);
    EXPECT_EQ(f.linkState.AbortFlag, c.abortFlag);
}

// An unanswered code 19 uses up its three codes and raises AbortFlag. Code 56 leaves the flag
// clear even when nothing answers, so silence and an answer look alike to its caller.
INSTANTIATE_TEST_SUITE_P(
    Entry, EntryThreeCodes,
    ::testing::Values(ThreeCodesCase{"Keypad19AnswersItsOwnCode", 19, 1, 1, false, false},
                      ThreeCodesCase{"Keypad19AnswersTheSecond", 19, 2, 2, true, false},
                      ThreeCodesCase{"Keypad19AnswersTheThird", 19, 3, 3, true, false},
                      ThreeCodesCase{"Keypad19AnswersNone", 19, 0, 3, false, true},
                      // Code 56 stops after its own code, answered or not.
                      ThreeCodesCase{"Keypad56AnswersNone", 56, 0, 1, false, false},
                      ThreeCodesCase{"Keypad56Answers", 56, 1, 1, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntryThreeCodes, TheThirdCodeFollowsTwoWaitsOfAboutOneSecondOnAFreshLine) {
    EntryFixture f(19);
    f.PromptAfter(kFF2 + Code("9") + Word(0xFFB2));
    f.Enter();
    ASSERT_EQ(f.device.sent.size(), 3u);
    // Two unanswered waits of about 1050 ms lie between the first and the third send, hence 2100.
    EXPECT_NEAR(f.device.sent[2].at - f.device.sent[0].at, 2100, 200);
    // Two set-ups for three sends, both at 4800: not every code gets a newly opened port.
    EXPECT_EQ(f.device.initDivisors, (std::vector<uint16_t>{24, 24}));
}

TEST(EntryThreeCodes, Keypad19AfterARestartIsMarkedAsChosenByHand) {
    EntryFixture f(19, /*restart=*/true);
    // At 5000 ms the prompt comes much later than the waits of about one second in a first entry
    // would allow. Reaching it shows that the restart wait is long enough for a person to act.
    f.FeedAt(5000, "?");
    EXPECT_EQ(f.Enter(), StepEnd::Next);
    EXPECT_TRUE(f.device.sent.empty());
    EXPECT_EQ(f.device.initDivisors, std::vector<uint16_t>{kDivisor9600});
    EXPECT_TRUE(f.package.ManualDevice);
    EXPECT_FALSE(f.linkState.AbortFlag);
}

TEST(EntryThreeCodes, StopDuringTheFirstWaitEndsTheRun) {
    EntryFixture f(19);
    f.StopAt(500);
    // Stop at 500 ms hits the wait after the first code. This is EndRun, unlike Stop during the
    // speed stepping of codes 3 and 8, and the second code must not be sent any more.
    EXPECT_EQ(f.Enter(), StepEnd::EndRun);
    EXPECT_EQ(f.device.sent.size(), 1u);
}

// --- code 24 inside HexFrames ---------------------------------------------------------

struct FramedCase {
    const char* name;
    bool restart;
    bool answers;
    std::vector<std::string> log;
    bool abortFlag;
};

class EntryFramedModule : public ::testing::TestWithParam<FramedCase> {};

TEST_P(EntryFramedModule, ReportsWhatWasSentAndReceived) {
    const FramedCase& c = GetParam();
    EntryFixture f(24, c.restart);
    f.device.hexFrames = true;
    // The prompt is fed by time and not as a reply to the frame, so the restart case, which sends
    // no frame, can be answered in the same way.
    if (c.answers) f.FeedAt(500, "?");
    EXPECT_EQ(f.Enter(), StepEnd::Next);
    EXPECT_EQ(f.Log(), c.log);
    EXPECT_EQ(f.device.Packets(),
              c.restart ? std::vector<Bytes>{} : std::vector<Bytes>{BuildHexFrame(Code("24"))});
    EXPECT_EQ(f.device.baud, 57600u);
    EXPECT_EQ(f.linkState.AbortFlag, c.abortFlag);
}

// The number after "recd" is the byte received in decimal: "?" is 63, and 0 is logged when nothing
// came. The line "sent" is expected after a restart too, where the packet list is empty.
INSTANTIATE_TEST_SUITE_P(
    Entry, EntryFramedModule,
    ::testing::Values(
        FramedCase{"Answered", false, true, {"Starting ISP mode", "sent", "recd = 63 ="}, false},
        FramedCase{"Unanswered", false, false, {"Starting ISP mode", "sent", "recd = 0 ="}, true},
        FramedCase{"RestartAnswered", true, true, {"sent", "recd = 63 ="}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- codes 46 and 50/62 -----------------------------------------------------------------

TEST(EntryPacedCode, Scope46SendsItsCodeOneByteEvery10Ms) {
    EntryFixture f(46);
    const Bytes whole = kFF2 + Code("46") + Word(0xFFF6);
    f.answer = [&f, n = whole.size()](const ScriptedDevice::Exchange&) {
        // Each byte is a write of its own and calls this answer. Replying at the full count keeps
        // the prompt back until the last byte is out; an earlier one could end the entry with the
        // code half sent.
        return f.device.sent.size() == n ? Bytes("?") : Bytes();
    };
    EXPECT_EQ(f.Enter(), StepEnd::Next);
    ASSERT_EQ(f.device.sent.size(), whole.size());
    Bytes joined;
    for (std::size_t i = 0; i < f.device.sent.size(); ++i) {
        joined += f.device.sent[i].bytes;
        // The pause comes before each byte, the first included, so the byte at index 0 leaves at
        // 10 ms and the one at index 4 at 50 ms. Virtual time allows an exact comparison.
        EXPECT_EQ(f.device.sent[i].at, 10 * (i + 1)) << i;
        EXPECT_EQ(f.device.sent[i].baud, 38400u);
    }
    EXPECT_EQ(joined, whole);
    EXPECT_FALSE(f.linkState.AbortFlag);
}

TEST(EntryCodeBurst, Modules50And62SendTheirCodeAndThirtyFFBytesWithoutWaiting) {
    for (uint8_t code : {50, 62}) {
        for (bool restart : {false, true}) {
            EntryFixture f(code, restart);
            EXPECT_EQ(f.Enter(), StepEnd::Next);
            std::vector<Bytes> expected{Code(std::to_string(code))};
            // Grows the list from the one code packet to 31 entries, filling up with thirty single
            // 0xFF bytes. Each of them is expected as a write of its own, not as one long block.
            expected.resize(31, Bytes("\xFF"));
            EXPECT_EQ(f.device.Packets(), expected) << int(code);
            EXPECT_EQ(f.device.baud, 115200u);
            EXPECT_FALSE(f.linkState.AbortFlag);
            // No pumping means no wait was entered, so AbortFlag can't have been raised by a
            // budget, and the clear flag above says nothing about whether the module answered.
            EXPECT_EQ(f.op.pumpCalls, 0u);  // nothing is awaited
        }
    }
}

// --- greeting answer of codes 53 to 55 ----------------------------------------------------

TEST(EntryGreetingAnswer, BytesInFrontAndAGreetingNotEndingInCrAreThrownAway) {
    EntryFixture f(53);
    // "KFG", these eight bytes and one closing byte make a greeting of twelve. In the stream below
    // "zz" is skipped, the first twelve are rejected for ending in "X", and the next twelve end in
    // a carriage return and get the answer.
    const Bytes challenge("\x10\x32\x54\x76\x98\xBA\xDC\xFE");
    // Noise, then a twelve-byte text ending in "X", then the real greeting.
    f.FeedAt(200, "zzKFG" + challenge + "X" + "KFG" + challenge + "\r");
    f.device.decodeCommands = false;
    f.answer = [](const ScriptedDevice::Exchange& e) {
        // The greeting's answer is twelve bytes long: "kfg", eight bytes and a carriage return.
        // The eight prompts it earns are what the key exchange needs before it sends its
        // challenge.
        return e.written.size() == 12 ? Bytes("????????") : Bytes();
    };
    EXPECT_EQ(f.Enter(), StepEnd::Next);

    // The answer worked by hand from this installation's seed, addend and passes.
    const Bytes answer = "kfg" + Bytes("\x7E\xB4\x5A\x9A\xE4\xC3\x2A\x20") + "\r";
    // An assertion and not an expectation, because the checks below index the first two sends and
    // would read past the end if one were missing.
    ASSERT_GE(f.device.sent.size(), 2u);
    EXPECT_EQ(f.device.sent[0].bytes, answer);
    EXPECT_EQ(f.device.sent[0].baud, 115200u);
    // The key exchange follows: its challenge goes out as a command frame.
    EXPECT_EQ(f.device.sent[1].bytes.substr(0, 3), Bytes("\x00\x00\x08", 3));
    EXPECT_GE(f.device.sent[0].at, 200u + 125u);  // the pause before the answer
    EXPECT_TRUE(f.linkState.AbortFlag);           // no key reply
}

// --- code 64 and codes without a row -------------------------------------------------------

struct BootLoaderCase {
    const char* name;
    uint8_t code;
    bool open;
    uint32_t baud;
    std::vector<uint16_t> opens;
};

class EntryInBootLoader : public ::testing::TestWithParam<BootLoaderCase> {};

TEST_P(EntryInBootLoader, NothingIsSentAndThePortIsLeftAt115200) {
    const BootLoaderCase& c = GetParam();
    EntryFixture f(c.code);
    // The port's state before the entry, set by hand. The entry has to look at both parts: a
    // closed port at 115200 and an open one at 4800 both need a set-up.
    f.device.open = c.open;
    f.device.baud = c.baud;
    EXPECT_EQ(f.Enter(), StepEnd::Next);
    EXPECT_TRUE(f.device.sent.empty());
    // A port already open at 115200 gives an empty list, as setting it up again would be needless;
    // every other case gives the single divisor 1.
    EXPECT_EQ(f.device.initDivisors, c.opens);
    EXPECT_TRUE(f.device.open);
    EXPECT_EQ(f.device.baud, 115200u);
    // No prompt is fed in this test, so a clear flag together with Next shows that the entry
    // doesn't wait for one.
    EXPECT_FALSE(f.linkState.AbortFlag);
}

INSTANTIATE_TEST_SUITE_P(
    Entry, EntryInBootLoader,
    ::testing::Values(BootLoaderCase{"Station64PortClosed", 64, false, 115200, {1}},
                      // The port check of an unattended run opened it already.
                      BootLoaderCase{"Station64PortOpen", 64, true, 115200, {}},
                      BootLoaderCase{"Station64LeftAt4800", 64, true, 4800, {1}},
                      BootLoaderCase{"CodeWithoutRow", 38, false, 115200, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- bus cards and key-exchange rows ---------------------------------------------------

struct BootSpeedCase {
    const char* name;
    uint8_t code;
    bool restart;
    uint32_t bootBaud;
};

class EntryBootSpeed : public ::testing::TestWithParam<BootSpeedCase> {};

TEST_P(EntryBootSpeed, TheBootLoaderIsAwaitedAtTheRowsSpeed) {
    const BootSpeedCase& c = GetParam();
    EntryFixture f(c.code, c.restart);
    const auto words = config::Settings().entryWords;
    // A card at address 0 acknowledges its own word.
    f.answer = [&](const ScriptedDevice::Exchange& e) {
        const auto w = words.find(c.code);
        // A code without an entry word finds nothing in the map and gets no acknowledge, so the
        // same answer serves rows that don't use the bus. The leading zero byte is the card's
        // address.
        if (w != words.end() && e.written == Bytes(1, '\0') + w->second.command)
            return Bytes(1, '\0') + w->second.acknowledge;
        return Bytes();
    };
    f.onPump = [&f, &c] {
        // The prompt is given at the expected speed and without parity, so a port left on the bus
        // settings, or opened at another row's speed, would get none. The pending check keeps one
        // "?" at a time on the line.
        if (f.device.baud == c.bootBaud && f.device.parity == 'N' && f.device.Pending() == 0)
            f.device.Feed("?");
    };
    EXPECT_EQ(f.Enter(), StepEnd::Next);
    EXPECT_EQ(f.device.baud, c.bootBaud);
    EXPECT_FALSE(f.linkState.AbortFlag);
}

// The speed after a restart belongs to the row and is not derived from one rule: code 14 drops
// from 57600 to 19200 and code 16 from 28800 to 9600, while code 60 after a restart is awaited at
// 115200.
INSTANTIATE_TEST_SUITE_P(Entry, EntryBootSpeed,
                         ::testing::Values(BootSpeedCase{"Card14", 14, false, 57600},
                                           BootSpeedCase{"Card14Restart", 14, true, 19200},
                                           BootSpeedCase{"Card16", 16, false, 28800},
                                           BootSpeedCase{"Card16Restart", 16, true, 9600},
                                           BootSpeedCase{"Card20", 20, false, 57600},
                                           BootSpeedCase{"Card59", 59, false, 115200},
                                           BootSpeedCase{"Card60Restart", 60, true, 115200}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace isp::test
