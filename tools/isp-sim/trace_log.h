// The --trace file: every byte both ways with its time and line speed, and
// the decoded events of the device.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/bytes.h"

namespace isp::sim {

class TraceLog {
  public:
    TraceLog() = default;
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    bool Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }

    // direction: "rx" (from the tool) or "tx" (to the tool).
    void Bytes(uint64_t us, const char* direction, uint32_t baud, char parity,
               const isp::Bytes& data, bool garbled);
    void Note(uint64_t us, const std::string& text);

  private:
    std::FILE* file_ = nullptr;
};

}  // namespace isp::sim
