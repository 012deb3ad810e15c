/*
 * Writes the log as plain lines to a stream and answers by itself whatever would need a person.
 * The current log line is remembered so that status and progress can repeat it before their own
 * text, and a new or cleared line restarts the progress steps.
 */
#include "platform/console_operator.h"

#include <ostream>

#include "platform/clock.h"

namespace isp {

ConsoleOperator::ConsoleOperator(std::ostream& out) : out_(out) {}

void ConsoleOperator::ClearLog() {
    line_.clear();
    lastPercent_ = -100;
}

void ConsoleOperator::AddLine(const std::string& text) {
    line_ = text;
    lastPercent_ = -100;
    out_ << text << '\n' << std::flush;
}

void ConsoleOperator::SetStatus(const std::string& text, int) {
    out_ << line_ << (line_.empty() ? "" : ": ") << text << '\n' << std::flush;
}

// Progress is shown in steps of ten percent: a console is no progress bar.
void ConsoleOperator::ShowProgress(int32_t position, int32_t total, int32_t minimumStep) {
    // With total 0, position itself is the percentage; 64 bits keep position * 100 from
    // overflowing.
    int64_t p = total != 0 ? int64_t{position} * 100 / total : position;
    if (p < 0) p = 0;
    if (p > 100) p = 100;
    if (p - lastPercent_ < minimumStep) return;
    // With minimumStep 1, going from 9 to 12 prints; 12 to 19 does not, yet 19 is remembered.
    if (p / 10 != lastPercent_ / 10 || lastPercent_ < 0)
        out_ << line_ << ' ' << p << "%\n" << std::flush;
    lastPercent_ = static_cast<int>(p);
}

bool ConsoleOperator::AskOperator(const std::string& text, bool informationOnly) {
    out_ << text << (informationOnly ? "\n" : " -> No\n") << std::flush;
    return false;
}

ChoiceAnswer ConsoleOperator::Choose(const ChoiceRequest& request) {
    out_ << request.caption << " -> Cancel\n" << std::flush;
    return ChoiceAnswer{};
}

void ConsoleOperator::ProcessMessages(int wakeFd) {
    platform::WaitReadable(wakeFd, kPumpSleepMs);
}

void ConsoleOperator::WaitUntil(int wakeFd, uint32_t deadlineTick) {
    // MsUntil gives 0 for a passed deadline, so nothing is slept then.
    platform::WaitReadable(wakeFd, MsUntil(deadlineTick, platform::TickCount()));
}

}  // namespace isp
