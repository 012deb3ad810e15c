/*
 * Answers the core's questions, choices and random requests from queues the test filled, and moves
 * a virtual clock instead of waiting, so a long timeout costs no real time.
 */
#include "scripted_operator.h"

#include <algorithm>

namespace isp::test {

void ScriptedOperator::ShowProgress(int32_t position, int32_t total, int32_t minimumStep) {
    if (log.empty()) return;
    // The product is taken in 64 bits: position 30000000 times 100 would overflow 32. With a total
    // of 0 the position itself is taken as the percentage.
    int64_t p = total != 0 ? static_cast<int64_t>(position) * 100 / total : position;
    if (p < 0) p = 0;
    if (p > 100) p = 100;
    if (p - log.back().lastPercent < minimumStep) return;
    log.back().lastPercent = static_cast<int>(p);
}

bool ScriptedOperator::AskOperator(const std::string& text, bool informationOnly) {
    questions.push_back(text);
    if (informationOnly) return false;
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
}

ChoiceAnswer ScriptedOperator::Choose(const ChoiceRequest& request) {
    choices.push_back(request);
    if (choiceAnswers.empty()) return Cancel();
    ChoiceAnswer a = choiceAnswers.front();
    choiceAnswers.pop_front();
    return a;
}

void ScriptedOperator::WaitUntil(int wakeFd, uint32_t deadlineTick) {
    if (!sleepToDeadline) {
        ProcessMessages(wakeFd);
        return;
    }
    ++sleeps;
    lastWakeFd = wakeFd;
    uint32_t until = deadlineTick;
    // From now = 100 with deadline 500 and arrival 250, the clock moves 150 to 250. An arrival
    // already past is ignored.
    if (arrivalAt >= now && arrivalAt < until) until = arrivalAt;
    if (until > now) {
        longestSleepMs = std::max(longestSleepMs, until - now);
        now = until;
    }
    if (onPump) onPump();
}

uint32_t ScriptedOperator::Random(uint32_t range) {
    uint32_t r = 0;
    if (!randoms.empty()) {
        r = randoms.front();
        randoms.pop_front();
    }
    return range ? r % range : 0;
}

}  // namespace isp::test
