/*
 * Copies the argc entries of argv unchanged, argv[0] included.
 */
#include "platform/arguments.h"

namespace isp::platform {

std::vector<std::string> Arguments(int argc, const char* const* argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace isp::platform
