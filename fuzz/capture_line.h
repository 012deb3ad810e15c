// The tool's side of a line that only keeps what the tool writes: used to
// take the frames of the real link layer without a device behind them.
#pragma once

#include <string>

#include "serial/serial_line.h"

namespace isp::fuzz {

class CaptureLine : public SerialLine {
  public:
    Bytes written;

    bool RSinit(uint16_t, char) override { return true; }
    void RSdone() override {}
    bool RSread(uint8_t&) override { return false; }
    void RSwrite(const Bytes& data) override { written += data; }
    void RSadd(const Bytes& data) override { added_ += data; }
    void RSflush() override {
        written += added_;
        added_.clear();
    }
    void RSclear(uint16_t) override {}
    bool RSgetCTS() override { return false; }
    void RSsetDTR() override {}
    void RSclrDTR() override {}
    void RSsetRTS() override {}
    void RSclrRTS() override {}
    std::string ChosenPort() const override { return "COM1"; }
    void SetChosenPort(const std::string&) override {}
    int WaitHandle() const override { return -1; }
    uint32_t BaudRate() const override { return 115200; }

  private:
    Bytes added_;
};

}  // namespace isp::fuzz
