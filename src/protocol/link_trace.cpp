/*
 * Appends link traffic to a log file as text lines and flushes after each one. The open file
 * handle is the only switch: without it the writing methods return at once, so callers need not
 * test first.
 */
#include "protocol/link_trace.h"

#include "platform/environment.h"
#include "platform/file_access.h"
#include "platform/standard_streams.h"
#include "protocol/hex_text.h"

namespace isp {

LinkTrace::LinkTrace(const std::string& path) {
    if (path.empty()) return;
    std::string error;
    file_ = platform::OpenLogForAppend(path, error);
    // The run goes on without its trace; the line says why there is none.
    if (!file_)
        platform::WriteStandardError("isp: trace not written to " + path + ": " + error + "\n");
}

LinkTrace::~LinkTrace() {
    if (file_) std::fclose(file_);
}

std::string LinkTrace::PathFromEnvironment() {
    return platform::EnvironmentSetting("ISP_TRACE").value_or(std::string());
}

// Bytes 00 46 4C become "00 46 4C  |.FL|".
std::string LinkTrace::Describe(const Bytes& bytes) {
    std::string hex, text;
    for (char c : bytes) {
        const uint8_t b = static_cast<uint8_t>(c);
        if (!hex.empty()) hex += ' ';
        hex += HexByte(b);
        // The fixed ASCII range keeps control bytes and line breaks out of the text, so one record
        // stays on one line.
        text += (b >= 0x20 && b < 0x7F) ? c : '.';
    }
    return hex + "  |" + text + "|";
}

void LinkTrace::Sent(uint32_t tick, uint32_t baud, const char* what, const Bytes& bytes) {
    if (!file_) return;
    std::fprintf(file_, "%10u ms %6u Bd %s %3zu: %s\n", tick, baud, what, bytes.size(),
                 Describe(bytes).c_str());
    std::fflush(file_);  // a crash or a pulled cable must not lose the tail
}

void LinkTrace::Received(uint32_t tick, uint32_t baud, uint8_t byte) {
    if (!file_) return;
    // The blanks after RX fill the width of the byte count and colon in Sent, which keeps the
    // hexadecimal columns aligned.
    std::fprintf(file_, "%10u ms %6u Bd RX      %s\n", tick, baud,
                 Describe(Bytes(1, static_cast<char>(byte))).c_str());
    std::fflush(file_);
}

void LinkTrace::Note(uint32_t tick, const std::string& text) {
    if (!file_) return;
    std::fprintf(file_, "%10u ms -- %s\n", tick, text.c_str());
    std::fflush(file_);
}

}  // namespace isp
