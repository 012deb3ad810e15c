// The tool's side of a line that only keeps what the tool writes: used to
// take the frames of the real link layer without a device behind them.
#pragma once

#include <string>

#include "platform/serial_line.h"

namespace isp::fuzz {

class CaptureLine : public SerialLine {
  public:
    Bytes written;

    bool Open(uint16_t, char) override { return true; }
    void Close() override {}
    bool ReadByte(uint8_t&) override { return false; }
    void Write(const Bytes& data) override { written += data; }
    void Queue(const Bytes& data) override { added_ += data; }
    void Flush() override {
        written += added_;
        added_.clear();
    }
    void Drain(uint16_t) override {}
    bool Cts() override { return false; }
    void SetDtr() override {}
    void ClearDtr() override {}
    void SetRts() override {}
    void ClearRts() override {}
    std::string ChosenPort() const override { return "COM1"; }
    void SetChosenPort(const std::string&) override {}
    int WaitHandle() const override { return -1; }
    uint32_t BaudRate() const override { return 115200; }

  private:
    Bytes added_;
};

}  // namespace isp::fuzz
