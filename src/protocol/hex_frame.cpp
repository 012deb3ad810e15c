/*
 * Wraps packets as hexadecimal text frames and recovers the data from incoming ones. Both builders
 * share one routine and differ only in the head, while the receiver gathers bytes in its buffer
 * and tests for a complete frame after each stored byte.
 */
#include "protocol/hex_frame.h"

#include "protocol/hex_text.h"

namespace isp {

namespace {

Bytes LengthDigits(std::size_t n) {
    return Bytes(1, HexDigit(static_cast<uint8_t>(n >> 8))) + HexByte(static_cast<uint8_t>(n));
}

Bytes DataDigits(const Bytes& data) {
    Bytes digits;
    digits.reserve(2 * data.size());
    for (char c : data) digits += HexByte(static_cast<uint8_t>(c));
    return digits;
}

Bytes Frame(const Bytes& head, const Bytes& data) {
    Bytes digits = LengthDigits(data.size()) + DataDigits(data);
    return head + digits + HexByte(HexFrameCheck(digits)) + "X";
}

}  // namespace

uint8_t HexFrameCheck(const Bytes& digits) {
    uint8_t check = kFrameCheckStart;
    for (char c : digits) FrameCheckStep(check, static_cast<uint8_t>(c));
    return check;
}

Bytes BuildHexFrame(const Bytes& packet) {
    // The explicit size keeps the leading zero, which would otherwise end the literal at once.
    return Frame(Bytes("\0FLW", 4), packet);
}

Bytes BuildIncomingHexFrame(const Bytes& data) {
    return Frame(Bytes("\0fl", 3), data);
}

bool HexFrameReceiver::Accept(uint8_t b, Bytes& data) {
    // The reset comes before the room test, so a zero starts afresh even when the buffer is full.
    if (b == 0) HexFrameCount = 0;
    if (HexFrameCount >= kHexFrameBufferSize) return false;  // no room: the byte is dropped
    HexFrameBuffer[HexFrameCount++] = b;

    const auto at = [this](std::size_t position) { return HexFrameBuffer[position - 1]; };
    const auto text = [this](std::size_t position, std::size_t n) {
        return Bytes(reinterpret_cast<const char*>(&HexFrameBuffer[position - 1]), n);
    };
    const std::size_t count = HexFrameCount;
    if (count < 9 || at(1) != 0 || at(2) != 'f' || at(3) != 'l' || at(count) != 'X') return false;

    uint16_t length = 0;
    if (!ParseHex(text(4, 3), length)) return false;
    // Nine bytes surround the data digits: zero, two letters, three length digits, two check
    // digits and X. Length 002 thus needs 13 bytes, with data at positions 7 to 10 and the check
    // at 11.
    if (count != 2u * length + 9) return false;

    bool valid = true;
    data.clear();
    for (std::size_t i = 1; i <= length; ++i) {
        uint16_t value = 0;
        if (!ParseHex(text(2 * i + 5, 2), value)) valid = false;
        if (data.size() < kMaxShortString) data += static_cast<char>(value);
    }
    const uint8_t check = HexFrameCheck(text(4, 2u * length + 3));
    if (HexByte(check) != text(2u * length + 7, 2)) valid = false;
    if (!valid) data.clear();
    return valid;
}

}  // namespace isp
