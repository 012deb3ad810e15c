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
constexpr uint32_t kServiceBudgetMs = 180000;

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

// Open at divisor, settle, send in the given form, open the answer speed
// when there is one, drain and wait for "?".
PlainEntry Send(std::optional<uint16_t> speedWord, uint16_t divisor, SendForm form,
                uint16_t answerDivisor = 0, uint32_t prompt = kPromptBudgetMs) {
    return PlainEntry{speedWord, divisor, true, form, answerDivisor, true, prompt};
}

// The service-function devices: the person at the device starts the boot
// loader; nothing is sent and nothing drained after the settling.
PlainEntry AwaitService(uint16_t divisor, uint32_t budget) {
    return PlainEntry{std::nullopt, divisor, true, SendForm::Nothing, 0, false, budget};
}

// The restart cell of most rows: open at the boot loader's speed, optionally
// settle, drain, and wait for the person restarting the device.
PlainEntry AwaitRestart(uint16_t divisor, bool settle = false) {
    return PlainEntry{std::nullopt, divisor, settle, SendForm::Nothing, 0, true, kNoLimit};
}

using Table = std::map<uint8_t, EntryRow>;

// Rows for codes, each with its own EntryCode unless the codes share the one
// stored under sharedKey.
void Rows(Table& t, std::initializer_list<uint8_t> codes, const char* instruction,
          const EntryCell& normal, const EntryCell& restart, const char* sharedKey = nullptr) {
    for (uint8_t c : codes)
        t[c] =
            EntryRow{instruction, Code(sharedKey ? sharedKey : std::to_string(c)), normal, restart};
}

// Rows whose routine or sequence handles RestartMode itself: one cell for both columns.
void Rows(Table& t, std::initializer_list<uint8_t> codes, const EntryCell& both) {
    Rows(t, codes, nullptr, both, both);
}

Table BuildTable() {
    const config::InstallationSettings& s = config::Settings();
    constexpr SendForm kCode = SendForm::Code, kCodeSw = SendForm::CodeAndSpeedWord,
                       kLeadCodeSw = SendForm::LeadCodeAndSpeedWord;
    Table t;

    Rows(t, {1, 58}, nullptr, Send(0xFFB2, kDivisor4800, kLeadCodeSw),
         AwaitRestart(kDivisor9600, true));
    Rows(t, {2, 45}, kServiceFunctions11To15, AwaitService(kDivisor38400, kServiceBudgetMs),
         AwaitService(kDivisor19200, kServiceBudgetMs));
    Rows(t, {3, 8}, SpeedStepping{0xFFF3, kDivisor19200, kDivisor1200, kDivisor28800});
    Rows(t, {4, 44}, kServiceFunction244, AwaitService(kDivisor9600, kServiceBudgetMs),
         AwaitService(kDivisor19200, kNoLimit));
    Rows(t, {5}, nullptr, Send(0xFFEC, kDivisor19200, kCodeSw), AwaitRestart(kDivisor9600));
    Rows(t, {6, 57}, nullptr, Send(0xFFB2, kDivisor4800, kLeadCodeSw),
         Send(0xFFB2, kDivisor9600, kLeadCodeSw, 0, kNoLimit));
    Rows(t, {7}, nullptr, RequestAndAnswer{0xFFB2, kDivisor4800, s.code7},
         AwaitRestart(kDivisor9600));
    Rows(t, {9}, nullptr, Send(0xFFB2, kDivisor4800, kLeadCodeSw), AwaitRestart(kDivisor9600));
    // The splitter takes its code at 9,600 and answers at 19,200.
    Rows(t, {10}, nullptr, Send(std::nullopt, kDivisor9600, kCode, kDivisor19200),
         AwaitRestart(kDivisor19200));
    Rows(t, {11}, nullptr, ModemPreamble{0xFFB2, kDivisor9600, 125}, AwaitRestart(kDivisor19200));
    Rows(t, {12, 25, 26, 27, 28, 33, 34, 40, 41, 61}, Alternating{});
    Rows(t, {13}, nullptr, Send(0xFFD9, kDivisor19200, kCodeSw), AwaitRestart(kDivisor19200));
    Rows(t, {14}, Bus(14, 0, kDivisor57600, kDivisor19200));
    // Card 15 also answers to card 14's word.
    Rows(t, {15}, Bus(15, 14, kDivisor57600, kDivisor19200));
    Rows(t, {16}, Bus(16, 0, kDivisor28800, kDivisor9600));
    Rows(t, {17, 31, 32}, Once{});
    Rows(t, {18}, nullptr, Send(0xFFF3, kDivisor57600, kCodeSw, kDivisor57600),
         AwaitRestart(kDivisor19200));
    // Code 19 tries its own code, a second one, then code 9's; code 56 only its own.
    Rows(t, {19}, ThreeCodes{0xFFB2, kDivisor4800, kDivisor9600, Code("19-second"), Code("9")});
    // After a restart code 56 waits like code 19: at 9,600 for the "?".
    Rows(t, {56}, nullptr, ThreeCodes{0xFFB2, kDivisor4800, kDivisor9600, Bytes(), Bytes()},
         AwaitRestart(kDivisor9600));
    Rows(t, {20}, Bus(20, 0, kDivisor57600, kDivisor19200));
    Rows(t, {21}, List(kDivisor4800, {kDivisor4800}, {0xDB00}));
    Rows(t, {22, 23}, List(kDivisor4800, {kDivisor38400}, {0xC000}));
    Rows(t, {24}, nullptr, FramedModule{kDivisor57600, true, kPromptBudgetMs},
         FramedModule{kDivisor57600, false, kNoLimit});
    Rows(t, {46}, nullptr, PacedCode{0xFFF6, kDivisor38400, 10}, AwaitRestart(kDivisor9600));
    Rows(t, {47, 48}, nullptr, CodeWithDevice{0xFFEC, kDivisor19200}, AwaitRestart(kDivisor9600),
         "47-48");
    Rows(t, {49}, List(kDivisor4800, {kDivisor4800, kDivisor19200}, {0xDB00, 0xC900}));
    Rows(t, {50, 62}, CodeBurst{kDivisor115200, 30, 50});
    Rows(t, {51}, kPowerCycle, Exchange(kDivisor57600, true),
         KeyExchangeParams{kDivisor19200, 0, true, false, true});
    Rows(t, {53, 54, 55}, kServiceFunction09,
         GreetingAnswer{s.greeting53to55, kDivisor115200, 125, Exchange(kDivisor115200, false)},
         Exchange(kDivisor115200, true));
    Rows(t, {59}, Bus(59, 0, kDivisor115200, kDivisor115200));
    Rows(t, {60}, Bus(60, 0, kDivisor115200, kDivisor115200));
    Rows(t, {63}, nullptr, Send(std::nullopt, kDivisor115200, kCode),
         Exchange(kDivisor115200, true));
    Rows(t, {64}, InBootLoader{});
    Rows(t, {65}, List(kDivisor19200, {kDivisor9600}, {0xFFB2}));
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
