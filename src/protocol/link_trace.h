// The trace of the traffic with the device: when ISP_TRACE names a file,
// every packet sent and every byte received is appended to it, one line each,
// with the millisecond tick and the line speed.  Off, it costs one test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/bytes.h"

namespace isp {

class LinkTrace {
  public:
    LinkTrace() = default;  // off
    // Appends to the file at path (created 0600 on POSIX); stays off when
    // path is empty, and off with one line on standard error when the file
    // cannot be opened or is refused (a link, a FIFO, anything not a
    // regular file).
    explicit LinkTrace(const std::string& path);
    ~LinkTrace();
    LinkTrace(const LinkTrace&) = delete;
    LinkTrace& operator=(const LinkTrace&) = delete;

    // The file named by ISP_TRACE, or empty.
    static std::string PathFromEnvironment();

    bool On() const { return file_ != nullptr; }

    // what names the traffic ("TX" for the line bytes, "PK" for a packet
    // before it was wrapped in a frame).
    void Sent(uint32_t tick, uint32_t baud, const char* what, const Bytes& bytes);
    void Received(uint32_t tick, uint32_t baud, uint8_t byte);
    void Note(uint32_t tick, const std::string& text);

    // One trace line without its time and speed, for readers and tests:
    // hexadecimal bytes, then the printable ones between bars.
    static std::string Describe(const Bytes& bytes);

  private:
    std::FILE* file_ = nullptr;
};

}  // namespace isp
