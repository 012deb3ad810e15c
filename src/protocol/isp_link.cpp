#include "protocol/isp_link.h"

#include <algorithm>

#include "config/settings.h"
#include "protocol/command_table.h"
#include "protocol/hex_frame.h"
#include "protocol/hex_text.h"

namespace isp {

namespace {

constexpr uint32_t kMaxCountedMs = 180;
constexpr uint32_t kMinCountedMs = 50;
constexpr uint32_t kWaitThreshold = IspLink::kBudgetThreshold;
// The longest sleep between two counts of a PumpWait: below the largest
// count, so that a wake-up a little late still counts all the time slept.
constexpr uint32_t kLongestSleepMs = 150;
constexpr uint32_t kStandardWait = 1200;
// The longest a wait for a quiet line may last before the link counts as broken.
constexpr uint32_t kQuietGiveUpMs = 60000;
constexpr int kAttempts = 4;

uint16_t Advance(uint16_t index) {
    return static_cast<uint16_t>((index + 1) % kRxRingSize);
}

}  // namespace

IspLink::IspLink(Operator& op, SerialLine& line, LinkState& state, const LinkContext& context,
                 std::optional<std::string> tracePath)
    : op_(op),
      line_(line),
      state_(state),
      context_(context),
      trace_(tracePath ? *tracePath : LinkTrace::PathFromEnvironment()),
      resyncIncrement_(config::Settings().resyncIncrement) {}

IspLink::~IspLink() = default;

// While the ring still holds bytes the pump must not sleep on the port: the
// port is quiet but a byte is ready.
int IspLink::WakeHandle() {
    if (state_.RxReadIndex == state_.RxWriteIndex) return line_.WaitHandle();
    return ReadyHandle();
}

int IspLink::ReadyHandle() {
    return ready_.Handle();
}

void IspLink::PumpTick(bool waitForByte) {
    if (!CountTime()) op_.ProcessMessages(waitForByte ? WakeHandle() : ReadyHandle());
}

void IspLink::PumpWait(uint32_t threshold) {
    if (!CountTime()) op_.WaitUntil(WakeHandle(), NextCountTick(threshold));
}

uint32_t IspLink::NextCountTick(uint32_t threshold) const {
    uint32_t step = kMinCountedMs;
    const uint32_t budget = state_.WaitBudget;
    if (budget != 0 && !state_.AbortFlag) {
        // Counted time after which the loop's condition changes: the budget
        // falls below the threshold, or runs out.
        uint32_t until = budget >= threshold ? budget - threshold + 1 : budget;
        if (until > budget) until = budget;
        step = std::clamp(until, kMinCountedMs, kLongestSleepMs);
    }
    return state_.LastTick + step;
}

bool IspLink::CountTime() {
    // A port that went away will not answer: every wait ends now, as one
    // that ran out, and the run ends where it stands.
    if (line_.Lost() && !state_.AbortFlag) {
        trace_.Note(op_.TickCount(), "the port was lost");
        state_.WaitBudget = 1;
        state_.AbortFlag = true;
    }
    const uint32_t now = op_.TickCount();
    uint32_t elapsed = now - state_.LastTick;  // modulo 2^32
    if (elapsed > kMaxCountedMs) elapsed = kMaxCountedMs;
    // Time keeps gathering for a later call; this one serves the window.
    if (elapsed < kMinCountedMs) return false;
    if (state_.WaitBudget != 0) {
        // A budget other than the one the last count left was set since.
        if (state_.WaitBudget != budgetLeft_) budgetArmed_ = state_.WaitBudget;
        const uint32_t before = state_.WaitBudget;
        state_.WaitBudget = state_.WaitBudget > elapsed ? state_.WaitBudget - elapsed : 0;
        if (state_.WaitBudget == 0) {
            state_.WaitBudget = 1;
            state_.AbortFlag = true;
        }
        // Running below the threshold ends the wait: all of it was given.
        if (before >= kWaitThreshold && state_.WaitBudget < kWaitThreshold)
            prescribedWaitMs_ += budgetArmed_ - state_.WaitBudget;
        budgetLeft_ = state_.WaitBudget;
    }
    state_.LastTick = now;
    return true;
}

bool IspLink::RecvByte(uint8_t& byte) {
    uint8_t b = 0;
    if (line_.ReadByte(b)) {
        if (trace_.On()) trace_.Received(op_.TickCount(), line_.BaudRate(), b);
        if (context_.DeviceCode != kHexFrameDevice) {
            state_.RxRing[state_.RxWriteIndex] = b;
            state_.RxWriteIndex = Advance(state_.RxWriteIndex);
        } else {
            Bytes data;
            if (state_.hexFrame.Accept(b, data)) {
                for (char c : data) {
                    state_.RxRing[state_.RxWriteIndex] = static_cast<uint8_t>(c);
                    state_.RxWriteIndex = Advance(state_.RxWriteIndex);
                }
            }
        }
    }
    if (state_.RxReadIndex == state_.RxWriteIndex) return false;
    byte = state_.RxRing[state_.RxReadIndex];
    state_.RxReadIndex = Advance(state_.RxReadIndex);
    return true;
}

bool IspLink::AwaitByte(uint8_t& byte) {
    // A budget already below the threshold was spent by an earlier wait for
    // the same reply: the rest of that reply is not awaited, only a byte that
    // is already there is taken.  Counting on would run the budget out and
    // raise AbortFlag, ending the run where its step means to ask again.
    if (state_.WaitBudget < kWaitThreshold && state_.WaitBudget != 0 && !state_.AbortFlag)
        return RecvByte(byte);
    do {
        PumpWait();
        if (RecvByte(byte)) return true;
    } while (!state_.AbortFlag && state_.WaitBudget >= kWaitThreshold);
    return false;
}

void IspLink::SendPacket(const Bytes& packet) {
    if (context_.DeviceCode != kHexFrameDevice) {
        if (trace_.On()) trace_.Sent(op_.TickCount(), line_.BaudRate(), "TX", packet);
        line_.Write(packet);
        return;
    }
    const Bytes frame = BuildHexFrame(packet);
    if (trace_.On()) {
        trace_.Sent(op_.TickCount(), line_.BaudRate(), "PK", packet);
        trace_.Sent(op_.TickCount(), line_.BaudRate(), "TX", frame);
    }
    line_.Queue(frame);
    line_.Flush();  // the frame leaves in one write
}

bool IspLink::AskOperator(const std::string& text, bool informationOnly) {
    return op_.AskOperator(text, informationOnly);
}

void IspLink::SendCommand(const Bytes& command) {
    // A command holds at most 255 bytes: its length travels in one byte.
    const Bytes plain = Cut255(command);
    const uint8_t n = static_cast<uint8_t>(plain.size());

    // The frame is sent whole even when stuffing makes it longer than 255
    // bytes: a cut frame would put a damaged command on the line.
    Bytes out(2, static_cast<char>(kFrameZero));
    out.reserve(2 * plain.size() + 12);
    const auto put = [&out](uint8_t b) {
        out += static_cast<char>(b);
        if (b == kFrameZero) out += static_cast<char>(kFrameStuff);
    };
    put(n);
    for (char c : plain) put(ScrambleByte(static_cast<uint8_t>(c)));

    Checksum16& check = state_.check;
    check = Checksum16(Checksum16::kFrameA, Checksum16::kFrameB);
    check.Step(n);
    check.Feed(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
    put(ScrambleByte(check.a));
    put(ScrambleByte(check.b));
    out += static_cast<char>(kFrameZero);
    out += static_cast<char>(kFrameEndMark);
    SendPacket(out);
}

void IspLink::SyncLink() {
    LinkScrambler& scrambler = state_.scrambler;
    int tries = 0;
    bool acknowledged = false;
    do {
        // A late or garbled reply still on its way must not be taken for the
        // acknowledge of the repeat.
        if (tries > 0) {
            WaitQuiet();
            if (state_.AbortFlag) break;
        }
        scrambler.scrambling = false;
        for (int i = 0; i < 3; ++i) SendPacket(ResyncPacket());
        scrambler.key += resyncIncrement_;
        Bytes handOver(1, static_cast<char>(opcode::kHandOverKey));
        for (int i = 0; i < 4; ++i)
            handOver += static_cast<char>((scrambler.key >> (8 * i)) & 0xFF);
        SendCommand(handOver);
        state_.WaitBudget = kStandardWait;
        uint8_t b = 0;
        acknowledged = AwaitByte(b) && b == kAck;
        ++tries;
    } while (!acknowledged && !state_.AbortFlag && tries < kAttempts);
    scrambler.scrambling = true;
}

void IspLink::ExecCommand(const Bytes& command, bool longWait) {
    const uint32_t ackWait = AckWait(context_.ImageKind, longWait);
    const bool progress = AckShowsProgress(context_.ImageKind, longWait);
    for (;;) {
        std::string message = "Errors:";
        int tries = 0;
        bool acknowledged = false;
        do {
            if (tries > 0) {
                // What the failed attempt still gets (a late "+", the rest of
                // a garbled reply) must not answer the repeat.
                WaitQuiet();
                if (state_.AbortFlag) break;
                SyncLink();
            }
            ++tries;
            SendCommand(command);
            state_.WaitBudget = ackWait;
            bool came = false;
            uint8_t b = 0;
            do {
                if (progress)
                    op_.ShowProgress(static_cast<int32_t>(ackWait - state_.WaitBudget),
                                     static_cast<int32_t>(ackWait), 1);
                PumpWait();
                came = RecvByte(b);
                if (came) message += " 0x" + HexByte(b);
            } while (!came && !state_.AbortFlag && state_.WaitBudget >= kWaitThreshold);
            acknowledged = came && b == kAck;
        } while (!acknowledged && !state_.AbortFlag && tries < kAttempts);
        if (acknowledged) return;

        std::string question = "Error - try again ?";
        if (EffectiveKind(context_.ImageKind) == ImageKind::Kind137351)
            question += "\n\n" + message;
        // Asked also after a Stop, so the operator sees that the command failed.
        if (!AskOperator(question, false)) {
            state_.WaitBudget = 0;
            state_.AbortFlag = true;
        }
        // Late replies of the failed attempts must not answer the next command.
        uint8_t discarded = 0;
        // Once nothing is kept and the line cannot deliver, the remaining
        // calls would change nothing.
        for (uint32_t i = 0; i < kDrainCalls; ++i) {
            if (state_.RxReadIndex == state_.RxWriteIndex && line_.Silent()) break;
            RecvByte(discarded);
        }
        if (state_.AbortFlag) return;
    }
}

void IspLink::SetTiming(uint16_t count) {
    const ImageKind kind = EffectiveKind(context_.ImageKind);
    if (kind == ImageKind::Kind25408 || kind == ImageKind::Kind120K ||
        kind == ImageKind::Kind137351 || kind == ImageKind::Kind512K)
        return;
    if (state_.DoubleTiming) count = static_cast<uint16_t>(2 * count);
    if (kind == ImageKind::Kind28K || kind == ImageKind::Kind56K) {
        ExecCommand(Bytes{static_cast<char>(opcode::kTimingFixed), 0x08});
        return;
    }
    const uint16_t t = static_cast<uint16_t>(65536 - count);
    ExecCommand(Bytes{static_cast<char>(opcode::kTiming), static_cast<char>(t & 0xFF),
                      static_cast<char>(t >> 8)});
}

void IspLink::WaitQuiet() {
    // A line that never falls quiet (a device sending without end) would hold
    // this wait for ever, and while erasing, programming or verifying the
    // operator cannot press Stop; after kQuietGiveUpMs it ends like a wait
    // that ran out.
    const uint32_t start = op_.TickCount();
    state_.WaitBudget = kStandardWait;
    do {
        PumpWait();
        uint8_t b = 0;
        if (RecvByte(b)) state_.WaitBudget = kStandardWait;
        if (!state_.AbortFlag && op_.TickCount() - start >= kQuietGiveUpMs) {
            trace_.Note(op_.TickCount(), "wait for a quiet line: the line never fell quiet");
            state_.WaitBudget = 1;
            state_.AbortFlag = true;
        }
    } while (state_.WaitBudget >= kWaitThreshold && !state_.AbortFlag);
}

}  // namespace isp
