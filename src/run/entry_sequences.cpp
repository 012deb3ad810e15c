#include "run/entry_sequences.h"

#include <string>

namespace isp {

namespace {

constexpr uint16_t kSettleMs = 100;
constexpr uint32_t kWaitThreshold = 200;
constexpr std::size_t kGreetingLength = 12;
constexpr std::size_t kGreetingWordLength = 3;
constexpr std::size_t kChallengeLength = 8;

const Bytes kLeadIn("\xFF\xFF", 2);

// A table budget as the wait's budget: "no limit" is the run's unlimited
// budget, so an unattended run never waits for a person without end.
uint32_t Budget(const RunContext& rc, uint32_t tableBudget) {
    return tableBudget == kNoLimit ? rc.UnlimitedBudget() : tableBudget;
}

void OpenAndSettle(RunContext& rc, uint16_t divisor) {
    rc.line.Open(divisor, 'N');
    rc.Settle(kSettleMs);
}

// The wait of codes 19 and 56 after each code: the last byte delivered counts,
// and the wait ends below 200 ms.  False when AbortFlag is set (Stop).
bool AwaitLastByte(RunContext& rc, uint8_t& last) {
    rc.Flags().WaitBudget = kPromptBudgetMs;
    do {
        rc.link.PumpWait(kWaitThreshold);
        if (rc.Aborted()) return false;
        uint8_t b = 0;
        if (rc.link.RecvByte(b)) last = b;
    } while (last != kPrompt && rc.Flags().WaitBudget >= kWaitThreshold);
    return true;
}

uint8_t RotateLeft(uint8_t c) {
    return static_cast<uint8_t>((c << 1) | (c >> 7));
}

uint8_t SwapHalves(uint8_t c) {
    return static_cast<uint8_t>((c << 4) | (c >> 4));
}

Bytes LowerCase(Bytes text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The answer to the panel's greeting, built in place: the word in lower
// case, the challenge bytes transformed over several passes (the running
// value k carries from pass to pass), the CR kept.
Bytes AnswerGreeting(Bytes greeting, const config::Greeting53to55& values) {
    greeting.replace(0, kGreetingWordLength, LowerCase(greeting.substr(0, kGreetingWordLength)));
    uint8_t k = values.seed;
    for (int pass = 0; pass < values.passes; ++pass) {
        for (std::size_t j = 0; j < kChallengeLength; ++j) {
            char& x = greeting[kGreetingWordLength + j];
            const uint8_t y = static_cast<uint8_t>(SwapHalves(static_cast<uint8_t>(x)) + k);
            x = static_cast<char>(y);
            k = static_cast<uint8_t>((y ^ 0xFF) + values.addend);
        }
    }
    return greeting;
}

}  // namespace

StepEnd RunEntryCell(RunContext& rc, const Bytes&, const InBootLoader& cell) {
    // Nothing wakes this device: its boot loader already listens.  The port
    // may be closed (only an unattended run's port check opens it) or left at
    // another speed by an earlier run, and the greeting needs it open here.
    if (rc.line.BaudRate() != 115200u / cell.divisor) rc.line.Open(cell.divisor, 'N');
    return StepEnd::Next;
}

StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const PlainEntry& cell) {
    if (cell.speedWord) rc.run.SpeedWord = *cell.speedWord;
    rc.line.Open(cell.divisor, 'N');
    if (cell.settle) rc.Settle(kSettleMs);
    switch (cell.send) {
        case SendForm::Nothing:
            break;
        case SendForm::Code:
            rc.link.SendPacket(code);
            break;
        case SendForm::CodeAndSpeedWord:
            rc.link.SendPacket(code + LowByteFirst(rc.run.SpeedWord));
            break;
        case SendForm::LeadCodeAndSpeedWord:
            rc.link.SendPacket(kLeadIn + code + LowByteFirst(rc.run.SpeedWord));
            break;
    }
    // The device answers at the second speed where there is one.
    if (cell.answerDivisor != 0) rc.line.Open(cell.answerDivisor, 'N');
    if (cell.drain) rc.Settle(0);
    AwaitPrompt(rc, Budget(rc, cell.prompt));
    return StepEnd::Next;
}

StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const SpeedStepping& cell) {
    for (uint16_t d = cell.firstDivisor;; d = static_cast<uint16_t>(2 * d)) {
        if (d > cell.lastDivisor) return StepEnd::EndRun;  // not even the slowest speed answered
        if (d != cell.firstDivisor) {
            rc.line.Close();
            if (rc.Aborted()) return StepEnd::Next;
        }
        rc.run.SpeedWord = cell.speedWord;
        OpenAndSettle(rc, d);
        rc.link.SendPacket(code + LowByteFirst(rc.run.SpeedWord));
        rc.line.Open(cell.answerDivisor, 'N');
        rc.Settle(0);
        rc.Flags().WaitBudget = kPromptBudgetMs;
        uint8_t b = 0;
        // A byte that comes once the budget is below 200 no longer counts,
        // and a first byte other than "?" is no answer at this speed.
        if (rc.link.AwaitByte(b) && rc.Flags().WaitBudget >= kWaitThreshold && b == kPrompt)
            return StepEnd::Next;
    }
}

