// The serial line of the console's runs: the real port, which the operator
// can abandon in the middle of a write.  An abandoned line is closed and
// counts as lost from then on, so the run ends at its next wait exactly as
// it does when the port goes away, and no step can open it again.
#pragma once

#include "platform/serial_line.h"

namespace isp::cli {

class AbandonableLine : public SerialLine {
  public:
    explicit AbandonableLine(SerialLine& port) : port_(port) {}

    // Closes the port for the rest of the process.
    void Abandon() {
        abandoned_ = true;
        port_.Close();
    }
    bool Abandoned() const { return abandoned_; }

    bool Open(uint16_t divisor, char parity) override {
        return !abandoned_ && port_.Open(divisor, parity);
    }
    std::string OpenFailureReason() const override {
        return abandoned_ ? "the port was closed when the run was abandoned"
                          : port_.OpenFailureReason();
    }
    void Close() override { port_.Close(); }
    bool Lost() const override { return abandoned_ || port_.Lost(); }
    bool Silent() const override { return abandoned_ || port_.Silent(); }
    // The port's notices (the adapter's latency) reach the log as they do
    // without the wrapper.
    std::string TakeNotice() override { return port_.TakeNotice(); }
    bool ReadByte(uint8_t& byte) override { return port_.ReadByte(byte); }
    void Write(const Bytes& data) override { port_.Write(data); }
    void Queue(const Bytes& data) override { port_.Queue(data); }
    void Flush() override { port_.Flush(); }
    void Drain(uint16_t ms) override { port_.Drain(ms); }
    bool Cts() override { return port_.Cts(); }
    void SetDtr() override { port_.SetDtr(); }
    void ClearDtr() override { port_.ClearDtr(); }
    void SetRts() override { port_.SetRts(); }
    void ClearRts() override { port_.ClearRts(); }
    std::string ChosenPort() const override { return port_.ChosenPort(); }
    void SetChosenPort(const std::string& name) override { port_.SetChosenPort(name); }
    int WaitHandle() const override { return port_.WaitHandle(); }
    uint32_t BaudRate() const override { return port_.BaudRate(); }

  private:
    SerialLine& port_;
    bool abandoned_ = false;
};

}  // namespace isp::cli
