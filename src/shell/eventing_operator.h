// The operator of a run with the event stream beside it: every call goes on
// to the front end's operator, and every change of the log is also written
// to the stream, named with the port the run has chosen.
#pragma once

#include "platform/operator.h"
#include "platform/serial_line.h"
#include "shell/event_stream.h"

namespace isp {

class EventingOperator final : public Operator {
  public:
    EventingOperator(Operator& inner, SerialLine& line, EventStream& events)
        : inner_(inner), line_(line), events_(events) {}

    void ClearLog() override;
    void AddLine(const std::string& text) override;
    void SetStatus(const std::string& text, int width) override;
    void ShowProgress(int32_t position, int32_t total, int32_t minimumStep) override;
    bool AskOperator(const std::string& text, bool informationOnly) override {
        return inner_.AskOperator(text, informationOnly);
    }
    ChoiceAnswer Choose(const ChoiceRequest& request) override { return inner_.Choose(request); }
    void ProcessMessages(int wakeFd) override { inner_.ProcessMessages(wakeFd); }
    void WaitUntil(int wakeFd, uint32_t deadlineTick) override {
        inner_.WaitUntil(wakeFd, deadlineTick);
    }
    void LineSent() override { inner_.LineSent(); }
    uint32_t TickCount() override { return inner_.TickCount(); }
    void Sleep(uint32_t ms) override { inner_.Sleep(ms); }
    uint32_t Random(uint32_t range) override { return inner_.Random(range); }

    // The run's start (a new run id) and end with its exit code.
    void RunStarted();
    void RunEnded(int exitCode);
    // The program the run has just loaded, by its label text.
    void ProgramLoaded(const std::string& label);

  private:
    Operator& inner_;
    SerialLine& line_;
    EventStream& events_;
    int percent_ = -1;  // the last percent written; -1: none since the log changed
    uint32_t runs_ = 0;
};

}  // namespace isp