StepEnd RunEntryCell(RunContext& rc, const Bytes&, const RequestAndAnswer& cell) {
    const config::Code7Settings& v = cell.values;
    rc.run.SpeedWord = cell.speedWord;
    OpenAndSettle(rc, cell.divisor);
    rc.link.SendPacket(v.request);

    // The whole reply must be the answer: a stray byte in front of it keeps
    // it from matching until the budget runs out.
    rc.Flags().WaitBudget = kPromptBudgetMs;
    Bytes reply;
    while (reply != v.expectedAnswer) {
        rc.link.PumpWait(0);  // ends on the answer or a budget run out
        if (rc.Aborted()) return StepEnd::EndRun;
        uint8_t b = 0;
        if (rc.link.RecvByte(b) && reply.size() < kMaxShortString) reply += static_cast<char>(b);
    }

    Bytes command = v.commandStem + LowByteFirst(rc.run.SpeedWord);
    uint8_t c = v.checkSeed;
    for (std::size_t i = command.size(); i >= 2; --i) {
        rc.link.PumpTick();
        if (rc.Aborted()) return StepEnd::EndRun;
        c = static_cast<uint8_t>(RotateLeft(c) + v.checkAddend + ByteAt(command, i - 1));
    }
    command += static_cast<char>(c);
    rc.link.SendPacket(command);
    rc.Settle(0);
    AwaitPrompt(rc, kPromptBudgetMs);
    return StepEnd::Next;
}

StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const ModemPreamble& cell) {
    rc.run.SpeedWord = cell.speedWord;
    OpenAndSettle(rc, cell.divisor);
    rc.link.SendPacket("a");
    rc.Pause(cell.pauseMs);
    rc.link.SendPacket("ate0\r");
    rc.Pause(cell.pauseMs);
    rc.link.SendPacket("ate0\r");
    rc.Pause(cell.pauseMs);
    rc.Settle(1);  // the modem's "OK"
    rc.link.SendPacket(code + LowByteFirst(rc.run.SpeedWord));
    rc.Settle(0);
    AwaitPrompt(rc, kPromptBudgetMs);
    return StepEnd::Next;
}

StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const ThreeCodes& cell) {
    const bool restart = rc.run.RestartMode;
    uint8_t b = 0;  // none
    if (!restart) {
        rc.run.SpeedWord = cell.speedWord;
        OpenAndSettle(rc, cell.divisor);
        rc.link.SendPacket(kLeadIn + code + LowByteFirst(rc.run.SpeedWord));
        rc.Settle(0);
        if (!AwaitLastByte(rc, b)) return StepEnd::EndRun;
        if (cell.second.empty()) return StepEnd::Next;  // one code only, answered or not

        if (b != kPrompt) {
            rc.link.SendPacket(kLeadIn + cell.second + LowByteFirst(rc.run.SpeedWord));
            rc.Settle(0);
            if (!AwaitLastByte(rc, b)) return StepEnd::EndRun;
            if (b == kPrompt) rc.package.ManualDevice = true;
        }
    }
    if (b != kPrompt) {
        if (!restart) {
            rc.run.SpeedWord = cell.speedWord;
            OpenAndSettle(rc, cell.divisor);
            rc.link.SendPacket(kLeadIn + cell.third + LowByteFirst(rc.run.SpeedWord));
        } else {
            rc.line.Open(cell.restartDivisor, 'N');
        }
        rc.Settle(0);
        // After a restart the wait is for the person at the keypad: no limit
        // when interactive, bounded when unattended.
        if (AwaitPrompt(rc, restart ? rc.UnlimitedBudget() : kPromptBudgetMs))
            rc.package.ManualDevice = true;  // the program cannot vouch for this keypad
    }
    return StepEnd::Next;
}

StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const FramedModule& cell) {
    OpenAndSettle(rc, cell.divisor);
    if (cell.sendCode) rc.link.SendPacket(code);
    rc.Add("sent");
    rc.Settle(0);
    uint8_t last = 0;
    AwaitPrompt(rc, Budget(rc, cell.prompt), &last);
    rc.Add("recd = " + std::to_string(last) + " =");
    return StepEnd::Next;
}

StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const PacedCode& cell) {
    rc.run.SpeedWord = cell.speedWord;
    OpenAndSettle(rc, cell.divisor);
    // The device's firmware takes this code only a byte at a time.
    for (char c : kLeadIn + code + LowByteFirst(rc.run.SpeedWord)) {
        rc.Pause(cell.pauseMs);
        rc.link.SendPacket(Bytes(1, c));
    }
    rc.Settle(0);
    AwaitPrompt(rc, kPromptBudgetMs);
    return StepEnd::Next;
}

StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const CodeWithDevice& cell) {
    rc.run.SpeedWord = cell.speedWord;
    OpenAndSettle(rc, cell.divisor);
    rc.link.SendPacket(code + static_cast<char>(rc.DeviceCode()) + LowByteFirst(rc.run.SpeedWord));
    rc.Settle(0);
    AwaitPrompt(rc, kPromptBudgetMs);
    return StepEnd::Next;
}

StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const CodeBurst& cell) {
    // These modules start their boot loader without a "?": nothing is awaited.
    OpenAndSettle(rc, cell.divisor);
    rc.link.SendPacket(code);
    for (int i = 0; i < cell.repeats; ++i) {
        rc.Settle(cell.gapMs);
        rc.link.SendPacket(Bytes(1, '\xFF'));
    }
    return StepEnd::Next;
}

StepEnd RunEntryCell(RunContext& rc, const Bytes&, const GreetingAnswer& cell) {
    const Bytes& word = cell.values.greetingWord;
    rc.line.Open(cell.divisor, 'N');
    rc.Settle(kSettleMs);
    // The greeting comes when the person at the panel runs its service
    // function: no limit when interactive, bounded when unattended (the
    // exhausted budget raises AbortFlag and ends the collection).
    rc.Flags().WaitBudget = rc.UnlimitedBudget();
    Bytes text;
    do {
        rc.link.PumpWait(0);  // ends on the greeting or a budget run out
        uint8_t b = 0;
        if (rc.link.RecvByte(b)) text += static_cast<char>(b);
        // Bytes in front of the greeting word go one at a time; a full-length
        // text that does not end in CR is no greeting.
        if (text.size() >= kGreetingWordLength && text.compare(0, kGreetingWordLength, word) != 0)
            text.erase(0, 1);
        if (text.size() >= kGreetingLength && text[kGreetingLength - 1] != '\r') text.clear();
    } while (text.size() != kGreetingLength && !rc.Aborted());
    // Stopped or unanswered: no answer is built from a partial greeting.
    if (rc.Aborted()) return StepEnd::Next;

    rc.Pause(cell.pauseMs);
    rc.link.SendPacket(AnswerGreeting(text, cell.values));
    WakeKeyExchange(rc, cell.then);
    return StepEnd::Next;
}

StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const Alternating&) {
    WakeAlternating(rc, code);
    return StepEnd::Next;
}

StepEnd RunEntryCell(RunContext& rc, const Bytes&, const BusCardParams& cell) {
    WakeBusCard(rc, cell);
    return StepEnd::Next;
}

StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const SpeedList& cell) {
    WakeSpeedList(rc, code, cell.params);
    return StepEnd::Next;
}

StepEnd RunEntryCell(RunContext& rc, const Bytes&, const KeyExchangeParams& cell) {
    WakeKeyExchange(rc, cell);
    return StepEnd::Next;
}

StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const Once&) {
    WakeOnce(rc, code);
    return StepEnd::Next;
}

}  // namespace isp
