// The ways into the boot loader that the entry table names: one type per way,
// holding the parameters of a table cell, and one RunEntryCell overload per
// type that carries it out.  The shared routines (entry_routines.h) are named
// the same way; the special sequences of single device families are here.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "config/settings.h"
#include "run/entry_routines.h"

namespace isp {

// A table budget meaning "no limit": the run's unlimited budget, which an
// unattended run bounds.
constexpr uint32_t kNoLimit = UINT32_MAX;

// The device is already in its boot loader (and any code without a row):
// nothing is sent; the port is opened at the boot loader's speed unless it
// is open there already.
struct InBootLoader {
    uint16_t divisor = kDivisor115200;
};

// What a plain cell puts on the line after opening.
enum class SendForm {
    Nothing,
    Code,                 // the EntryCode as it is stored
    CodeAndSpeedWord,     // the EntryCode, then SpeedWord low byte first
    LeadCodeAndSpeedWord  // 0xFF 0xFF, the EntryCode, then SpeedWord low byte first
};

// Open, settle, send, (open the answer speed,) drain, wait for "?".
struct PlainEntry {
    std::optional<uint16_t> speedWord;  // SpeedWord set before the send
    uint16_t divisor = 0;               // the speed the port is opened at
    bool settle = true;                 // 100 ms of input discarded after opening
    SendForm send = SendForm::Nothing;
    uint16_t answerDivisor = 0;  // the port is opened again here after the send; 0 = not
    bool drain = true;           // one byte of input discarded before the wait
    uint32_t prompt = kPromptBudgetMs;
};

// Codes 3 and 8: the code at ever slower speeds, each answered at one speed.
struct SpeedStepping {
    uint16_t speedWord = 0;
    uint16_t firstDivisor = 0;
    uint16_t lastDivisor = 0;  // the slowest speed tried; below it the run ends
    uint16_t answerDivisor = 0;
};

// Code 7: a request, the keypad's fixed answer, then a command with a check byte.
struct RequestAndAnswer {
    uint16_t speedWord = 0;
    uint16_t divisor = 0;
    config::Code7Settings values;
};

// Code 11: modem commands that quiet the line module before its code.
struct ModemPreamble {
    uint16_t speedWord = 0;
    uint16_t divisor = 0;
    uint32_t pauseMs = 0;  // between the modem commands
};

// Codes 19 and 56: up to three codes, the later ones marking the device as
// chosen by hand.  Without a second code (56) the first one is all.
struct ThreeCodes {
    uint16_t speedWord = 0;
    uint16_t divisor = 0;
    uint16_t restartDivisor = 0;
    Bytes second, third;
};

// Code 24: the code inside a HexFrame, with the "sent" and "recd" lines.
struct FramedModule {
    uint16_t divisor = 0;
    bool sendCode = true;
    uint32_t prompt = kPromptBudgetMs;
};

// Code 46: the code one byte at a time, each after a pause.
struct PacedCode {
    uint16_t speedWord = 0;
    uint16_t divisor = 0;
    uint32_t pauseMs = 0;
};

// Codes 47 and 48: one code for both, followed by the device code itself.
struct CodeWithDevice {
    uint16_t speedWord = 0;
    uint16_t divisor = 0;
};

// Codes 50 and 62: the code, then single 0xFF bytes; no reply is awaited.
struct CodeBurst {
    uint16_t divisor = 0;
    int repeats = 0;
    uint16_t gapMs = 0;  // input discarded between two 0xFF bytes
};

// Codes 53 to 55: the panel's greeting is answered, then the key exchange.
struct GreetingAnswer {
    config::Greeting53to55 values;
    uint16_t divisor = 0;
    uint32_t pauseMs = 0;  // before the answer
    KeyExchangeParams then;
};

// The shared routines that take only the row's EntryCode.
struct Alternating {};
struct Once {};
struct SpeedList {
    SpeedListParams params;
};

using EntryCell =
    std::variant<InBootLoader, PlainEntry, SpeedStepping, RequestAndAnswer, ModemPreamble,
                 ThreeCodes, FramedModule, PacedCode, CodeWithDevice, CodeBurst, GreetingAnswer,
                 Alternating, BusCardParams, SpeedList, KeyExchangeParams, Once>;

// Carries out one cell for the device whose EntryCode is code.  Next, or
// EndRun where the entry itself ends the run.
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const InBootLoader& cell);
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const PlainEntry& cell);
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const SpeedStepping& cell);
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const RequestAndAnswer& cell);
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const ModemPreamble& cell);
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const ThreeCodes& cell);
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const FramedModule& cell);
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const PacedCode& cell);
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const CodeWithDevice& cell);
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const CodeBurst& cell);
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const GreetingAnswer& cell);
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const Alternating& cell);
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const BusCardParams& cell);
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const SpeedList& cell);
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const KeyExchangeParams& cell);
StepEnd RunEntryCell(RunContext& rc, const Bytes& code, const Once& cell);

}  // namespace isp
