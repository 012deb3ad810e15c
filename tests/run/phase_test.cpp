// The programming phase against a boot loader that keeps what is written:
// the command stream of every memory kind, the passes that a failed blank
// check or verify starts, their bound, and the option bytes of Kind137351.
#include <algorithm>

#include "boot_loader.h"
#include "package/sample_image.h"
#include "run/run_steps.h"
#include "run_fixture.h"

namespace isp::test {
namespace {

// The seven option bytes of a Kind137351 image start here, at offsets 137344 to 137350.
constexpr uint32_t kOptionOffset = 137344;

// A loaded program of the kind (filler bytes, or all 0xFF), its signature
// table filled where the kind has one, and a device that keeps its option
// bytes in line with it.
struct PhaseRun : RunFixture {
    BootLoader boot;

    // The order of the steps matters. The program is copied first because it would overwrite a
    // signature table filled earlier, and the first option byte is set before the device's reply
    // is made from the image. A device whose option bytes differ from the image would be rewritten
    // before erasing, and every Kind137351 test would start with extra commands.
    PhaseRun(ImageKind kind, uint8_t code = 2, bool erasedImage = false)
        : RunFixture(kind, code), boot(device, op.now, kind) {
        const Bytes program =
            erasedImage ? Bytes(ProgramLength(kind), '\xFF') : FillerImage(kind, 3);
        std::copy(program.begin(), program.end(), package.ProgramImage.begin());
        if (KindHasSignatureTable(kind))
            FillSignatureTable(kind, package.ProgramImage.data(), package.ProgramImage.size());
        // A first option byte above 3 makes the phase start over after writing it, so the filler
        // byte is replaced by 1.
        if (kind == ImageKind::Kind137351) {
            package.ProgramImage[kOptionOffset] = 0x01;  // the first option byte is small
            boot.options = OptionBytesReply(0xAA, &package.ProgramImage[kOptionOffset]);
        }
        // The phase is entered with the result an accepted handshake leaves, and the tests check
        // that it stays so.
        session.SessionResult = 4;
    }

