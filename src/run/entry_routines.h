// The wake-up routines that several device families share to bring their
// devices into the boot loader, and the wait for the boot loader's "?".  Each
// routine is called once by the ISP-mode entry with its row's parameters; on
// return the port is open where the boot loader listens (unless stated) and
// AbortFlag tells the handshake whether to go on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/run_context.h"

namespace isp {

// Line speeds as divisors of 115,200 baud.
constexpr uint16_t kDivisor115200 = 1;
constexpr uint16_t kDivisor57600 = 2;
constexpr uint16_t kDivisor38400 = 3;
constexpr uint16_t kDivisor28800 = 4;
constexpr uint16_t kDivisor19200 = 6;
constexpr uint16_t kDivisor9600 = 12;
constexpr uint16_t kDivisor4800 = 24;
constexpr uint16_t kDivisor1200 = 96;

// The usual budget of the wait for the boot loader's first byte.
constexpr uint32_t kPromptBudgetMs = 1200;

// The boot loader's sign that it has started.
constexpr uint8_t kPrompt = '?';

// The two bytes of a speed word in the order most rows send them.
Bytes LowByteFirst(uint16_t word);

// Waits for the byte "?" within budget ms (0 = no limit: only Stop ends the
// wait); other bytes are read and ignored.  A budget that runs out raises
// AbortFlag.  True when the "?" came; lastByte, when given, receives the last
// byte delivered (left alone when none came).
bool AwaitPrompt(RunContext& rc, uint32_t budget, uint8_t* lastByte = nullptr);

// The GSM modules: the code at 19,200 and 9,600 baud in turn, six tries; with
// RestartMode a single wait at 19,200.  Six unanswered tries return with
// AbortFlag clear.
void WakeAlternating(RunContext& rc, const Bytes& code);

// The monitoring-station cards on their shared bus.
struct BusCardParams {
    std::string command, acknowledge;                      // the row's EntryWord
    std::string substituteCommand, substituteAcknowledge;  // another card's word, or empty
    uint16_t bootDivisor = 0;     // where the boot loader listens after the wake-up
    uint16_t restartDivisor = 0;  // where it listens after a restart
};
// Finds the card (at ActiveCardAddress, or the first that answers when that
// is "auto"), wakes it and waits for its boot loader.  No card under "auto"
// returns with AbortFlag clear and the bus left open; Stop during the search
// returns with AbortFlag set; the final wait always ends with AbortFlag clear.
void WakeBusCard(RunContext& rc, const BusCardParams& p);

// Keypads and modules tried at a list of speeds.
struct SpeedListParams {
    uint16_t restartDivisor = 0;
    std::vector<uint16_t> divisors;
    std::vector<uint16_t> speedWords;  // one per divisor; sent high byte first
};
// Sends the code at each speed in turn until one answers "?"; none answering
// raises AbortFlag.
void WakeSpeedList(RunContext& rc, const Bytes& code, const SpeedListParams& p);

// Panels and modules that agree on a new link key before the boot loader
// answers.
struct KeyExchangeParams {
    uint16_t skipDivisor = 0;      // the boot loader's speed when the exchange is skipped
    uint16_t exchangeDivisor = 0;  // the speed of the exchange
    bool skipExchange = false;
    bool firstWaitUnlimited = false;  // the prompt of eight "?" waits without limit
    bool finalWaitUnlimited = false;  // the final "?" waits without limit
};
// The prompt of eight "?", the challenge under the fixed start key, the key
// the device chose, then the "?".  From then on the link is scrambled with
// the device's key.
void WakeKeyExchange(RunContext& rc, const KeyExchangeParams& p);

// The test rigs: the code once at 57,600; with RestartMode a wait at 19,200.
void WakeOnce(RunContext& rc, const Bytes& code);

}  // namespace isp
