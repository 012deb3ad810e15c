// The serial line of the console's runs: the real port, which the operator
// can abandon in the middle of a write.  An abandoned line is closed and
// counts as lost from then on, so the run ends at its next wait exactly as
// it does when the port goes away, and no step can open it again.
#pragma once

#include "serial/serial_line.h"

namespace isp::cli {

class AbandonableLine : public SerialLine {
  public:
    explicit AbandonableLine(SerialLine& port) : port_(port) {}

    // Closes the port for the rest of the process.
    void Abandon() {
        abandoned_ = true;
        port_.RSdone();
    }
    bool Abandoned() const { return abandoned_; }

    bool RSinit(uint16_t divisor, char parity) override {
        return !abandoned_ && port_.RSinit(divisor, parity);
    }
    std::string OpenFailureReason() const override {
        return abandoned_ ? "the port was closed when the run was abandoned"
                          : port_.OpenFailureReason();
    }
    void RSdone() override { port_.RSdone(); }
    bool Lost() const override { return abandoned_ || port_.Lost(); }
    bool Silent() const override { return abandoned_ || port_.Silent(); }
    bool RSread(uint8_t& byte) override { return port_.RSread(byte); }
    void RSwrite(const Bytes& data) override { port_.RSwrite(data); }
    void RSadd(const Bytes& data) override { port_.RSadd(data); }
    void RSflush() override { port_.RSflush(); }
    void RSclear(uint16_t ms) override { port_.RSclear(ms); }
    bool RSgetCTS() override { return port_.RSgetCTS(); }
    void RSsetDTR() override { port_.RSsetDTR(); }
    void RSclrDTR() override { port_.RSclrDTR(); }
    void RSsetRTS() override { port_.RSsetRTS(); }
    void RSclrRTS() override { port_.RSclrRTS(); }
    std::string ChosenPort() const override { return port_.ChosenPort(); }
    void SetChosenPort(const std::string& name) override { port_.SetChosenPort(name); }
    int WaitHandle() const override { return port_.WaitHandle(); }
    uint32_t BaudRate() const override { return port_.BaudRate(); }

  private:
    SerialLine& port_;
    bool abandoned_ = false;
};

}  // namespace isp::cli
