#include "shell/log_mirror.h"

namespace isp {

std::function<void(const std::string&)> MirrorLogLines(std::FILE* mirror) {
    return [mirror](const std::string& line) {
        if (!mirror) return;
        std::fwrite(line.data(), 1, line.size(), mirror);
        std::fputc('\n', mirror);
        std::fflush(mirror);
    };
}

}  // namespace isp
