// The COM port component without a device: the device path of a name, what a
// failed open says, and the operations of a closed port.  A port with a
// device behind it is exercised end to end (isp-cli.exe against isp-sim).
#include "serial/serial_port.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "scripted_operator.h"

namespace isp::serial {
namespace {

TEST(Win32Port, NamesOpenThroughTheDeviceNamespace) {
    const PortEnvironment env = PortEnvironment::FromProcess();
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "\\\\.\\COM1"},
        {"COM12", "\\\\.\\COM12"},
        {"COM256", "\\\\.\\COM256"},
        {"VSP5", "\\\\.\\VSP5"},
        {"", ""},
        {"..", ""},
        {"a\\b", ""},
        {"C:x", ""},
        {"x/y", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DevicePathOf(c.name, env), c.path) << c.name;
}

TEST(Win32Port, OpenFailuresSayWhatIsWrong) {
    // The last row stands for errors without a text of their own: they get the general "cannot be
    // opened: " wording.
    struct Case {
        int error;
        const char* says;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, "does not exist: check the port number"},
        {ERROR_PATH_NOT_FOUND, "does not exist"},
        {ERROR_ACCESS_DENIED, "is in use by another program: close it and try again"},
        {ERROR_SHARING_VIOLATION, "is in use by another program"},
        {ERROR_GEN_FAILURE, "cannot be opened: "},
    };
    for (const Case& c : cases) {
        const std::string text = OpenFaultText(OpenFaultOf(c.error, ""), "\\\\.\\COM7", "COM7");
        EXPECT_NE(text.find(c.says), std::string::npos) << c.error << ": " << text;
        // Whatever the error, the text begins with the port's name and its device path.
        EXPECT_EQ(text.rfind("port COM7 (\\\\.\\COM7)", 0), 0u) << text;
    }
}

TEST(Win32Port, AMissingPortFailsWithItsReasonAndAClosedPortDoesNothing) {
    test::ScriptedOperator op;
    SerialPort port(op, PortEnvironment::FromProcess());
    // The test needs a port number that does not exist on the machine; a real COM239 would make it
    // fail.
    port.SetChosenPort("COM239");
    EXPECT_FALSE(port.Open(1, 'N'));
    EXPECT_NE(port.OpenFailureReason().find("port COM239 (\\\\.\\COM239) does not exist"),
              std::string::npos)
        << port.OpenFailureReason();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.WaitHandle(), SerialPort::kInvalidHandle);
    EXPECT_EQ(port.BaudRate(), 0u);

    uint8_t byte = 0;
    EXPECT_FALSE(port.ReadByte(byte));
    port.Write("abc");
    port.Queue("abc");
    // Neither call leaves bytes waiting: a closed port drops what it is given, so nothing old goes
    // out after a later open.
    EXPECT_EQ(port.OutCount, 0);
    EXPECT_FALSE(port.Cts());
    port.SetDtr();
    port.Close();
    // The second call is deliberate: closing a closed port must be harmless.
    port.Close();
    // Lost is for a port that went away while in use; a failed open and a plain close do not set
    // it.
    EXPECT_FALSE(port.Lost());

    port.SetChosenPort("");
    // An empty choice has its own reason, so the user is not told that a nameless port does not
    // exist.
    EXPECT_FALSE(port.Open(1, 'N'));
    EXPECT_NE(port.OpenFailureReason().find("no port chosen"), std::string::npos);
}

TEST(Win32Port, ClearOfAClosedPortTakesItsTime) {
    test::ScriptedOperator op;
    SerialPort port(op, PortEnvironment::FromProcess());
    // Time is read from the scripted operator, not from the system clock. Draining a closed port
    // must still let the full 100 pass there, so callers that count on the pause keep it.
    const uint32_t start = op.now;
    port.Drain(100);
    EXPECT_GE(op.now - start, 100u);
}

}  // namespace
}  // namespace isp::serial
