// An operator for tests: virtual time, scripted answers to questions and
// choice dialogs, and a record of everything the core showed.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/operator.h"

namespace isp::test {

class ScriptedOperator : public Operator {
  public:
    // Log, as plain lines; status and progress calls are recorded as they come.
    struct LogLine {
        std::string text;
        std::string status;  // last SetStatus text on this line
        int lastPercent = -100;
    };
    std::vector<LogLine> log;
    int clears = 0;

    // Questions asked, in order, and the answers to give (default: No).
    std::vector<std::string> questions;
    std::deque<bool> answers;

    // Choice dialogs shown, in order, and the answers to give.  An empty
    // queue answers Cancel.
    std::vector<ChoiceRequest> choices;
    std::deque<ChoiceAnswer> choiceAnswers;

    // Texts for standard error, in order.
    std::vector<std::string> errors;

    // Virtual clock: every ProcessMessages call advances it by pumpStepMs.
    uint32_t now = 0;
    uint32_t pumpStepMs = 1;
    uint64_t pumpCalls = 0;
    int lastWakeFd = -2;  // the handle of the last ProcessMessages call
    // Called on every ProcessMessages, after the clock moved: the place where
    // a test presses Stop or lets a scripted device answer.
    std::function<void()> onPump;

    // Waits with a deadline.  By default one ProcessMessages call, as for a
    // front end that keeps its own rhythm.  With sleepToDeadline each wait is
    // one sleep: the clock jumps to the deadline, or to arrivalAt when that
    // comes first (the moment the test lets a byte or a stop arrive), and
    // onPump runs once.
    bool sleepToDeadline = false;
    uint32_t arrivalAt = UINT32_MAX;
    uint64_t sleeps = 0;
    uint32_t longestSleepMs = 0;

    // Random numbers handed out in order (then 0).
    std::deque<uint32_t> randoms;

    void ClearLog() override {
        ++clears;
        log.clear();
    }
    void AddLine(const std::string& text) override { log.push_back({text, "", -100}); }
    void WriteError(const std::string& text) override { errors.push_back(text); }
    void SetStatus(const std::string& text, int) override {
        if (!log.empty()) log.back().status = text;
    }
    void ShowProgress(int32_t position, int32_t total, int32_t minimumStep) override;

    bool AskOperator(const std::string& text, bool informationOnly) override;
    ChoiceAnswer Choose(const ChoiceRequest& request) override;

    void ProcessMessages(int wakeFd) override {
        ++pumpCalls;
        lastWakeFd = wakeFd;
        now += pumpStepMs;
        if (onPump) onPump();
    }
    void WaitUntil(int wakeFd, uint32_t deadlineTick) override;
    uint32_t TickCount() override { return now; }
    void Sleep(uint32_t ms) override { now += ms; }
    uint32_t Random(uint32_t range) override;

    // Helpers for scripting answers.
    static ChoiceAnswer Ok(int number) { return {true, true, number}; }
    static ChoiceAnswer OkNothingSelected() { return {true, false, 0}; }
    static ChoiceAnswer Cancel() { return {false, false, 0}; }
};

}  // namespace isp::test
