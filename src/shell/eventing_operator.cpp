#include "shell/eventing_operator.h"

#include <cstdio>

#include "run/run_report.h"

namespace isp {

void EventingOperator::ClearLog() {
    inner_.ClearLog();
    percent_ = -1;
    events_.LogCleared(line_.ChosenPort());
}

void EventingOperator::AddLine(const std::string& text) {
    inner_.AddLine(text);
    percent_ = -1;
    events_.LineAdded(line_.ChosenPort(), text);
}

void EventingOperator::SetStatus(const std::string& text, int width) {
    inner_.SetStatus(text, width);
    events_.StatusWritten(line_.ChosenPort(), text);
}

void EventingOperator::ShowProgress(int32_t position, int32_t total, int32_t minimumStep) {
    inner_.ShowProgress(position, total, minimumStep);
    if (total <= 0) return;
    // The bar moves by blocks; the stream by whole percents.
    const int percent = static_cast<int>(int64_t{position} * 100 / total);
    if (percent == percent_) return;
    percent_ = percent;
    events_.ProgressChanged(line_.ChosenPort(), percent, position, total);
}

void EventingOperator::RunStarted() {
    // The start time and a random part: unique among the runs of a station
    // that start in the same second.
    char id[64];
    std::snprintf(id, sizeof id, "%s-%u-%08x", UtcTimestamp().c_str(), ++runs_,
                  inner_.Random(0xFFFFFFFFu));
    percent_ = -1;
    events_.RunStarted(line_.ChosenPort(), id);
}

void EventingOperator::ProgramLoaded(const std::string& label) {
    events_.ProgramLoaded(line_.ChosenPort(), label);
}

void EventingOperator::RunEnded(int exitCode) {
    events_.RunEnded(line_.ChosenPort(), exitCode);
}

}  // namespace isp
