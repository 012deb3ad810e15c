#include "shell/log_mirror.h"

#include "platform/terminal_text.h"

namespace isp {

std::function<void(const std::string&)> MirrorLogLines(std::FILE* mirror) {
    return [mirror](const std::string& line) {
        if (!mirror) return;
        // The line holds header texts and device answers: their control
        // bytes must not reach a terminal that shows standard output.
        const std::string shown = TerminalSafe(line);
        std::fwrite(shown.data(), 1, shown.size(), mirror);
        std::fputc('\n', mirror);
        std::fflush(mirror);
    };
}

}  // namespace isp
