#include "run/entry_table.h"

#include <map>
#include <string>

namespace isp {

namespace {

constexpr const char* kServiceFunctions11To15 =
    "Enter service mode and run service functions  11, 12, 13, 15  in this order";
constexpr const char* kServiceFunction244 = "Enter service mode and run service function 244";
constexpr const char* kServiceFunction09 = "Enter service mode and run service function 09";
constexpr const char* kPowerCycle = "Power off and next power on the device";

// The unanswered-operator wait of the service-function devices: three minutes.
constexpr uint32_t kServiceFunctionBudgetMs = 180000;

Bytes Code(const std::string& key) {
    return config::EntryCode(key);
}

// The bus cards' words: the setting's command word and its acknowledge.
BusCardParams Bus(int code, int substitute, uint16_t bootDivisor, uint16_t restartDivisor) {
    const auto& words = config::Settings().entryWords;
    BusCardParams p;
    p.command = words.at(code).command;
    p.acknowledge = words.at(code).acknowledge;
    if (substitute != 0) {
        p.substituteCommand = words.at(substitute).command;
        p.substituteAcknowledge = words.at(substitute).acknowledge;
    }
    p.bootDivisor = bootDivisor;
    p.restartDivisor = restartDivisor;
    return p;
}

SpeedList List(uint16_t restartDivisor, std::vector<uint16_t> divisors,
               std::vector<uint16_t> words) {
    return SpeedList{SpeedListParams{restartDivisor, std::move(divisors), std::move(words)}};
}

KeyExchangeParams Exchange(uint16_t divisor, bool firstWaitUnlimited) {
    return KeyExchangeParams{0, divisor, false, firstWaitUnlimited, false};
}

// The restart cell of most rows: open at the boot loader's speed, optionally
// settle, drain, and wait for the person restarting the device.
PlainEntry AwaitRestart(uint16_t divisor, bool settle = false) {
    return PlainEntry{std::nullopt, divisor, settle, SendForm::Nothing, 0, true, kNoLimit};
}

// 0xFF 0xFF, the code and the speed word at 4,800, answered there within 1.2 s.
PlainEntry KeypadCode(uint16_t speedWord) {
    return PlainEntry{speedWord, kDivisor4800, true,           SendForm::LeadCodeAndSpeedWord,
                      0,         true,         kPromptBudgetMs};
}

std::map<uint8_t, EntryRow> BuildTable() {
    const config::InstallationSettings& s = config::Settings();
    std::map<uint8_t, EntryRow> t;
    const auto row = [&t](std::initializer_list<uint8_t> codes, const char* instruction,
                          const EntryCell& normal, const EntryCell& restart) {
        for (uint8_t c : codes)
            t[c] = EntryRow{instruction, Code(std::to_string(c)), normal, restart};
    };

    row({1, 58, 9}, nullptr, KeypadCode(0xFFB2), AwaitRestart(kDivisor9600, true));
    t[9].restart = AwaitRestart(kDivisor9600);
    row({2, 45}, kServiceFunctions11To15,
        PlainEntry{std::nullopt, kDivisor38400, true, SendForm::Nothing, 0, false,
                   kServiceFunctionBudgetMs},
        PlainEntry{std::nullopt, kDivisor19200, true, SendForm::Nothing, 0, false,
                   kServiceFunctionBudgetMs});
    row({3, 8}, nullptr, SpeedStepping{0xFFF3, kDivisor19200, kDivisor1200, kDivisor28800},
        SpeedStepping{0xFFF3, kDivisor19200, kDivisor1200, kDivisor28800});
    row({4, 44}, kServiceFunction244,
        PlainEntry{std::nullopt, kDivisor9600, true, SendForm::Nothing, 0, false,
                   kServiceFunctionBudgetMs},
        PlainEntry{std::nullopt, kDivisor19200, true, SendForm::Nothing, 0, false, kNoLimit});
    row({5}, nullptr,
        PlainEntry{0xFFEC, kDivisor19200, true, SendForm::CodeAndSpeedWord, 0, true,
                   kPromptBudgetMs},
        AwaitRestart(kDivisor9600));
    row({6, 57}, nullptr, KeypadCode(0xFFB2),
        PlainEntry{0xFFB2, kDivisor9600, true, SendForm::LeadCodeAndSpeedWord, 0, true, kNoLimit});
    row({7}, nullptr, RequestAndAnswer{0xFFB2, kDivisor4800, s.code7}, AwaitRestart(kDivisor9600));
    row({10}, nullptr,
        PlainEntry{std::nullopt, kDivisor9600, true, SendForm::Code, kDivisor19200, true,
                   kPromptBudgetMs},
        AwaitRestart(kDivisor19200));
    row({11}, nullptr, ModemPreamble{0xFFB2, kDivisor9600, 125}, AwaitRestart(kDivisor19200));
    row({12, 25, 26, 27, 28, 33, 34, 40, 41, 61}, nullptr, Alternating{}, Alternating{});
    row({13}, nullptr,
        PlainEntry{0xFFD9, kDivisor19200, true, SendForm::CodeAndSpeedWord, 0, true,
                   kPromptBudgetMs},
        AwaitRestart(kDivisor19200));
    row({14}, nullptr, Bus(14, 0, kDivisor57600, kDivisor19200),
        Bus(14, 0, kDivisor57600, kDivisor19200));
    // Card 15 also answers to card 14's word.
    row({15}, nullptr, Bus(15, 14, kDivisor57600, kDivisor19200),
        Bus(15, 14, kDivisor57600, kDivisor19200));
    row({16}, nullptr, Bus(16, 0, kDivisor28800, kDivisor9600),
        Bus(16, 0, kDivisor28800, kDivisor9600));
    row({17, 31, 32}, nullptr, Once{}, Once{});
    row({18}, nullptr,
        PlainEntry{0xFFF3, kDivisor57600, true, SendForm::CodeAndSpeedWord, kDivisor57600, true,
                   kPromptBudgetMs},
        AwaitRestart(kDivisor19200));
    // Code 19 tries its own code, then a second, then code 9's; code 56 only its own.
    const ThreeCodes keypad19{0xFFB2, kDivisor4800, kDivisor9600, Code("19-second"), Code("9")};
    row({19}, nullptr, keypad19, keypad19);
    // After a restart code 56 waits like code 19: at 9,600 for the "?".
    row({56}, nullptr, ThreeCodes{0xFFB2, kDivisor4800, kDivisor9600, Bytes(), Bytes()},
        AwaitRestart(kDivisor9600));
    row({20}, nullptr, Bus(20, 0, kDivisor57600, kDivisor19200),
        Bus(20, 0, kDivisor57600, kDivisor19200));
    row({21}, nullptr, List(kDivisor4800, {kDivisor4800}, {0xDB00}),
        List(kDivisor4800, {kDivisor4800}, {0xDB00}));
    row({22, 23}, nullptr, List(kDivisor4800, {kDivisor38400}, {0xC000}),
        List(kDivisor4800, {kDivisor38400}, {0xC000}));
    row({24}, nullptr, FramedModule{kDivisor57600, true, kPromptBudgetMs},
        FramedModule{kDivisor57600, false, kNoLimit});
    row({46}, nullptr, PacedCode{0xFFF6, kDivisor38400, 10}, AwaitRestart(kDivisor9600));
    row({47, 48}, nullptr, CodeWithDevice{0xFFEC, kDivisor19200}, AwaitRestart(kDivisor9600));
    for (uint8_t c : {47, 48}) t[c].code = Code("47-48");
    row({49}, nullptr, List(kDivisor4800, {kDivisor4800, kDivisor19200}, {0xDB00, 0xC900}),
        List(kDivisor4800, {kDivisor4800, kDivisor19200}, {0xDB00, 0xC900}));
    row({50, 62}, nullptr, CodeBurst{kDivisor115200, 30, 50}, CodeBurst{kDivisor115200, 30, 50});
    row({51}, kPowerCycle, Exchange(kDivisor57600, true),
        KeyExchangeParams{kDivisor19200, 0, true, false, true});
    row({53, 54, 55}, kServiceFunction09,
        GreetingAnswer{s.greeting53to55, kDivisor115200, 125, Exchange(kDivisor115200, false)},
        Exchange(kDivisor115200, true));
    row({59}, nullptr, Bus(59, 0, kDivisor115200, kDivisor115200),
        Bus(59, 0, kDivisor115200, kDivisor115200));
    row({60}, nullptr, Bus(60, 0, kDivisor115200, kDivisor115200),
        Bus(60, 0, kDivisor115200, kDivisor115200));
    row({63}, nullptr,
        PlainEntry{std::nullopt, kDivisor115200, true, SendForm::Code, 0, true, kPromptBudgetMs},
        Exchange(kDivisor115200, true));
    row({64}, nullptr, InBootLoader{}, InBootLoader{});
    row({65}, nullptr, List(kDivisor19200, {kDivisor9600}, {0xFFB2}),
        List(kDivisor19200, {kDivisor9600}, {0xFFB2}));
    return t;
}

}  // namespace

const EntryRow& EntryRowFor(uint8_t deviceCode) {
    static const std::map<uint8_t, EntryRow> table = BuildTable();
    static const EntryRow noRow{nullptr, Bytes(), InBootLoader{}, InBootLoader{}};
    const auto it = table.find(deviceCode);
    return it == table.end() ? noRow : it->second;
}

}  // namespace isp
