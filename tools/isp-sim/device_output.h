// What the emulated device sends to the tool: bytes queued in order with the
// line speed and parity they go at and the time they may leave, after the
// faults placed on them, in HexFrames on the device whose traffic is all
// framed.  It also counts the device's own time.
#pragma once

#include <cstdint>
#include <deque>

#include "event_scheduler.h"
#include "fault_injection.h"
#include "platform/bytes.h"

namespace isp::sim {

// Bytes for the line, sent at baud/parity, not before atUs.
struct Emission {
    Bytes bytes;
    uint32_t baud = 0;
    char parity = 'N';
    uint64_t atUs = 0;
};

// What a byte sent at one speed looks like to a receiver at another: a byte
// with the high bit set, so never a "?" or "+".
uint8_t GarbleByte(uint8_t byte);

class DeviceOutput {
  public:
    // clock and faults must outlive the output.  hexFramed: every answer
    // goes in HexFrames.
    DeviceOutput(const EventScheduler& clock, FaultInjector& faults, bool hexFramed);

    // The device is switched on at nowUs: nothing leaves before.
    void Start(uint64_t nowUs) { lastEmitUs_ = nowUs; }
    // Queues bytes after delayUs of the device's own time from now.
    void Emit(const Bytes& bytes, uint32_t baud, char parity, uint64_t delayUs);
    // Queues bytes to leave at atUs, or once those queued before have left.
    void EmitAt(const Bytes& bytes, uint32_t baud, char parity, uint64_t atUs);
    // When the bytes queued last leave.
    uint64_t LastEmitUs() const { return lastEmitUs_; }
    // The bytes to send, in order.
    std::deque<Emission> Take();

    // The device's own time: the delays of Emit, and the work added here
    // (starting its boot loader, working on commands).
    void AddDeviceTime(uint64_t us) { deviceUs_ += us; }
    uint64_t DeviceUs() const { return deviceUs_; }

  private:
    const EventScheduler& clock_;
    FaultInjector& faults_;
    bool hexFramed_;
    std::deque<Emission> output_;
    uint64_t lastEmitUs_ = 0;
    uint64_t deviceUs_ = 0;
};

}  // namespace isp::sim
