/*
 * Passes each reply through the emission faults, then optional HexFrame wrapping, then the
 * per-byte line faults, and queues what is left no earlier than the last queued bytes.
 */
#include "device_output.h"

#include <algorithm>

#include "hex_frame_codec.h"

namespace isp::sim {

uint8_t GarbleByte(uint8_t byte) {
    // For example, "?" (0x3F) becomes 0x7E ^ 0xA5 = 0xDB.
    return static_cast<uint8_t>(((byte << 1) ^ 0xA5) | 0x80);
}

DeviceOutput::DeviceOutput(const EventScheduler& clock, FaultInjector& faults, bool hexFramed)
    : clock_(clock), faults_(faults), hexFramed_(hexFramed) {}

void DeviceOutput::Emit(const Bytes& bytes, uint32_t baud, char parity, uint64_t delayUs) {
    deviceUs_ += delayUs;
    EmitAt(bytes, baud, parity, std::max(clock_.Now() + delayUs, lastEmitUs_));
}

void DeviceOutput::EmitAt(const Bytes& bytes, uint32_t baud, char parity, uint64_t atUs) {
    Bytes reply = bytes;
    faults_.OnEmission(reply, atUs);
    Bytes wire;
    if (hexFramed_) {
        for (std::size_t i = 0; i < reply.size(); i += 128)
            wire += WrapAnswerFrame(reply.substr(i, 128));
    } else {
        wire = reply;
    }
    // Applied after framing, so these faults count and damage frame bytes, not just payload.
    const Bytes out = faults_.OnLineBytes(wire);
    // Bytes dropped entirely leave lastEmitUs_ unchanged.
    if (out.empty()) return;
    const uint64_t at = std::max(atUs, lastEmitUs_);
    lastEmitUs_ = at;
    output_.push_back({out, baud, parity, at});
}

std::deque<Emission> DeviceOutput::Take() {
    std::deque<Emission> out;
    out.swap(output_);
    return out;
}

}  // namespace isp::sim
