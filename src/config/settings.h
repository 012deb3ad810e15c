// This installation's settings: the values that the devices fix (entry codes
// and words, scrambler and key constants, the factory marker phrase) and the
// legacy version table.  The data lives in src/config/data; the C++ form is
// generated from it by scripts/gen-settings.py.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace isp::config {

struct EntryWord {
    std::string command;      // sent to the bus card (upper case)
    std::string acknowledge;  // the card's answer (lower case)
};

struct Code7Settings {
    Bytes request;
    Bytes expectedAnswer;
    Bytes commandStem;
    uint8_t checkSeed = 0;
    uint8_t checkAddend = 0;
};

struct Greeting53to55 {
    std::string greetingWord;
    uint8_t seed = 0;
    uint8_t addend = 0;
    int passes = 0;
};

struct InstallationSettings {
    // Program package scrambler.
    uint32_t lengthMask = 0;
    uint32_t keyRegisterStart = 0;
    uint32_t sumRegisterStart = 0;
    // Link scrambler.
    uint32_t keyStepConstant = 0;
    uint32_t resyncIncrement = 0;
    uint32_t keyExchangeStartKey = 0;
    // Handshake key constants.
    uint8_t keyConstantKind64K = 0;
    uint8_t keyConstantKind32K = 0;
    // Factory overwrite mode: the nine bytes of the marker file.
    Bytes markerPhrase;
    // Wake-up codes by device code, as the settings name them ("1", "19-second",
    // "47-48", ...).
    std::map<std::string, Bytes> entryCodes;
    // Bus cards: command and acknowledge words by device code.
    std::map<int, EntryWord> entryWords;
    Code7Settings code7;
    Greeting53to55 greeting53to55;
};

const InstallationSettings& Settings();

// The wake-up code stored under key (empty when there is none).
inline Bytes EntryCode(const std::string& key) {
    auto it = Settings().entryCodes.find(key);
    return it == Settings().entryCodes.end() ? Bytes() : it->second;
}

struct LegacyVersion {
    uint16_t checksum;
    uint16_t versionCode;  // 0xFFFF marks the prototype
};

const std::vector<LegacyVersion>& LegacyVersionTable();

}  // namespace isp::config
