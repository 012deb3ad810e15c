/*
 * Copies an environment variable's value into a string; an unset one gives nullopt, not empty
 * text.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace isp::platform {

std::optional<std::string> EnvironmentSetting(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace isp::platform
