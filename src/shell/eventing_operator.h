// The operator of a run with the event stream beside it: every call goes on
// to the front end's operator, and every change of the log is also written
// to the stream, named with the port the run has chosen.
#pragma once

#include "platform/serial_line.h"
#include "shell/event_stream.h"
#include "shell/forwarding_operator.h"

namespace isp {

class EventingOperator final : public ForwardingOperator {
  public:
    EventingOperator(Operator& inner, SerialLine& line, EventStream& events)
        : ForwardingOperator(inner), line_(line), events_(events) {}

    void ClearLog() override;
    void AddLine(const std::string& text) override;
    void SetStatus(const std::string& text, int width) override;
    void ShowProgress(int32_t position, int32_t total, int32_t minimumStep) override;

    // The run's start (a new run id) and end with its exit code.
    void RunStarted();
    void RunEnded(int exitCode);
    // The program the run has just loaded, by its label text.
    void ProgramLoaded(const std::string& label);

  private:
    SerialLine& line_;
    EventStream& events_;
    int percent_ = -1;  // the last percent written; -1: none since the log changed
    uint32_t runs_ = 0;
};

}  // namespace isp
