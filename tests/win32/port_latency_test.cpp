// The FTDI driver's latency timer read from the registry: a test key under
// HKEY_CURRENT_USER stands in for its enumerator key.
#include "serial/port_latency.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_system_port.h"
#include "scripted_operator.h"
#include "serial/serial_port.h"
#include "win32/serial_port.h"

namespace isp::serial {
namespace {

// SetUp and TearDown delete this whole tree, so it must stay a key that nothing but the test uses.
const wchar_t* const kBase = L"Software\\isp-test-latency";

class AdapterLatencyTest : public ::testing::Test {
  protected:
    // The tree is deleted before the test as well, because a run that was cut short may have left
    // devices behind. The result is ignored: on a first run there is nothing to delete.
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kBase);
        // The same place as kBase plus FTDIBUS, written as text with its root key in front. It has
        // to change together with kBase and the path in AddDevice, or the lookup would search
        // where no device was put.
        env_.adapterRegistryKey = "HKCU\\Software\\isp-test-latency\\FTDIBUS";
    }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kBase); }

    // One device's parameters: its port name and, when ms >= 0, its timer.
    void AddDevice(const std::wstring& id, const std::wstring& port, int ms) {
        // For id "A" this is Software\isp-test-latency\FTDIBUS\A\0000\Device Parameters; the
        // registry call below creates the levels in between as well.
        const std::wstring key =
            std::wstring(kBase) + L"\\FTDIBUS\\" + id + L"\\0000\\Device Parameters";
        HKEY handle = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE,
                                    nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExW(handle, L"PortName", 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(port.c_str()),
                         static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
        // A negative ms leaves the value out altogether, which gives a device with a port name but
        // no timer.
        if (ms >= 0) {
            const DWORD value = static_cast<DWORD>(ms);
            ::RegSetValueExW(handle, L"LatencyTimer", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&value), sizeof value);
        }
        ::RegCloseKey(handle);
    }

    PortEnvironment env_;
};

TEST_F(AdapterLatencyTest, TheTimerIsFoundByPortName) {
    AddDevice(L"VID_0403+PID_6001+A1", L"COM7", 16);
    AddDevice(L"VID_0403+PID_6001+B2", L"COM8", 1);
    AddDevice(L"VID_0403+PID_6001+C3", L"COM9", -1);
    struct Case {
        const char* port;
        int ms;  // -1: no timer found
    } cases[] = {{"COM7", 16}, {"com7", 16}, {"COM8", 1}, {"COM9", -1}, {"COM1", -1}};
    // "com7" must find the device stored as COM7, so the case of the port name does not count.
    for (const Case& c : cases) {
        const std::string path = LatencyTimerPath(env_, c.port, "");
        // COM9 has a device without a timer and COM1 has no device; an empty path and a failed
        // read both count as -1 here.
        EXPECT_EQ(path.empty() ? -1 : ReadLatencyTimer(path), c.ms) << c.port;
    }
    // COM70 begins with COM7, so this fails if names are compared by their beginning only.
    EXPECT_EQ(LatencyTimerPath(env_, "COM70", ""), "");
}

// The COM port only reads the timer; the port component warns once for each
// adapter whose timer stays above 1 ms, and logs it.
TEST_F(AdapterLatencyTest, OnlyATimerAbove1msIsReportedAndOnlyOnce) {
    AddDevice(L"A", L"COM7", 16);
    AddDevice(L"B", L"COM8", 1);
    AddDevice(L"C", L"COM9", -1);
    ComPort com;  // never opened: its timers are read all the same
    test::FakeSystemPort::Device device;
    // The fake port passes the question about the timer on to the real ComPort, so the values from
    // the test key reach the SerialPort under test. com is captured by reference and is declared
    // before port, so it outlives it.
    device.latency = [&com](const std::string& timer) { return com.LowerLatency(timer); };
    test::ScriptedOperator op;
    SerialPort port(op, env_, std::make_unique<test::FakeSystemPort>(device));
    std::vector<std::string> warnings;
    port.onLatencyWarning = [&warnings](const std::string& w) { warnings.push_back(w); };
    // The rows run in order on one port object and the warning count adds up: COM7 with 16 ms
    // brings it to 1, and the second COM7, COM8 with 1 ms, COM9 without a timer and COM1 without a
    // device leave it there.
    struct Case {
        const char* port;
        std::size_t warnings;  // so far
        std::string notice;
    } cases[] = {{"COM7", 1, LatencyLogLine(16)},
                 {"COM7", 1, ""},
                 {"COM8", 1, ""},
                 {"COM9", 1, ""},
                 {"COM1", 1, ""}};
    for (const Case& c : cases) {
        ASSERT_TRUE(port.OpenPort(c.port, 1, 'N')) << c.port;
        EXPECT_EQ(warnings.size(), c.warnings) << c.port;
        EXPECT_EQ(port.TakeNotice(), c.notice) << c.port;
    }
    // Still 16 after all the opens: despite its name, the call reports the timer and leaves the
    // stored value as it was.
    EXPECT_EQ(com.LowerLatency(LatencyTimerPath(env_, "COM7", "")), 16);
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with position 0 can match only at the very front, so this checks how the warning
    // begins and leaves the rest of its wording free.
    EXPECT_EQ(warnings[0].rfind(
                  "port COM7 (\\\\.\\COM7): the adapter holds received bytes up to 16 ms", 0),
              0u)
        << warnings[0];
}

TEST(AdapterLatencyTexts, SayTheCostAndWhereToChangeIt) {
    const std::string warning = LatencyWarning("port COM7 (\\\\.\\COM7)", 16);
    EXPECT_NE(warning.find("up to 16 ms"), std::string::npos);
    EXPECT_NE(warning.find("Device Manager"), std::string::npos);
    EXPECT_NE(warning.find("\"Latency Timer (msec)\" to 1"), std::string::npos);
}

}  // namespace
}  // namespace isp::serial
