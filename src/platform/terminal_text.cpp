#include "platform/terminal_text.h"

namespace isp {

namespace {

bool IsControl(unsigned char c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string TerminalSafe(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // C2 80 to C2 9F: a terminal that reads UTF-8 takes it for a C1
        // control; both bytes become one '?'.
        if (c == 0xC2 && i + 1 < text.size()) {
            const unsigned char next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                out += '?';
                ++i;
                continue;
            }
        }
        out += IsControl(c) ? '?' : text[i];
    }
    return out;
}

}  // namespace isp
