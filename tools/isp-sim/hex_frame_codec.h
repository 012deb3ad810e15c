// The HexFrame wrapping of the device with code 24, seen from the device:
// it receives frames that start with 00 "FLW" and answers in frames that
// start with 00 "fl".
#pragma once

#include <cstdint>

#include "platform/bytes.h"

namespace isp::sim {

class HexFrameReceiver {
  public:
    // Takes one byte from the line; returns true with the data of a complete,
    // valid frame.
    bool Feed(uint8_t byte, Bytes& data);
    void Reset() { buffer_.clear(); }

  private:
    Bytes buffer_;
};

// One answer frame: 00 "fl", three length digits, the data as hexadecimal
// pairs, the check digits and "X".  data holds at most 255 bytes.
Bytes WrapAnswerFrame(const Bytes& data);

}  // namespace isp::sim