    // Blocks are counted from the start of the image, not from the device address: with blocks of
    // 128 bytes, block 127 covers offsets 16256 to 16383.
    Bytes Block(uint32_t i) const {
        return Bytes(package.ProgramImage.begin() + kBlockSize * i,
                     package.ProgramImage.begin() + kBlockSize * (i + 1));
    }
    // Gives the first line with exactly this text, or null. After a repeated pass that is the line
    // of the first pass.
    const ScriptedOperator::LogLine* Line(const std::string& text) const {
        for (const auto& l : op.log)
            if (l.text == text) return &l;
        return nullptr;
    }
};

TEST(ProgramPhase, CommandStreamOfEachKind) {
    // The index of a write and the block it carries are kept apart because they can differ: the
    // first write of Kind137351 carries block 20.
    struct Written {
        std::size_t command;  // index among the "#" commands
        uint32_t block;
        Bytes address;
    };
    struct Case {
        const char* name;
        ImageKind kind;
        bool erasedImage;
        bool secondHalfErased;
        Bytes start;  // the opcodes up to the first "#"
        std::size_t writes;
        std::vector<Written> blocks;
        std::vector<Bytes> keys;  // "(" and "T" commands
    };
    // Addresses are the block's offset plus the kind's base, mostly low byte first. Block 127 of
    // Kind32K is 0x3F80, sent as 80 3F; block 223 of Kind28K is 0x6F80 above base 0x8000, sent as
    // 80 EF. Kind25408 and Kind137351 send the high byte first. For the latter, block 20 at offset
    // 0xA00 goes to 0x8A00, but block 1024 at offset 0x20000 goes to 0x4000. Blank blocks are
    // skipped for Kind32K, so half an image makes 128 writes, while Kind137351 writes its 1020
    // blocks though they are 0xFF.
    const Case cases[] = {
        {"Kind32K, second half 0xFF",
         ImageKind::Kind32K,
         false,
         true,
         "\xC4\x8Ak\x8Ak\x8A\x95\x8A#",
         128,
         {{0, 0, Hex({0x00, 0x00})}, {127, 127, Hex({0x80, 0x3F})}},
         {}},
        {"Kind64K",
         ImageKind::Kind64K,
         false,
         false,
         "\xC4\x8Ak\x8Ak\x8A\x95\x8A#",
         512,
         {{511, 511, Hex({0x80, 0xFF})}},
         {}},
        {"Kind28K",
         ImageKind::Kind28K,
         false,
         false,
         "\xC4ZkZ\x95Z#",
         224,
         {{0, 0, Hex({0x00, 0x80})}, {223, 223, Hex({0x80, 0xEF})}},
         {}},
        {"Kind56K",
         ImageKind::Kind56K,
         false,
         false,
         "\xC4ZkZ\x95Z#",
         448,
         {{0, 0, Hex({0x00, 0x10})}},
         {}},
        {"Kind120K",
         ImageKind::Kind120K,
         false,
         false,
         "\xC4(Tk\x95#",
         960,
         {{1, 1, Hex({0x80, 0x00, 0x00})}, {959, 959, Hex({0x80, 0xDF, 0x01})}},
         {Hex({'(', 0x16, 0x53, 0x33, 0x02}), Hex({'T', 0xBC, 0xFD, 0x01, 0xFF})}},
        {"Kind25408",
         ImageKind::Kind25408,
         false,
         false,
         "\xC4(Tk\x95#",
         192,
         {{1, 1, Hex({0x00, 0x00, 0x80})}, {191, 191, Hex({0x00, 0x5F, 0x80})}},
         {Hex({'(', 0x16, 0x53, 0x33, 0x02}), Hex({'T', 0xBC, 0xFD, 0x01, 0xFF})}},
        {"Kind512K",
         ImageKind::Kind512K,
         false,
         false,
         "\xC4(Tk\x95#",
         4096,
         {{4095, 4095, Hex({0x80, 0xFF, 0x07})}},
         {Hex({'(', 0x60}), Hex({'T', 0xD0})}},
        {"Kind137351, every block 0xFF",
         ImageKind::Kind137351,
         true,
         false,
         "11"
         "5\xC4k\x95#",
         1020,
         {{0, 20, Hex({0x00, 0x8A, 0x00})},
          {1004, 1024, Hex({0x00, 0x40, 0x00})},
          {1019, 1039, Hex({0x00, 0x47, 0x80})}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseRun r(c.kind, 2, c.erasedImage);
        // The second half of the 32K image, 16384 bytes or 128 blocks, is blanked and so must not
        // be written.
        if (c.secondHalfErased)
            std::fill(r.package.ProgramImage.begin() + 16384,
                      r.package.ProgramImage.begin() + 32768, 0xFF);
        r.linkState.StopRequest = true;  // cleared: the phase cannot be stopped
        EXPECT_EQ(ProgramPhase(r.rc), StepEnd::Next);

        const Bytes opcodes = r.boot.Opcodes();
        // Just the beginning is compared, up to the first write; the many writes behind it are
        // checked by their number and by samples.
        EXPECT_EQ(opcodes.substr(0, c.start.size()), c.start);
        EXPECT_EQ(opcodes.back(), c.kind == ImageKind::Kind137351 ? '2' : 'L');
        const auto writes = r.boot.Commands(opcode::kWriteBlock);
        EXPECT_EQ(writes.size(), c.writes);
        for (const Written& w : c.blocks) {
            ASSERT_LT(w.command, writes.size());
            EXPECT_EQ(writes[w.command].substr(1, w.address.size()), w.address) << w.block;
            // Comparing everything after the address also fixes the length: no byte may follow the
            // block's data.
            EXPECT_EQ(writes[w.command].substr(1 + w.address.size()), r.Block(w.block)) << w.block;
        }
        // The "(" commands are listed before the "T" ones, the order the table uses. Kinds without
        // a key expect an empty list.
        std::vector<Bytes> keys = r.boot.Commands('(');
        for (const Bytes& t : r.boot.Commands('T')) keys.push_back(t);
        EXPECT_EQ(keys, c.keys);

        std::vector<std::string> log = {"Erasing|ok", "Blank checking|ok", "Programming|ok",
                                        "Verifying|ok"};
        if (c.kind == ImageKind::Kind137351) log.insert(log.begin(), "Option registers|ok");
        EXPECT_EQ(r.Log(), log);
        EXPECT_EQ(r.Line("Programming")->lastPercent, 100);
        EXPECT_EQ(r.Line("Verifying")->lastPercent, 100);
        EXPECT_TRUE(r.rc.ProgrammingBegun);
        EXPECT_FALSE(r.linkState.StopRequest);
        // The parentheses around the list keep the macro from taking its commas as separators
        // between arguments.
        EXPECT_EQ(r.window.events, (std::vector<std::string>{"AllDisable(1)", "DisableWindow"}));
        EXPECT_EQ(r.session.SessionResult, 4);
    }
}

// The two bytes after the opcode are 65536 minus the count, low byte first. For 15000 that is
// 50536 or 0xC568, sent as 68 C5; for 5 it is 0xFFFB, sent as FB FF. The command is sent anew
// before each of the steps because their counts differ.
TEST(ProgramPhase, TimingCountsOfTheLegacyKinds) {
    PhaseRun r(ImageKind::Kind32K);
    EXPECT_EQ(ProgramPhase(r.rc), StepEnd::Next);
    // Two erases (15000, 14000), the blank check (5), writing (56), verify (5).
    EXPECT_EQ(r.boot.Commands(0x8A),
              (std::vector<Bytes>{Hex({0x8A, 0x68, 0xC5}), Hex({0x8A, 0x50, 0xC9}),
                                  Hex({0x8A, 0xFB, 0xFF}), Hex({0x8A, 0xC8, 0xFF}),
                                  Hex({0x8A, 0xFB, 0xFF})}));
}

// The bus command goes out with 0x12 before the first timing command and with 0x00 after the last
// block, ahead of the verify.
TEST(ProgramPhase, Code49SwitchesItsBusAroundTheWriting) {
    PhaseRun r(ImageKind::Kind28K, 49);
    EXPECT_EQ(ProgramPhase(r.rc), StepEnd::Next);
    EXPECT_EQ(r.boot.Commands(0x1D), (std::vector<Bytes>{Hex({0x1D, 0x12}), Hex({0x1D, 0x00})}));
    const Bytes opcodes = r.boot.Opcodes();
    EXPECT_EQ(opcodes.substr(0, 4), "\xC4\x1DZk");
    // Opcodes holds one character per command, so a position found in it is also an index into the
    // recorded commands.
    const std::size_t before = opcodes.find('\x1D');
    const std::size_t after = opcodes.rfind('\x1D');
    EXPECT_EQ(opcodes[after - 1], '#');
    EXPECT_EQ(opcodes.substr(after + 1, 2), "ZL");
    // The pauses are plain sleeps between the acknowledge and the next command.
    const uint32_t pause1 = r.boot.seen[before + 1].at - r.boot.seen[before].at;
    const uint32_t pause2 = r.boot.seen[after + 1].at - r.boot.seen[after].at;
    // The lower bound is the pause itself; the 50 above it leave room for the time the commands
    // take.
    EXPECT_GE(pause1, 175u);
    EXPECT_LT(pause1, 175u + 50u);
    EXPECT_GE(pause2, 800u);
    EXPECT_LT(pause2, 800u + 50u);
    // Switching the bus adds no log line, so programming is still the third one.
    EXPECT_EQ(r.Log().at(2), "Programming|ok");
}

// One failed block check repeats the phase from its beginning, which for Kind137351 includes
// reading the option bytes again. The closing command of that kind is sent once, after the pass
// that verifies, and not after the failed one.
TEST(ProgramPhase, VerifyErrorStartsThePhaseOver) {
    struct Case {
        ImageKind kind;
        Bytes wrongReply;  // well formed, but not the block's
        const char* firstLine;
    };
    const Case cases[] = {
        {ImageKind::Kind32K, Hex({0x00, 0x00, 0xFF, 0xFF}), "Erasing|ok"},
        {ImageKind::Kind137351, Hex({0x00, 0x00, 0x00, 0x00}), "Option registers|ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        PhaseRun r(c.kind);
        // A single scripted reply spoils the first block check; the later ones are answered from
        // what was written, so the second pass succeeds.
        r.boot.scripted[opcode::kReadBlockCheck] = {c.wrongReply};
        EXPECT_EQ(ProgramPhase(r.rc), StepEnd::Next);
        const std::vector<std::string> log = r.Log();
        const auto error = std::find(log.begin(), log.end(), "Verifying|error");
        // Both asserts guard the dereference of the line after the error.
        ASSERT_NE(error, log.end());
        ASSERT_NE(error + 1, log.end());
        EXPECT_EQ(*(error + 1), c.firstLine);
        EXPECT_EQ(log.back(), "Verifying|ok");
        EXPECT_EQ(r.boot.Commands(opcode::kVerified).size(),
                  c.kind == ImageKind::Kind137351 ? 1u : 0u);
    }
}

TEST(ProgramPhase, VerifyThatNeverSucceedsEndsAfterThreePasses) {
    PhaseRun r(ImageKind::Kind28K);
    // What is written is dropped, so reading back cannot match the image and each pass fails at
    // its verify.
    r.boot.keepsWrites = false;
    EXPECT_EQ(ProgramPhase(r.rc), StepEnd::EndRun);
    std::vector<std::string> log;
    // Three passes of four lines each, then the message that ends the run: 13 lines in total.
    for (int pass = 0; pass < 3; ++pass)
        for (const char* line :
             {"Erasing|ok", "Blank checking|ok", "Programming|ok", "Verifying|error"})
            log.push_back(line);
    log.push_back("Blank check or verify failed 3 times; giving up");
    EXPECT_EQ(r.Log(), log);
    EXPECT_EQ(r.boot.Commands(opcode::kErase).size(), 3u);
    EXPECT_EQ(r.session.SessionResult, 4);
}

// Dots are progress and "+" ends the check with success, with or without dots before it. Another
// byte or silence leaves the line without a status and starts again with the erase, unlike a
// failed verify, which logs "error".
TEST(ProgramPhase, BlankCheck) {
    struct Case {
        const char* name;
        Bytes firstReply;
        StepEnd end;
        std::size_t passes;
    };
    const Case cases[] = {
        {"three dots and +", "...+", StepEnd::Next, 1},
        {"+ at once", "+", StepEnd::Next, 1},
        {"a stray byte", "..x", StepEnd::Next, 2},
        {"a stray byte first", "-", StepEnd::Next, 2},
        {"silence", "", StepEnd::Next, 2},
        {"silence after dots", "..", StepEnd::Next, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseRun r(ImageKind::Kind28K);
        r.boot.scripted[opcode::kBlankCheck] = {c.firstReply};
        EXPECT_EQ(ProgramPhase(r.rc), c.end);
        // Kind28K erases once per pass, so the number of erase commands is the number of passes.
        // Kind32K sends two per pass and would not do here.
        EXPECT_EQ(r.boot.Commands(opcode::kErase).size(), c.passes);
        std::vector<std::string> log;
        if (c.passes == 2) log = {"Erasing|ok", "Blank checking"};
        for (const char* line :
             {"Erasing|ok", "Blank checking|ok", "Programming|ok", "Verifying|ok"})
            log.push_back(line);
        EXPECT_EQ(r.Log(), log);
    }
}

TEST(ProgramPhase, BlankCheckThatNeverEndsIsBoundedToo) {
    PhaseRun r(ImageKind::Kind28K);
    // This changes the standing reply instead of scripting a single one, so the check fails in
    // each pass. The bound is three passes, as for verify, and no block is ever written.
    r.boot.blank = "..x";
    EXPECT_EQ(ProgramPhase(r.rc), StepEnd::EndRun);
    EXPECT_EQ(r.boot.Commands(opcode::kErase).size(), 3u);
    EXPECT_TRUE(r.boot.Commands(opcode::kWriteBlock).empty());
    EXPECT_EQ(r.Log().back(), "Blank check or verify failed 3 times; giving up");
}

// After two opening commands the phase reads the option bytes until they match the image. A
// protected device is sent "4" and read again; differing bytes or bad complements are answered
// with "3" and another read. A reply with a bad check is read again after a resynchronisation,
// three readings at most.
TEST(ProgramPhase, OptionBytesOfKind137351) {
    struct Case {
        const char* name;
        std::vector<Bytes> replies;  // to "5", before the good one
        StepEnd end;
        std::vector<std::string> logStart;
        Bytes opcodeStart;
        const char* infoBox;
    };
    // The cases need the image's option bytes before their own run exists. The filler uses a fixed
    // seed, so this image equals the one of the later runs, and the pointer stays valid as long as
    // the probe lives.
    PhaseRun probe(ImageKind::Kind137351);
    const uint8_t* image = &probe.package.ProgramImage[kOptionOffset];
    uint8_t low[7], high[7];
    // The XOR makes each byte differ from the image. The first bytes are then set to 2 and 4, on
    // either side of the limit of 3; both still differ from the image's 1, so both devices are
    // written and just the second has to start over.
    for (int k = 0; k < 7; ++k) low[k] = high[k] = image[k] ^ 0x55;
    low[0] = 2;
    high[0] = 4;
    Bytes badCheck = OptionBytesReply(0xAA, image);
    // One flipped bit in the last byte breaks the check and leaves the option bytes themselves
    // intact.
    badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
    // The write command is "3" and then each of the seven bytes followed by its complement, 15
    // bytes in all. The first pair is 01 FE.
    Bytes write(1, '3');
    for (int k = 0; k < 7; ++k) write += Hex({image[k], image[k] ^ 0xFF});

    const Case cases[] = {
        {"in order",
         {},
         StepEnd::Next,
         {"Option registers|ok", "Erasing|ok"},
         "11"
         "5\xC4",
         nullptr},
        {"protected",
         {OptionBytesReply(0x00, image)},
         StepEnd::Next,
         {"Option registers|protected", "|ok", "Erasing|ok"},
         "11"
         "54"
         "5\xC4",
         nullptr},
        {"other option bytes",
         {OptionBytesReply(0xAA, low)},
         StepEnd::Next,
         {"Option registers|written", "|ok", "Erasing|ok"},
         "11"
         "53"
         "5\xC4",
         nullptr},
        {"complements wrong",
         {OptionBytesReply(0xAA, image, false)},
         StepEnd::Next,
         {"Option registers|written", "|ok", "Erasing|ok"},
         "11"
         "53"
         "5\xC4",
         nullptr},
        {"first option byte above 3",
         {OptionBytesReply(0xAA, high)},
         StepEnd::StartOver,
         {"Option registers|written", ""},
         "11"
         "53",
         "Programming must restart in order to unprotect device."},
        {"check wrong once",
         {badCheck},
         StepEnd::Next,
         {"Option registers|ok", "Erasing|ok"},
         "11"
         "5\xC4"
         "5\xC4",
         nullptr},
        {"check never right",
         {badCheck, badCheck, badCheck},
         StepEnd::EndRun,
         {"Option registers", "No valid option bytes after 3 readings"},
         "11"
         "5\xC4"
         "5\xC4"
         "5",
         nullptr},
        {"never keeps the protection",
         {OptionBytesReply(0, image), OptionBytesReply(0, image), OptionBytesReply(0, image),
          OptionBytesReply(0, image)},
         StepEnd::EndRun,
         {"Option registers|protected", "|protected", "|protected", "|protected", "",
          "The device does not keep its option bytes"},
         "11"
         "54"
         "54"
         "54"
         "54",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseRun r(ImageKind::Kind137351);
        r.boot.scripted[opcode::kReadOptions].assign(c.replies.begin(), c.replies.end());
        EXPECT_EQ(ProgramPhase(r.rc), c.end);
        const std::vector<std::string> log = r.Log();
        // The minimum keeps the range inside a log shorter than expected, so the comparison fails
        // instead of reading past its end.
        EXPECT_EQ(std::vector<std::string>(log.begin(),
                                           log.begin() + std::min(log.size(), c.logStart.size())),
                  c.logStart);
        const Bytes opcodes = r.boot.Opcodes();
        EXPECT_EQ(opcodes.substr(0, c.opcodeStart.size()), c.opcodeStart);
        EXPECT_EQ(r.boot.Commands('1'),
                  (std::vector<Bytes>{Hex({'1', 0x83, 0x22, 0xBD, 0x06, 0x13, 0x24}),
                                      Hex({'1', 0x16, 0x41, 0x83, 0x14, 0x20, 0xCC})}));
        // These two loops check just the contents and pass when no such command was sent; whether
        // one has to appear is settled by the opcode comparison above.
        for (const Bytes& p : r.boot.Commands('4')) EXPECT_EQ(p, Hex({'4', 0xAA}));
        for (const Bytes& w : r.boot.Commands('3')) EXPECT_EQ(w, write);
        EXPECT_EQ(r.op.questions,
                  c.infoBox ? std::vector<std::string>{c.infoBox} : std::vector<std::string>{});
        // A run that stops at the option bytes must not have erased anything.
        if (c.end != StepEnd::Next) {
            EXPECT_TRUE(r.boot.Commands(opcode::kErase).empty());
        }
    }
}

}  // namespace
}  // namespace isp::test
