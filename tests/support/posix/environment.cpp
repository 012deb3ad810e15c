// Environment variables of the test process on POSIX systems.
#include <cstdlib>

#include "test_files.h"

namespace isp::test {

const char* const kSystemMarkerFile = "/etc/isp/test.cfg";

void SetEnv(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
}

void UnsetEnv(const char* name) {
    ::unsetenv(name);
}

}  // namespace isp::test
