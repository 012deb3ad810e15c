// Environment variables of the test process on Windows.
#include <cstdlib>

#include "test_files.h"

namespace isp::test {

const char* const kSystemMarkerFile = "c:/windows/test.cfg";

void SetEnv(const char* name, const std::string& value) {
    ::_putenv_s(name, value.c_str());
}

// An empty value removes the variable.
void UnsetEnv(const char* name) {
    ::_putenv_s(name, "");
}

}  // namespace isp::test
