// The commands of the boot loader that the tool sends, as named data, and the
// constants of the command frame.  Replies are described for readers; the
// code that uses a command reads its reply itself.
#pragma once

#include <cstdint>
#include <vector>

#include "package/image_kind.h"
#include "platform/bytes.h"

namespace isp {

namespace opcode {
constexpr uint8_t kHandOverKey = 0xC4;        // C4 k0 k1 k2 k3: new LinkKey, sent in clear
constexpr uint8_t kTiming = 0x8A;             // 8A lo hi of (65536 - count)
constexpr uint8_t kTimingFixed = 'Z';         // "Z" 08: timing of Kind28K, Kind56K
constexpr uint8_t kLineSpeed = ':';           // ":" speed word, low byte first
constexpr uint8_t kModuleVersion = 'Y';       // "Y": "v", digit, ".", two digits, sum
constexpr uint8_t kKeyFirst = '(';            // first half of the key sequence
constexpr uint8_t kKeySecond = 'T';           // second half of the key sequence
constexpr uint8_t kOptionPrepare1 = '8';      // "8" 56, Kind28K, Kind56K
constexpr uint8_t kOptionPrepare2 = '6';      // "6" AE, Kind28K, Kind56K
constexpr uint8_t kReadOptions = '5';         // "5": option registers
constexpr uint8_t kOptionBytesPrepare = '1';  // "1" and 6 bytes, Kind137351
constexpr uint8_t kProtection = '4';          // "4" AA, Kind137351
constexpr uint8_t kWriteOptionBytes = '3';    // "3" and 7 x (byte, complement), Kind137351
constexpr uint8_t kReadHeader = 'W';          // "W": 64-byte program header and a sum
constexpr uint8_t kReadBlockCheck = 'L';      // "L" address: 4 bytes describing the block
constexpr uint8_t kBusSwitch = 0x1D;          // 1D 12 / 1D 00, DeviceCode 49
constexpr uint8_t kErase = 'k';               // "k": erase (long wait)
constexpr uint8_t kBlankCheck = 0x95;         // 95: a stream of "." then "+"
constexpr uint8_t kWriteBlock = '#';          // "#" address and 128 bytes
constexpr uint8_t kVerified = '2';            // "2": after a good verify, Kind137351
constexpr uint8_t kRestart = 0xF4;            // F4: restart the device
}  // namespace opcode

enum class SentBy {
    ExecCommand,  // acknowledged with "+"
    SendCommand,  // the caller reads the reply itself
    Either,       // depends on the step that sends it
};

struct CommandInfo {
    uint8_t opcode;
    const char* role;
    SentBy sentBy;
    const char* arguments;
    const char* reply;
};

// Every command the tool sends, in the order of the command table.
const std::vector<CommandInfo>& CommandTable();
// The entry of opcode, or nullptr.
const CommandInfo* FindCommand(uint8_t opcode);

// Frame bytes: start 00 00, a data zero is followed by 55, end 00 69.
constexpr uint8_t kFrameZero = 0x00;
constexpr uint8_t kFrameStuff = 0x55;
constexpr uint8_t kFrameEndMark = 0x69;
constexpr char kAck = '+';

// The raw packet that resets the boot loader's receiver; SyncLink sends it three times.
inline Bytes ResyncPacket() {
    return Bytes("\x00\x00\x01\x00\xBA", 5);
}

// The acknowledge budget of ExecCommand in ms, and whether its long wait
// shows a progress bar.
uint32_t AckWait(ImageKind kind, bool longWait);
bool AckShowsProgress(ImageKind kind, bool longWait);

// The timing counts in use.
constexpr uint16_t kTimingRead = 5;             // before reading blocks and the blank check
constexpr uint16_t kTimingWrite = 56;           // before writing blocks
constexpr uint16_t kTimingErase = 15000;        // before an erase
constexpr uint16_t kTimingSecondErase = 14000;  // second erase of Kind32K and Kind64K

}  // namespace isp
