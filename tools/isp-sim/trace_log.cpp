/*
 * Writes the trace as text, one line per call, with times given in microseconds printed as
 * milliseconds. Without an open file both writers return at once, so callers need not ask first.
 */
#include "trace_log.h"

#include "output_file.h"
#include "protocol/hex_text.h"

namespace isp::sim {

TraceLog::~TraceLog() {
    if (file_) std::fclose(file_);
}

bool TraceLog::Open(const std::string& path) {
    file_ = OpenOutputFile(path);
    return file_ != nullptr;
}

void TraceLog::Bytes(uint64_t us, const char* direction, uint32_t baud, char parity,
                     const isp::Bytes& data, bool garbled) {
    if (!file_) return;
    std::string hex;
    for (char c : data) {
        if (!hex.empty()) hex += ' ';
        hex += HexByte(static_cast<uint8_t>(c));
    }
    std::fprintf(file_, "%10.3f %s %6u%c %s%s\n", static_cast<double>(us) / 1000.0, direction, baud,
                 parity, hex.c_str(), garbled ? "  (garbled)" : "");
    // Flushed after each line, so the lines written so far reach the file even if the process ends
    // abruptly.
    std::fflush(file_);
}

void TraceLog::Note(uint64_t us, const std::string& text) {
    if (!file_) return;
    std::fprintf(file_, "%10.3f -- %s\n", static_cast<double>(us) / 1000.0, text.c_str());
    std::fflush(file_);
}

}  // namespace isp::sim
