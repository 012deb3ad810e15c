#include "run/entry_routines.h"

#include "config/settings.h"

namespace isp {

namespace {

constexpr uint32_t kWaitThreshold = 200;
// WakeSpeedList gives each speed about 600 ms: its waits end below this.
constexpr uint32_t kSpeedListThreshold = 600;
// Bus listening: a reply ends after this much silence, an empty listen after the longer.
constexpr uint16_t kBusReplyGapMs = 150;
constexpr uint16_t kBusSilenceMs = 600;
constexpr uint8_t kHighestCardAddress = 15;
constexpr uint8_t kAutoAddress = 255;
constexpr uint16_t kSettleMs = 100;
constexpr uint16_t kExchangeSettleMs = 50;
constexpr uint32_t kExchangeSettleSpread = 50;

const Bytes kLeadIn("\xFF\xFF", 2);
const Bytes kEightPrompts("????????");

Bytes HighByteFirst(uint16_t word) {
    Bytes b;
    b += static_cast<char>(word >> 8);
    b += static_cast<char>(word & 0xFF);
    return b;
}

// One listen on the bus: collects a reply until it reads as the awaited
// acknowledge, a started reply falls silent, or the bus stays silent.
// False when AbortFlag ended it.
bool ListenOnBus(RunContext& rc, const Bytes& awaited, const Bytes& awaitedSubstitute,
                 Bytes& reply) {
    reply.clear();
    uint16_t t0 = static_cast<uint16_t>(rc.op.TickCount());
    for (;;) {
        rc.link.PumpTick();
        if (rc.Aborted()) return false;
        uint8_t b = 0;
        if (rc.link.RecvByte(b)) {
            reply += static_cast<char>(b);
            t0 = static_cast<uint16_t>(rc.op.TickCount());
        }
        // Only an address byte can start a card's reply.
        while (!reply.empty() && ByteAt(reply, 0) > kHighestCardAddress) reply.erase(0, 1);
        const uint16_t dt = static_cast<uint16_t>(static_cast<uint16_t>(rc.op.TickCount()) - t0);
        if (reply == awaited || (!awaitedSubstitute.empty() && reply == awaitedSubstitute))
            return true;
        if ((!reply.empty() && dt > kBusReplyGapMs) || dt > kBusSilenceMs) return true;
    }
}

// Collects bytes until done(text) holds; false when AbortFlag is set first.
template <typename Done>
bool CollectUntil(RunContext& rc, Bytes& text, Done done) {
    do {
        rc.link.PumpTick();
        uint8_t b = 0;
        const bool came = rc.link.RecvByte(b);
        if (came || rc.Aborted()) {
            if (rc.Aborted()) return false;
            text += static_cast<char>(b);
        }
    } while (!done(text));
    return true;
}

}  // namespace

Bytes LowByteFirst(uint16_t word) {
    Bytes b;
    b += static_cast<char>(word & 0xFF);
    b += static_cast<char>(word >> 8);
    return b;
}

bool AwaitPrompt(RunContext& rc, uint32_t budget, uint8_t* lastByte) {
    rc.Flags().WaitBudget = budget;
    do {
        rc.link.PumpWait(0);  // ends on the prompt or a budget run out
        uint8_t b = 0;
        if (rc.link.RecvByte(b)) {
            if (lastByte) *lastByte = b;
            if (b == kPrompt) return true;
        }
    } while (!rc.Aborted());
    return false;
}

void WakeAlternating(RunContext& rc, const Bytes& code) {
    const bool restart = rc.run.RestartMode;
    int attempt = 0;
    bool prompted = false;
    do {
        if (restart) {
            rc.line.Open(kDivisor19200, 'N');
        } else {
            if (attempt == 0 || attempt == 2) {
                rc.run.SpeedWord = 0x9832;
                rc.line.Open(kDivisor19200, 'N');
            } else if (attempt == 1 || attempt == 3) {
                rc.run.SpeedWord = 0x3066;
                rc.line.Open(kDivisor9600, 'N');
            }  // the last two tries stay where the fourth left the line
            rc.Settle(kSettleMs);
            rc.link.SendPacket(kLeadIn + code + LowByteFirst(rc.run.SpeedWord));
        }
        rc.Settle(0);
        // A restart waits for the person at the device: without limit when
        // interactive, bounded when unattended.  The loop below then ends on
        // the AbortFlag that the exhausted budget raises, and the restart
        // ends the tries.
        rc.Flags().WaitBudget = restart ? rc.UnlimitedBudget() : kPromptBudgetMs;
        prompted = false;
        do {
            rc.link.PumpWait(restart ? 0 : kWaitThreshold);
            uint8_t b = 0;
            if (rc.link.RecvByte(b)) prompted = b == kPrompt;
        } while (!prompted && !rc.Aborted() &&
                 (restart || rc.Flags().WaitBudget >= kWaitThreshold));
        ++attempt;
    } while (!rc.Aborted() && !restart && attempt <= 5 && !prompted);
}

void WakeBusCard(RunContext& rc, const BusCardParams& p) {
    const bool restart = rc.run.RestartMode;
    // The search has no limit of its own (a fixed address is tried until its
    // card answers or Stop); unattended, the longest operator wait bounds it
    // and the listen returns on the AbortFlag that the exhausted budget raises.
    rc.Flags().WaitBudget = rc.UnlimitedBudget();
    if (!restart) {
        bool ownNext = false, ownSent = false;
        const bool hasSubstitute = !p.substituteCommand.empty();
        rc.line.Open(kDivisor4800, 'E');
        rc.Settle(kSettleMs);

        bool freshTry = true, sent = false, answered = false;
        uint8_t a = rc.run.ActiveCardAddress;
        for (;;) {
            if (freshTry && rc.run.ActiveCardAddress == kAutoAddress &&
                (!hasSubstitute || a == kAutoAddress || ownSent))
                a = static_cast<uint8_t>(a + 1);  // "auto" starts at 0
            if (a > kHighestCardAddress) break;
            if (rc.run.ActiveCardAddress == kAutoAddress) rc.Status("#" + std::to_string(a));

            const Bytes address(1, static_cast<char>(a));
            Bytes reply;
            if (!ListenOnBus(rc, address + p.acknowledge,
                             hasSubstitute ? address + p.substituteAcknowledge : Bytes(), reply))
                return;  // Stop: the run ends
            freshTry = false;
            if (reply == address + p.acknowledge ||
                (hasSubstitute && reply == address + p.substituteAcknowledge)) {
                answered = true;
                break;
            }
            if (!reply.empty()) {
                // Another card, or a stray answer: release whoever spoke.
                rc.link.SendPacket(reply.substr(0, 1) + "!");
            } else if (!sent) {
                rc.link.SendPacket(address +
                                   (!hasSubstitute || ownNext ? p.command : p.substituteCommand));
                ownSent = ownNext;
                ownNext = !ownNext;
                sent = true;
            } else {
                freshTry = true;  // a command went unanswered for 600 ms
                sent = false;
            }
        }
        if (!answered) return;  // the bus stays open; the handshake finds no boot loader
        rc.run.ActiveCardAddress = a;
    }
    rc.line.Open(restart ? p.restartDivisor : p.bootDivisor, 'N');
    rc.Settle(0);
    // After a restart the wait is for the person at the card: no limit when
    // interactive, the longest operator wait when unattended.
    AwaitPrompt(rc, restart ? rc.UnlimitedBudget() : kPromptBudgetMs);
    // The card was found (or restarted): the handshake tries it either way.
    rc.Flags().AbortFlag = false;
}

void WakeSpeedList(RunContext& rc, const Bytes& code, const SpeedListParams& p) {
    if (rc.run.RestartMode) {
        rc.line.Open(p.restartDivisor, 'N');
        // Waits for the person restarting the device: no limit when
        // interactive, bounded when unattended (the budget raises AbortFlag).
        AwaitPrompt(rc, rc.UnlimitedBudget());
        return;
    }
    bool prompted = false;
    for (std::size_t k = 0; k < p.divisors.size() && !prompted && !rc.Aborted(); ++k) {
        rc.line.Open(p.divisors[k], 'N');
        rc.Settle(kSettleMs);
        rc.run.SpeedWord = p.speedWords[k];
        rc.link.SendPacket(kLeadIn + code + HighByteFirst(rc.run.SpeedWord));
        rc.Flags().WaitBudget = kPromptBudgetMs;
        do {
            uint8_t b = 0;
            prompted = rc.link.RecvByte(b) && b == kPrompt;
            rc.link.PumpWait(kSpeedListThreshold);
        } while (!prompted && !rc.Aborted() && rc.Flags().WaitBudget >= kSpeedListThreshold);
    }
    if (!prompted) rc.Flags().AbortFlag = true;  // no speed answered: the run ends
}

void WakeKeyExchange(RunContext& rc, const KeyExchangeParams& p) {
    if (p.skipExchange) {
        rc.line.Open(p.skipDivisor, 'N');
    } else {
        rc.line.Open(p.exchangeDivisor, 'N');
        rc.Settle(kSettleMs);

        // The prompt of eight: only the last eight characters count.  A wait
        // without limit is for the person powering the device on; unattended
        // it is bounded and ends on the AbortFlag of the exhausted budget.
        rc.Flags().WaitBudget = p.firstWaitUnlimited ? rc.UnlimitedBudget() : kPromptBudgetMs;
        Bytes text;
        if (!CollectUntil(rc, text, [](Bytes& t) {
                if (t.size() > kEightPrompts.size()) t.erase(0, t.size() - kEightPrompts.size());
                return t == kEightPrompts;
            }))
            return;

        rc.Settle(static_cast<uint16_t>(kExchangeSettleMs + rc.op.Random(kExchangeSettleSpread)));

        // The challenge carries the current key, read as a signed number and
        // divided with truncation toward zero, under the fixed start key.
        LinkScrambler& scrambler = rc.Flags().scrambler;
        const int32_t key = static_cast<int32_t>(scrambler.key);
        Bytes challenge;
        challenge += static_cast<char>(rc.op.TickCount() & 0xFF);
        challenge += static_cast<char>(static_cast<uint8_t>(key));
        challenge += static_cast<char>(static_cast<uint8_t>(key / 256));
        challenge += static_cast<char>(static_cast<uint8_t>(key / 65536));
        challenge += "????";
        scrambler.key = config::Settings().keyExchangeStartKey;
        scrambler.scrambling = true;
        rc.link.SendCommand(challenge);

        // The device's key: bytes 5 to 8 of its reply, least significant first.
        rc.Flags().WaitBudget = kPromptBudgetMs;
        Bytes reply;
        if (!CollectUntil(rc, reply, [](Bytes& t) { return t.size() == 8; })) return;
        scrambler.key = 0;
        for (int i = 0; i < 4; ++i) scrambler.key |= uint32_t{ByteAt(reply, 4 + i)} << (8 * i);
        rc.link.SendCommand(kEightPrompts);
    }
    rc.Settle(0);
    // A final wait without limit is a restart's: bounded when unattended.
    AwaitPrompt(rc, p.finalWaitUnlimited ? rc.UnlimitedBudget() : kPromptBudgetMs);
}

void WakeOnce(RunContext& rc, const Bytes& code) {
    const bool restart = rc.run.RestartMode;
    if (!restart) {
        rc.run.SpeedWord = 0xFFF3;
        rc.line.Open(kDivisor57600, 'N');
        rc.Settle(kSettleMs);
        rc.link.SendPacket(kLeadIn + code + LowByteFirst(rc.run.SpeedWord));
    }
    rc.line.Open(restart ? kDivisor19200 : kDivisor57600, 'N');
    rc.Settle(0);
    // A restart waits for the person at the device: bounded when unattended.
    AwaitPrompt(rc, restart ? rc.UnlimitedBudget() : kPromptBudgetMs);
}

}  // namespace isp
