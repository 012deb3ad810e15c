// What the port component makes of what the system's port finds, for the
// answers a pseudo-terminal never gives (the COM port's among them): a fake
// system port stands in for the device.
#include <gtest/gtest.h>

#include <memory>

#include "fake_system_port.h"
#include "scripted_operator.h"
#include "serial/serial_port.h"

namespace isp::serial {
namespace {

using test::FakeSystemPort;

struct CountingOperator : test::ScriptedOperator {
    int framesSent = 0;
    void LineSent() override { ++framesSent; }
};

class SerialPortFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Neither directory exists. The first still shows in the messages, joined with the port
        // name as /nonexistent/ports/COM7.
        env.portDir = "/nonexistent/ports";
        env.sysTtyDir = "/nonexistent/tty";
        port = std::make_unique<SerialPort>(op, env, std::make_unique<FakeSystemPort>(device));
    }
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        for (const auto& line : op.log) lines.push_back(line.text);
        return lines;
    }

    // Declared before the port, and so destroyed after it: the port's fake works on this device,
    // and the tests change it while the port is in use.
    FakeSystemPort::Device device;
    PortEnvironment env;
    CountingOperator op;
    std::unique_ptr<SerialPort> port;
};

TEST_F(SerialPortFlowTest, EachFaultOfTheSystemPortHasItsReason) {
    using Kind = OpenFault::Kind;
    const std::string label = "port COM7 (/nonexistent/ports/COM7)";
    const std::string lostLine = "The " + label + " was lost: check the adapter and the cable";
    struct Case {
        Kind kind;
        const char* detail;
        std::string reason;
        bool lost;
    };
    const Case cases[] = {
        {Kind::kNotSerial, "", label + " is not a serial port: check the port name", false},
        {Kind::kOther, "no event for its reads",
         label + " cannot be opened: no event for its reads", false},
        {Kind::kInUse, "", label + " is in use by another program: close it and try again", false},
        // The port opened and failed at once: gone, as a port lost in a run.
        {Kind::kUnreadable, "The device does not recognize the command.",
         label + " cannot be read: The device does not recognize the command.", true},
    };
    // One port object goes through all the cases, so each failed open must replace the reason left
    // by the one before. The log is cleared so that it holds only the lines of the current case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        op.log.clear();
        device.answer.kind = c.kind;
        device.answer.detail = c.detail;
        EXPECT_FALSE(port->OpenPort("COM7", 1, 'N'));
        EXPECT_FALSE(port->IsOpen());
        EXPECT_EQ(port->OpenFailureReason(), c.reason);
        EXPECT_EQ(port->Lost(), c.lost);
        EXPECT_EQ(Log(), c.lost ? std::vector<std::string>{lostLine} : std::vector<std::string>{});
    }
}

TEST_F(SerialPortFlowTest, AByteReadAsTheDeviceGoesIsStillTaken) {
    ASSERT_TRUE(port->OpenPort("COM7", 1, 'N'));
    device.input = "a";
    device.gone = true;
    uint8_t byte = 0;
    // One call does both: it hands over the last byte with a true result and notices the loss, so
    // the port is already closed when the caller looks at the byte.
    EXPECT_TRUE(port->ReadByte(byte));
    EXPECT_EQ(byte, 'a');
    EXPECT_TRUE(port->Lost());
    EXPECT_FALSE(port->IsOpen());
    EXPECT_EQ(port->WaitHandle(), -1);
}

TEST_F(SerialPortFlowTest, WholeWritesTellTheOperatorWhereTheSystemPortSaysSo) {
    for (bool reports : {true, false}) {
        SCOPED_TRACE(reports);
        // The flag matters for Write alone. When set, Write and Flush each tell the operator,
        // which makes 2; when not, only Flush does, which makes 1.
        device.reportsWholeWrites = reports;
        op.framesSent = 0;
        ASSERT_TRUE(port->OpenPort("COM7", 1, 'N'));
        port->Write("frame");
        EXPECT_EQ(op.framesSent, reports ? 1 : 0);
        port->Queue("queued");
        port->Flush();  // a flushed frame is told on every system
        EXPECT_EQ(op.framesSent, reports ? 2 : 1);
    }
    // Both rounds write to the same device, so the text appears twice. The flag changes what the
    // operator hears, not what is sent.
    EXPECT_EQ(device.written, "framequeuedframequeued");
}

TEST_F(SerialPortFlowTest, OnlyATimedClearOfAnOpenPortDropsWhatTheDriverHolds) {
    // Each of the first two calls lacks one condition: here there is time but no open port, then
    // an open port but no time. Only the third has both, so the count goes to 1 there.
    port->Drain(5);
    EXPECT_EQ(device.drops, 0);
    ASSERT_TRUE(port->OpenPort("COM7", 1, 'N'));
    port->Drain(0);
    EXPECT_EQ(device.drops, 0);
    port->Drain(5);
    EXPECT_EQ(device.drops, 1);
}

}  // namespace
}  // namespace isp::serial
