// The stop keys as a Windows console delivers them: Ctrl+C and Ctrl+Break
// both reach the console control handler, which counts each and signals the
// stop handle that every wait watches.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "platform/stop_signals.h"

namespace isp::platform {
namespace {

// Called only for a key the stop handler leaves alone: without it Windows
// would end the test's process as it ends any program on Ctrl+C.
std::atomic<int> gUnhandledKeys{0};
BOOL WINAPI UnhandledKey(DWORD) {
    gUnhandledKeys.fetch_add(1);
    return TRUE;
}

class StopKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        // A console of the test's own: the control events go to the
        // processes attached to the console.
        ::FreeConsole();
        ::AllocConsole();
        // Handlers are asked last installed first: this one, installed
        // before the stop handler, comes after it.
        static const bool fallbackInstalled = ::SetConsoleCtrlHandler(UnhandledKey, TRUE) != 0;
        ASSERT_TRUE(fallbackInstalled);
        ASSERT_TRUE(InstallStopSignals());
        gUnhandledKeys = 0;
        TakeStopSignals();
        ClearStopHandle();
    }
    // The key's event was delivered, counted once and woke a wait.
    static void ExpectCountedAndWaking() {
        const HANDLE stop = reinterpret_cast<HANDLE>(static_cast<intptr_t>(StopHandle()));
        // The handler runs on a thread Windows starts: the wait ends once it
        // has counted the key (the bound only tells a lost key from a slow one).
        EXPECT_EQ(::WaitForSingleObject(stop, 30000), WAIT_OBJECT_0);
        EXPECT_TRUE(StopSignalPending());
        EXPECT_EQ(TakeStopSignals(), 1);
        EXPECT_FALSE(StopSignalPending());
        EXPECT_EQ(gUnhandledKeys.load(), 0);
    }
};

TEST_F(StopKeys, CtrlCIsCountedAndWakesAWait) {
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
    ExpectCountedAndWaking();
}

TEST_F(StopKeys, CtrlBreakIsCountedAndWakesAWait) {
    // wine makes Ctrl+C events only (scripts/test-windows runs this there).
    if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0))
        GTEST_SKIP() << "this system makes no Ctrl+Break event: " << ::GetLastError();
    ExpectCountedAndWaking();
}

}  // namespace
}  // namespace isp::platform
