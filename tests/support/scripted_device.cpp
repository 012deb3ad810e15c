/*
 * Plays the far end of the serial line in memory. Direct and flushed writes meet in OnWrite, which
 * unwraps and decodes them, picks a reply and puts it into the input that ReadByte consumes. This
 * runs inside the caller's write, so a reply is readable when the write returns. Scrambling state
 * carries over between frames, so their order decides how they are read.
 */
#include "scripted_device.h"

#include "config/settings.h"
#include "package/checksum16.h"
#include "protocol/command_table.h"
#include "protocol/hex_frame.h"
#include "protocol/hex_text.h"

namespace isp::test {

namespace {

// The packet inside an outgoing HexFrame; false when it is not one.
bool UnwrapHexFrame(const Bytes& frame, Bytes& packet) {
    if (frame.size() < 10 || frame.compare(0, 4, Bytes("\0FLW", 4)) != 0 || frame.back() != 'X')
        return false;
    uint16_t n = 0;
    // Prefix 4, count 3, two digits per byte, check 2 and the X make 2n + 10: for n = 2 that is
    // 14, with the check digits at 11 and 12. Fixing the length here keeps the substr calls below
    // in range.
    if (!ParseHex(frame.substr(4, 3), n) || frame.size() != 2u * n + 10) return false;
    if (HexByte(HexFrameCheck(frame.substr(4, 3 + 2u * n))) != frame.substr(7 + 2u * n, 2))
        return false;
    packet.clear();
    for (std::size_t i = 0; i < n; ++i) {
        uint16_t v = 0;
        if (!ParseHex(frame.substr(7 + 2 * i, 2), v)) return false;
        packet += static_cast<char>(v);
    }
    return true;
}

}  // namespace

ScriptedDevice::ScriptedDevice() : scrambler(config::Settings().keyStepConstant) {}

void ScriptedDevice::Feed(const Bytes& bytes) {
    // Read bytes are dropped once nothing is left unread; otherwise new bytes join behind the
    // unread ones.
    if (inputPos_ == input_.size()) {
        input_.clear();
        inputPos_ = 0;
    }
    input_ += bytes;
}

Bytes ScriptedDevice::Written() const {
    Bytes all;
    for (const Bytes& w : writes) all += w;
    return all;
}

int ScriptedDevice::CountCommands(uint8_t op) const {
    int n = 0;
    for (const Bytes& c : commands)
        if (!c.empty() && static_cast<uint8_t>(c[0]) == op) ++n;
    return n;
}

bool ScriptedDevice::Open(uint16_t divisor, char) {
    initDivisors.push_back(divisor);
    open = true;
    // Divisor 12 gives 9600 baud; divisor 0 is recorded but leaves the rate as it was.
    if (divisor != 0) baud = 115200 / divisor;
    return true;
}

bool ScriptedDevice::ReadByte(uint8_t& byte) {
    if (inputPos_ >= input_.size()) return false;
    byte = static_cast<uint8_t>(input_[inputPos_++]);
    return true;
}

void ScriptedDevice::Flush() {
    if (pendingAdd_.empty()) return;
    Bytes data;
    // Queued pieces arrive as one write. Emptying the queue first leaves whatever a responder
    // queues meanwhile for the next Flush.
    data.swap(pendingAdd_);
    OnWrite(data);
}

void ScriptedDevice::Drain(uint16_t) {
    ++clears;
    inputPos_ = input_.size();
}

// Reads one command frame as the boot loader does: unstuff, descramble the
// body and check bytes, verify the check; a key hand-over sent in clear sets
// the key and turns scrambling on.
bool ScriptedDevice::DecodeFrame(const Bytes& packet, Bytes& command) {
    if (packet.size() < 2 || packet[0] != 0 || packet[1] != 0) return false;
    Bytes values;
    bool ended = false;
    for (std::size_t i = 2; i < packet.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(packet[i]);
        if (b != 0) {
            values += static_cast<char>(b);
            continue;
        }
        // After the two leading zeros, a zero needs a second byte to tell a data zero from the
        // end; an end mark with bytes behind it spoils the frame.
        if (i + 1 >= packet.size()) return false;
        const uint8_t next = static_cast<uint8_t>(packet[++i]);
        if (next == kFrameStuff) {
            values += '\0';
        } else if (next == kFrameEndMark && i + 1 == packet.size()) {
            ended = true;
        } else {
            return false;
        }
    }
    if (!ended || values.empty()) return false;
    const uint8_t n = static_cast<uint8_t>(values[0]);
    if (values.size() != std::size_t{n} + 3u) return false;

    const bool wasScrambling = scrambler.scrambling;
    command.clear();
    // The count travels in clear; descrambling starts at the first command byte and runs on
    // through both check bytes, in the order sent.
    for (std::size_t i = 1; i <= n; ++i)
        command += static_cast<char>(scrambler.DescrambleByte(static_cast<uint8_t>(values[i])));
    const uint8_t a = scrambler.DescrambleByte(static_cast<uint8_t>(values[n + 1]));
    const uint8_t b = scrambler.DescrambleByte(static_cast<uint8_t>(values[n + 2]));
    Checksum16 check(Checksum16::kFrameA, Checksum16::kFrameB);
    check.Step(n);
    check.Feed(reinterpret_cast<const uint8_t*>(command.data()), command.size());
    if (check.a != a || check.b != b) return false;

    // An opcode and four key bytes, lowest first: 78 56 34 12 in hex give the key 0x12345678. It
    // applies from the next frame on.
    if (!wasScrambling && n == 5 && static_cast<uint8_t>(command[0]) == opcode::kHandOverKey) {
        scrambler.key = 0;
        for (int i = 0; i < 4; ++i)
            scrambler.key |= uint32_t{static_cast<uint8_t>(command[1 + i])} << (8 * i);
        scrambler.scrambling = true;
    }
    return true;
}

void ScriptedDevice::OnWrite(const Bytes& data) {
    writes.push_back(data);
    if (!open) return;  // a closed port drops what is written
    Bytes packet = data;
    if (hexFrames && !UnwrapHexFrame(data, packet)) {
        ++badFrames;
        return;
    }
    if (packet == ResyncPacket()) {
        ++resyncs;
        scrambler.scrambling = false;
        return;
    }
    Exchange exchange;
    exchange.written = data;
    if (decodeCommands && packet.size() >= 2 && packet[0] == 0 && packet[1] == 0) {
        if (!DecodeFrame(packet, exchange.command)) {
            ++badFrames;  // a broken frame is ignored, as a boot loader would
            return;
        }
        exchange.isCommand = true;
        commands.push_back(exchange.command);
    }
    exchanges.push_back(exchange);

    Bytes reply;
    // Failures come before the queue and use up none of it: with failNext at 1 and one queued
    // reply, the second exchange gets that reply.
    if (failNext > 0) {
        --failNext;
        reply = failReply;
    } else if (!replies.empty()) {
        reply = replies.front();
        replies.pop_front();
    } else if (responder) {
        reply = responder(exchange);
    }
    if (reply.empty()) return;
    Feed(hexFrames ? BuildIncomingHexFrame(reply) : reply);
}

}  // namespace isp::test
