// The named object that keeps a second isp off a COM port under wine.  On
// Windows the port's own open keeps others off and no object is made.
#include "win32/port_lock.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace isp::serial {
namespace {

bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(Win32PortLock, UnderWineASecondHolderOfThePortIsRefused) {
    struct Case {
        const char* held;
        const char* asked;
        bool refused;  // under wine
    } cases[] = {
        {"\\\\.\\COM7", "\\\\.\\COM7", true},
        {"\\\\.\\COM7", "\\\\.\\com7", true},  // one port, whatever the case
        {"\\\\.\\COM7", "\\\\.\\COM8", false},
        {"\\\\.\\COM7", "\\\\.\\COM77", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.held) + " then " + c.asked);
        PortLock first;
        PortLock second;
        ASSERT_TRUE(first.Acquire(c.held));
        EXPECT_EQ(second.Acquire(c.asked), !(c.refused && UnderWine()));
        first.Release();
        EXPECT_TRUE(second.Acquire(c.asked));  // given back: free again
    }
}

}  // namespace
}  // namespace isp::serial
