// The link to the boot loader of one device: wait timing and the frame layer
// (PumpTick, AwaitByte, RecvByte, SendPacket, AskOperator) and the command
// layer (SendCommand, ExecCommand, SyncLink, SetTiming, WaitQuiet).  It holds
// references only: the operator gives time, messages and questions, the serial
// line the bytes, LinkState the process-wide flags, LinkContext the device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/bytes.h"
#include "platform/operator.h"
#include "platform/ready_signal.h"
#include "platform/serial_line.h"
#include "protocol/link_context.h"
#include "protocol/link_state.h"
#include "protocol/link_trace.h"

namespace isp {

class IspLink {
  public:
    // tracePath: the trace file; nullopt reads ISP_TRACE (once, here).
    IspLink(Operator& op, SerialLine& line, LinkState& state, const LinkContext& context,
            std::optional<std::string> tracePath = std::nullopt);
    ~IspLink();
    IspLink(const IspLink&) = delete;
    IspLink& operator=(const IspLink&) = delete;

    Operator& Op() { return op_; }
    SerialLine& Line() { return line_; }
    LinkState& State() { return state_; }
    const LinkContext& Context() const { return context_; }
    LinkTrace& Trace() { return trace_; }

    // Keeps time: counts WaitBudget down by the elapsed time (50 to 180 ms per
    // counting call) and raises AbortFlag when it runs out, or at once when
    // the port was lost; lets the window process its messages on the calls
    // that count nothing.  Without waitForByte such a call does not wait in
    // the window's pass for a byte, for loops that count passes, not time.
    void PumpTick(bool waitForByte = true);
    // PumpTick for a loop that waits for bytes while WaitBudget stays at or
    // above threshold (0: until it runs out): the budget is counted the same
    // way, but between two counts the pump may sleep in one piece until a
    // byte comes, a stop, or the count that can end the loop, instead of
    // waking every few milliseconds.
    void PumpWait(uint32_t threshold = kBudgetThreshold);
    // Polls the port once and delivers the oldest received byte, if any.
    bool RecvByte(uint8_t& byte);
    // The standard one-byte wait within the armed WaitBudget: ends on a byte,
    // on AbortFlag, or once WaitBudget is below 200.
    bool AwaitByte(uint8_t& byte);
    void ArmWait(uint32_t ms) { state_.WaitBudget = ms; }
    // Puts one packet on the line, raw or inside a HexFrame.
    void SendPacket(const Bytes& packet);
    bool AskOperator(const std::string& text, bool informationOnly);

    uint8_t ScrambleByte(uint8_t p) { return state_.scrambler.ScrambleByte(p); }
    // Frames, scrambles and sends one command; awaits nothing.
    void SendCommand(const Bytes& command);
    // Sends the command until it is acknowledged with "+", asking the operator
    // after every four failed attempts; returns on "+" or with AbortFlag set.
    void ExecCommand(const Bytes& command, bool longWait = false);
    // Resets the boot loader's receiver and hands it a new LinkKey.
    void SyncLink();
    // Tells the boot loader the timing count of the next memory operation.
    void SetTiming(uint16_t count);
    // Waits until nothing has arrived for about one second, or AbortFlag.
    void WaitQuiet();

    // The time the run spent in waits it is given rather than in waits for
    // the device: pauses, settling times, and budgets that ran out (counted
    // the way the budget counts them).  A benchmark compares the run's time
    // with what the line, the device and these waits needed.
    uint64_t PrescribedWaitMs() const { return prescribedWaitMs_; }
    void AddPrescribedWait(uint32_t ms) { prescribedWaitMs_ += ms; }

    // The budget below which the standard waits end.
    static constexpr uint32_t kBudgetThreshold = 200;
    // RecvByte calls of the drain after the retry question.
    static constexpr uint32_t kDrainCalls = 65536;

  private:
    // The lost-port check and the count of PumpTick; false when too little
    // time has passed to count, and the call is the pump's.
    bool CountTime();
    // When the next count of a PumpWait with this threshold is due.
    uint32_t NextCountTick(uint32_t threshold) const;
    int WakeHandle();
    int ReadyHandle();

    Operator& op_;
    SerialLine& line_;
    LinkState& state_;
    const LinkContext& context_;
    LinkTrace trace_;
    uint32_t resyncIncrement_;
    platform::ReadySignal ready_;  // always ready: the pump must not sleep
    uint64_t prescribedWaitMs_ = 0;
    uint32_t budgetArmed_ = 0;  // WaitBudget as a step last set it
    uint32_t budgetLeft_ = 0;   // WaitBudget as the last count left it
};

}  // namespace isp
