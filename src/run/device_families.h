// The device families that several steps of the run treat alike.
#pragma once

#include <cstdint>

namespace isp {

// The Cellio modules of the device table: woken at two alternating speeds,
// raised to 57,600 bit/s.
constexpr bool IsCellioModule(uint8_t code) {
    switch (code) {
        case 12:
        case 25:
        case 26:
        case 27:
        case 28:
        case 33:
        case 34:
        case 40:
        case 41:
        case 61:
            return true;
        default:
            return false;
    }
}

// The GSM family whose firmware answers the default-restore texts: the Cellio
// modules and two codes of the family without a row in the device table.
constexpr bool IsGsmFamily(uint8_t code) {
    return IsCellioModule(code) || code == 38 || code == 39;
}

// The monitoring-station cards, which share a bus and are found by address.
constexpr bool IsBusCard(uint8_t code) {
    return code == 14 || code == 15 || code == 16 || code == 20 || code == 59 || code == 60;
}

}  // namespace isp
