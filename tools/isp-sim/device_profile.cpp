/*
 * Turns a device code into a profile of speeds, entry bytes and entry style, and a speed word into
 * a line speed. ProfileFor handles the GSM modules first, then picks a row in its switch; many
 * rows start from a shared builder and overwrite the fields that differ. Entry codes and bus words
 * are looked up in the configuration at each call, so a profile depends on the settings as well as
 * on the code.
 */
#include "device_profile.h"

#include "config/settings.h"

namespace isp::sim {

namespace {

constexpr uint32_t k12MHz = 12000000, k24MHz = 24000000;

// An empty code still gives the two 0xFF bytes, so a prefix built here is never empty.
Bytes FF2(const Bytes& code) {
    return Bytes("\xFF\xFF", 2) + code;
}

// bootBaud starts as the firmware's speed and counts only when no speed word decides it. Rows that
// pass swBytes 0 and restart at another speed than the firmware's must therefore set bootBaud
// after the call, as code 10 does.
DeviceProfile CodeRow(uint32_t firmware, Bytes prefix, uint32_t clock, uint32_t restart,
                      int swBytes = 2) {
    DeviceProfile p;
    p.style = EntryStyle::Code;
    p.firmwareBaud = firmware;
    p.prefix = std::move(prefix);
    p.speedWordBytes = swBytes;
    p.clockHz = clock;
    p.restartBaud = restart;
    p.bootBaud = firmware;
    return p;
}

DeviceProfile Bus(int code, uint32_t boot, uint32_t restart) {
    DeviceProfile p;
    p.style = EntryStyle::BusCard;
    p.firmwareBaud = 4800;
    p.firmwareParity = 'E';
    p.bootBaud = boot;
    p.restartBaud = restart;
    // Without an entry for this code in the settings, command and acknowledge stay empty and the
    // rest of the profile is still filled in.
    const auto it = config::Settings().entryWords.find(code);
    if (it != config::Settings().entryWords.end()) {
        p.command = it->second.command;
        p.acknowledge = it->second.acknowledge;
    }
    return p;
}

// bootBaud keeps its default of 0, because the speed word decides the boot loader's speed.
DeviceProfile SpeedList(const char* key, uint32_t firmware, uint32_t restart, uint32_t clock) {
    DeviceProfile p;
    p.style = EntryStyle::SpeedList;
    p.firmwareBaud = firmware;
    p.prefix = FF2(config::EntryCode(key));
    p.speedWordBytes = 2;
    p.speedWordHighFirst = true;
    p.restartBaud = restart;
    p.clockHz = clock;
    return p;
}

}  // namespace

// ProfileFor asks this before its switch, so a code listed here never reaches a row there.
bool IsGsmModule(int c) {
    switch (c) {
        case 12:
        case 25:
        case 26:
        case 27:
        case 28:
        case 33:
        case 34:
        case 38:
        case 39:
        case 40:
        case 41:
        case 61:
            return true;
        default:
            return false;
    }
}

DeviceProfile ProfileFor(int code, int answersCode) {
    using config::EntryCode;
    const std::string key = std::to_string(code);
    DeviceProfile p;
    if (IsGsmModule(code)) {
        // Codes 38 and 39 have no entry code and sit in their boot loader, but
        // their firmware still answers the default-restore texts at one of the
        // tool's three speeds after F4.
        if (EntryCode(key).empty()) {
            // style stays None and prefix stays empty, so only the speeds differ from a default
            // profile.
            p.firmwareBaud = 19200;
            p.bootBaud = 115200;
            p.restartBaud = 115200;
            return p;
        }
        p = CodeRow(19200, FF2(EntryCode(key)), k24MHz, 19200);
        // Set after the call because CodeRow has already put Code here.
        p.style = EntryStyle::Alternating;
        return p;
    }
    switch (code) {
        case 1:
        case 58:
        case 6:
        case 57:
        case 9:
            return CodeRow(4800, FF2(EntryCode(key)), k12MHz, 9600);
        case 2:
        case 45:
            p.style = EntryStyle::Service;
            p.bootBaud = 38400;
            p.restartBaud = 19200;
            return p;
        case 3:
        case 8:
            // The firmware speed is unknown to the tool, which steps down from
            // 19,200; 9,600 makes the stepping visible.
            return CodeRow(9600, EntryCode(key), k12MHz, 28800);
        case 4:
        case 44:
            p.style = EntryStyle::Service;
            p.bootBaud = 9600;
            p.restartBaud = 19200;
            return p;
        case 5:
            return CodeRow(19200, EntryCode(key), k12MHz, 9600);
        case 7:
            p = CodeRow(4800, Bytes(), k12MHz, 9600);
            p.style = EntryStyle::Request7;
            return p;
        case 10:
            p = CodeRow(9600, EntryCode(key), k24MHz, 19200, 0);
            // No speed word follows this code, so the change from 9,600 to 19,200 has to be stated
            // here.
            p.bootBaud = 19200;
            return p;
        case 11:
            p = CodeRow(9600, EntryCode(key), k24MHz, 19200);
            p.style = EntryStyle::Modem11;
            return p;
        case 13:
            return CodeRow(19200, EntryCode(key), k24MHz, 19200);
        case 14:
            return Bus(14, 57600, 19200);
        case 15:
            return Bus(15, 57600, 19200);
        case 16:
            return Bus(16, 28800, 9600);
        case 20:
            return Bus(20, 57600, 19200);
        case 59:
            return Bus(59, 115200, 115200);
        case 60:
            return Bus(60, 115200, 115200);
        case 17:
        case 31:
        case 32:
            return CodeRow(57600, FF2(EntryCode(key)), k24MHz, 19200);
        case 18:
            return CodeRow(57600, EntryCode(key), k24MHz, 19200);
        case 19:
        case 56: {
            p = CodeRow(4800, Bytes(), k12MHz, 9600);
            p.style = EntryStyle::Three;
            // Code 56 uses its own entry code whatever answersCode is. Code 19 uses its own for 1,
            // the "19-second" code for 2, and the code stored under "9" for any other value.
            if (code == 56 || answersCode == 1)
                p.prefix = FF2(EntryCode(key));
            else if (answersCode == 2)
                p.prefix = FF2(EntryCode("19-second"));
            else
                p.prefix = FF2(EntryCode("9"));
            return p;
        }
        case 21:
            return SpeedList("21", 4800, 4800, k24MHz);
        case 22:
        case 23:
            return SpeedList(key.c_str(), 38400, 4800, k24MHz);
        case 49:
            return SpeedList("49", 19200, 4800, k24MHz);
        case 65:
            return SpeedList("65", 9600, 19200, k24MHz);
        case 24:
            p = CodeRow(57600, EntryCode(key), k24MHz, 57600, 0);
            p.style = EntryStyle::HexCode;
            p.bootBaud = 57600;
            return p;
        case 46:
            return CodeRow(38400, FF2(EntryCode(key)), k12MHz, 9600);
        case 47:
        case 48:
            // Both devices share one stored string and differ in the last byte, which is the
            // device code itself: 0x2F for 47, 0x30 for 48.
            return CodeRow(19200, EntryCode("47-48") + Bytes(1, static_cast<char>(code)), k12MHz,
                           9600);
        case 50:
        case 62:
            p = CodeRow(115200, EntryCode(key), k24MHz, 115200, 0);
            p.style = EntryStyle::NoAnswer;
            p.bootBaud = 115200;
            return p;
        case 51:
            p.style = EntryStyle::KeyExchange;
            p.powerOnKeyExchange = true;
            p.exchangeBaud = 57600;
            p.restartBaud = 19200;
            return p;
        case 53:
        case 54:
        case 55:
            p.style = EntryStyle::Greeting;
            p.firmwareBaud = 115200;
            p.powerOnKeyExchange = true;
            p.exchangeBaud = 115200;
            p.restartBaud = 115200;
            return p;
        case 63:
            // Its stored code already begins with 0xFF 0xFF; nothing is put in front.
            p = CodeRow(115200, EntryCode(key), k24MHz, 115200, 0);
            p.bootBaud = 115200;
            // The one row that has both a code for the running firmware and the key exchange at
            // power-on.
            p.powerOnKeyExchange = true;
            p.exchangeBaud = 115200;
            return p;
        // An unknown code is no error: it gets a device with no entry bytes, at 115,200.
        default:
            p.style = EntryStyle::None;
            p.bootBaud = 115200;
            p.restartBaud = 115200;
            return p;
    }
}

uint32_t SpeedFromWord(uint16_t word, uint32_t clockHz) {
    // Words of the devices whose UARTs are not run from a reload timer.
    static const struct {
        uint16_t word;
        uint32_t baud;
    } kFixed[] = {{0x9832, 19200}, {0x3066, 9600},  {0xDD0F, 57600}, {0xDB00, 4800},
                  {0xC900, 19200}, {0xC000, 38400}, {0x4E00, 6400},  {0x1A00, 19200}};
    // These words mean the same speed at any clock, so clockHz is not used for them.
    for (const auto& f : kFixed)
        if (f.word == word) return f.baud;
    // All the fixed words lie below this limit, so the two ranges cannot clash. From here on 65536
    // − word is 1 to 256, and clockHz must be at least 8,192 to keep raw above zero for the
    // division below.
    if (word < 0xFF00) return 0;
    // A reload timer: clock / (32 × (65536 − word)), taken as the nearest
    // 115,200 / divisor rate the way a UART would read it.
    const uint32_t raw = clockHz / (32u * (65536u - word));
    // Adding raw / 2 rounds to the nearest divisor. With 24 MHz and 0xFFF3, raw is 24,000,000 /
    // (32 × 13) = 57,692, divisor is 144,046 / 57,692 = 2 and snapped is 57,600.
    const uint32_t divisor = (115200 + raw / 2) / raw;
    // Rates above about twice 115,200 round to divisor 0 and are returned as they are: 24 MHz with
    // 0xFFFF gives 750,000.
    if (divisor == 0) return raw;
    const uint32_t snapped = 115200 / divisor;
    const uint32_t diff = snapped > raw ? snapped - raw : raw - snapped;
    // The standard rate is taken only within 4 percent (1/25). With 24 MHz and 0xFFF8, raw is
    // 93,750, too far from 115,200, so 93,750 is returned.
    return diff * 25 <= snapped ? snapped : raw;
}

}  // namespace isp::sim
