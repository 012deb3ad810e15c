/*
 * Unwraps command frames byte by byte and wraps answers, with both directions running
 * FrameCheckStep from kFrameCheckStart over the length digits and data digits only.
 */
#include "hex_frame_codec.h"

#include "protocol/hex_text.h"

namespace isp::sim {

bool HexFrameReceiver::Feed(uint8_t byte, Bytes& data) {
    // A 00 byte starts a new frame wherever it comes, so a broken or overlong frame is left behind
    // at the next one.
    if (byte == 0) buffer_.clear();
    if (buffer_.size() >= 1024) return false;
    buffer_.push_back(static_cast<char>(byte));
    const std::size_t count = buffer_.size();
    // Ten is the frame without data: 00, "FLW", three length digits, two check digits, "X".
    if (count < 10 || buffer_[0] != '\0' || buffer_.compare(1, 3, "FLW") != 0 ||
        buffer_.back() != 'X')
        return false;
    uint16_t n = 0;
    if (!ParseHex(buffer_.substr(4, 3), n) || count != 2u * n + 10u) return false;
    uint8_t check = kFrameCheckStart;
    for (std::size_t i = 4; i < 7 + 2u * n; ++i) FrameCheckStep(check, ByteAt(buffer_, i));
    if (buffer_.compare(7 + 2u * n, 2, HexByte(check)) != 0) return false;
    Bytes out;
    for (std::size_t i = 0; i < n; ++i) {
        uint16_t v = 0;
        if (!ParseHex(buffer_.substr(7 + 2 * i, 2), v)) return false;
        out.push_back(static_cast<char>(v));
    }
    buffer_.clear();
    data = out;
    return true;
}

Bytes WrapAnswerFrame(const Bytes& data) {
    // The fixed "0" makes three digits of a one-byte length: 2 bytes give "002".
    Bytes body = "0" + HexByte(static_cast<uint8_t>(data.size()));
    for (char c : data) body += HexByte(static_cast<uint8_t>(c));
    uint8_t check = kFrameCheckStart;
    for (char c : body) FrameCheckStep(check, static_cast<uint8_t>(c));
    return Bytes(1, '\0') + "fl" + body + HexByte(check) + "X";
}

}  // namespace isp::sim
