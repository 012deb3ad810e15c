// What the running firmware of each device code listens for, at which speed,
// and where its boot loader then answers.
#pragma once

#include <cstdint>

#include "platform/bytes.h"

namespace isp::sim {

enum class EntryStyle {
    Code,         // a fixed byte string, optionally followed by a speed word
    Service,      // the operator starts the boot loader with a service function
    Request7,     // request and answer, then the command with its check byte
    Modem11,      // a modem preamble, then a code
    Alternating,  // the GSM modules: code and speed word at one of two speeds
    BusCard,      // an addressed card on the 4,800 bit/s even-parity bus
    SpeedList,    // code and speed word, high byte first
    KeyExchange,  // power-on: eight "?", challenge and key (code 51)
    Greeting,     // service function 09: greeting and answer, then the key exchange
    Three,        // codes 19 and 56: up to three codes
    HexCode,      // code 24: the code inside a HexFrame, all traffic framed
    NoAnswer,     // codes 50 and 62: the boot loader starts but sends no "?"
    None,         // already in its boot loader (code 64 and codes without a row)
};

struct DeviceProfile {
    EntryStyle style = EntryStyle::None;
    uint32_t firmwareBaud = 115200;  // speed of the running firmware
    char firmwareParity = 'N';
    Bytes prefix;            // the bytes before the speed word
    int speedWordBytes = 0;  // 0 or 2
    bool speedWordHighFirst = false;
    uint32_t bootBaud = 0;            // boot-loader speed when no speed word decides it
    uint32_t restartBaud = 19200;     // boot-loader speed after a power cycle
    uint32_t clockHz = 24000000;      // decides what the 0xFFxx speed words mean
    Bytes command;                    // bus cards: the command word
    Bytes acknowledge;                // bus cards: the acknowledge word
    bool powerOnKeyExchange = false;  // power-on goes through the key exchange
    uint32_t exchangeBaud = 0;
};

DeviceProfile ProfileFor(int deviceCode, int answersCode);

// The GSM modules whose firmware answers the default-restore texts.
bool IsGsmModule(int deviceCode);

// The line speed that a speed word selects on a device with the given clock;
// 0 when the word is unknown.
uint32_t SpeedFromWord(uint16_t word, uint32_t clockHz);

}  // namespace isp::sim
