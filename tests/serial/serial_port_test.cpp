// The port operations over pseudo-terminal pairs: the tool opens the far end
// through a port directory, the test plays the device on the master.
#include "serial/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/clock.h"
#include "posix/line_settings.h"
#include "posix/serial_port.h"
#include "pty_pair.h"
#include "scripted_operator.h"

namespace isp::serial {
namespace {

using test::PollOperator;
using test::PortDir;
using test::PtyPair;

// Runs the real port code against two pseudo-terminals, linked as COM1 and COM2 in a temporary
// directory. Tests act as the device on the master side and look at the port's state and at the
// bytes that came through.
class SerialPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.Link("COM1", device.farEnd());
        dir.Link("COM2", other.farEnd());
        env.portDir = dir.path();
        env.lockDir.clear();
        port = std::make_unique<SerialPort>(op, env);
        port->ListPorts();
    }
    bool Open(const std::string& name, uint16_t divisor = 1, char parity = 'N') {
        port->SetChosenPort(name);
        return port->Open(divisor, parity);
    }
    // Stops at the first false from ReadByte, which does not wait for more. Bytes must therefore
    // have reached the far end before the call, which PtyPair::Send makes sure of.
    std::string ReadAll() {
        std::string got;
        uint8_t b;
        while (port->ReadByte(b)) got += static_cast<char>(b);
        return got;
    }

    PtyPair device, other;
    PortDir dir;
    PortEnvironment env;
    PollOperator op;
    // Last member, so it is destroyed first, while the operator it refers to and the terminals it
    // has open still exist.
    std::unique_ptr<SerialPort> port;
};

TEST_F(SerialPortTest, EverySpeedOfTheTableReachesTheLine) {
    // A pseudo-terminal always shows 8 bits without parity, so parity 'E' is
    // checked on the composed settings in line_settings_test.
    struct Case {
        uint16_t divisor;
        uint32_t baud;
    };
    // The speed is 115200 divided by the divisor: 18 gives 6400, for example, and 96 gives 1200.
    const Case cases[] = {{1, 115200}, {2, 57600}, {3, 38400}, {4, 28800}, {6, 19200},
                          {12, 9600},  {18, 6400}, {24, 4800}, {48, 2400}, {96, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        // The port is still open from the previous round, so each step is also a change of speed
        // on a port in use.
        ASSERT_TRUE(Open("COM1", c.divisor, 'N'));
        EXPECT_EQ(port->BaudRate(), c.baud);
        // Both ends of a pseudo-terminal share one set of line settings, so the master shows what
        // the tool set on the slave.
        auto s = ReadLineSettings(device.master());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->outputBaud, c.baud);
        EXPECT_EQ(s->inputBaud, c.baud);
        EXPECT_EQ(s->parity, 'N');
        EXPECT_EQ(s->dataBits, 8);
        EXPECT_EQ(s->stopBits, 1);
        EXPECT_FALSE(s->hardwareFlow);
        EXPECT_FALSE(s->softwareFlow);
        EXPECT_TRUE(s->raw);
        EXPECT_TRUE(s->receiverOn);
        EXPECT_TRUE(s->ignoresModem);
    }
}

// A system without the arbitrary-speed interface (qemu-user answers ENOSYS):
// the standard speeds reach the line through their codes; 28800 and 6400
// cannot be set, which the log says, and the port is closed and marked lost
// so that the run ends where it stands instead of talking at a wrong speed.
int NoArbitrarySpeeds(int fd, unsigned long request, void* arg) {
    // Lets only the older pair of requests through to the kernel. These carry a speed as a code,
    // so a speed without a code has no way to the line.
    if (request == TCGETS || request == TCSETS) return ::ioctl(fd, request, arg);
    errno = ENOSYS;  // TCGETS2 and TCSETS2
    return -1;
}

TEST(SerialPortSpeeds, WithoutArbitrarySpeedsTheStandardOnesWorkAndTheOthersAreRefused) {
    struct LoggingOperator : PollOperator {
        std::vector<std::string> lines;
        void AddLine(const std::string& text) override { lines.push_back(text); }
    };
    PtyPair device;
    PortDir dir;
    dir.Link("COM1", device.farEnd());
    PortEnvironment env;
    env.portDir = dir.path();
    env.lockDir.clear();
    LoggingOperator op;
    TtyCalls calls;
    calls.lineIoctl = NoArbitrarySpeeds;
    SerialPort port(op, env, std::make_unique<TtyPort>(calls));
    port.ListPorts();
    port.SetChosenPort("COM1");
    struct Case {
        uint16_t divisor;
        uint32_t baud;
        bool opens;
    };
    const Case cases[] = {{1, 115200, true}, {4, 28800, false}, {6, 19200, true},
                          {18, 6400, false}, {24, 4800, true},  {96, 1200, true}};
    // Refused and accepted speeds are mixed on purpose of coverage: 19200 follows the refused
    // 28800, so an open after a failure has to work again and take back the lost mark.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        op.lines.clear();
        EXPECT_EQ(port.Open(c.divisor, 'N'), c.opens);
        EXPECT_EQ(port.Lost(), !c.opens);
        if (c.opens) {
            EXPECT_GE(port.WaitHandle(), 0);
            auto s = ReadLineSettings(device.master());
            ASSERT_TRUE(s);
            EXPECT_EQ(s->outputBaud, c.baud);
            EXPECT_TRUE(s->raw);
            EXPECT_TRUE(op.lines.empty());
            continue;
        }
        EXPECT_EQ(port.WaitHandle(), -1);
        const std::string line = "The port COM1 (" + dir.path() + "/COM1) cannot be set to " +
                                 std::to_string(c.baud) +
                                 " baud: this system offers only the standard speeds";
        // Exactly one line is logged, and the failure reason is the same text word for word.
        EXPECT_EQ(op.lines, std::vector<std::string>{line});
        EXPECT_EQ(port.OpenFailureReason(), line);
    }
}

TEST_F(SerialPortTest, UnknownParityStillOpensButDivisorZeroDoesNot) {
    // This first open matters for the last check: divisor 0 must not only fail but also leave the
    // port that was open before closed.
    ASSERT_TRUE(Open("COM1", 1, 'N'));
    EXPECT_TRUE(Open("COM1", 2, 'X'));  // settings refused, port open all the same
    EXPECT_GE(port->WaitHandle(), 0);
    EXPECT_FALSE(Open("COM1", 0, 'N'));
    EXPECT_EQ(port->WaitHandle(), -1);
}

TEST_F(SerialPortTest, ReadsOneWaitingByteAtATimeInOrder) {
    ASSERT_TRUE(Open("COM1"));
    uint8_t b = 0;
    EXPECT_FALSE(port->ReadByte(b));
    // The length is given because the text begins with a zero byte, which would otherwise end it
    // at once. The zero must also arrive as data: only the result of ReadByte, not the byte's
    // value, tells that nothing is waiting.
    ASSERT_TRUE(device.Send(std::string("\x00\xff\x10?", 4)));
    EXPECT_EQ(ReadAll(), std::string("\x00\xff\x10?", 4));
    EXPECT_FALSE(port->ReadByte(b));
}

TEST_F(SerialPortTest, TransmitBufferWritesWhenFullAndOnFlush) {
    ASSERT_TRUE(Open("COM1"));
    std::string sent;
    // Fills the buffer to exactly 1024 bytes. The cast keeps the low 8 bits of i * 7, and as 7 is
    // odd, each of the 256 byte values turns up four times.
    for (int i = 0; i < 1024; ++i) {
        std::string piece(1, static_cast<char>(i * 7));
        port->Queue(piece);
        sent += piece;
    }
    // A buffer that is just full is not written yet. The next byte finds no room, so the 1024 go
    // out first and that byte stays behind as the only one queued.
    EXPECT_EQ(port->OutCount, 1024);
    EXPECT_EQ(device.Drain(), "");
    port->Queue(std::string(1, 'x'));
    EXPECT_EQ(device.Receive(sent.size(), 2000), sent);
    EXPECT_EQ(device.Drain(), "");
    EXPECT_EQ(port->OutCount, 1);
    EXPECT_EQ(op.framesSent, 0u);  // a full buffer is only part of a frame
    // With the waiting x this makes 476 bytes, well below the limit, so nothing may go out before
    // Flush.
    std::string rest(475, 'r');
    port->Queue(rest);
    EXPECT_EQ(device.Drain(), "");
    port->Flush();
    EXPECT_EQ(device.Receive(1 + rest.size(), 2000), "x" + rest);
    EXPECT_EQ(device.Drain(), "");
    EXPECT_EQ(port->OutCount, 0);
    EXPECT_EQ(op.framesSent, 1u);  // the frame is out: the operator is told
    // With nothing queued, neither call may write or count as another frame.
    port->Flush();
    port->Queue("");
    EXPECT_EQ(device.Drain(), "");
    EXPECT_EQ(op.framesSent, 1u);
    port->Write("frame");
    EXPECT_EQ(device.Receive(5, 2000), "frame");
    EXPECT_EQ(device.Drain(), "");
    EXPECT_EQ(op.framesSent, 2u);
}

TEST_F(SerialPortTest, LargeWriteReachesTheDeviceWhenTakenInPieces) {
    ASSERT_TRUE(Open("COM1"));
    std::string data;
    // The pattern repeats every 251 bytes, which does not line up with blocks of a power of two,
    // so a lost or swapped block changes the data.
    for (int i = 0; i < 200000; ++i) data += static_cast<char>(i % 251);
    std::string got;
    // The device has to read while Write runs: a pseudo-terminal holds far less than 200000 bytes,
    // so the write could not finish without a reader. The result is looked at only after the join.
    std::thread reader([&] { got = device.Receive(data.size(), 2000); });
    port->Write(data);
    reader.join();
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
}

TEST_F(SerialPortTest, ClearWaitsRealTimeDiscardsInputAndSleeps) {
    ASSERT_TRUE(Open("COM1"));
    ASSERT_TRUE(device.Send("before"));
    op.pumpArg = &device;
    // Static because the hook is a plain function pointer, so its lambda cannot capture a local
    // variable.
    static int pumps;
    pumps = 0;
    op.onPump = [](void* d) {
        // Sends on the third pump, in the middle of the wait, so the bytes arrive after the first
        // ones could have been discarded. Both texts must be gone at the end.
        if (++pumps == 3 && !static_cast<PtyPair*>(d)->Send("during")) ADD_FAILURE();
    };
    const uint32_t start = platform::TickCount();
    const double cpuStart = test::CpuMs();
    port->Drain(100);
    const uint32_t wall = platform::TickCount() - start;
    const double cpu = test::CpuMs() - cpuStart;
    op.onPump = nullptr;
    EXPECT_GE(wall, 100u);
    // Compares processor time with elapsed time: for a wait of 100 ms, less than 50 ms may be
    // spent computing. A loop that kept asking without sleeping would use nearly all of it.
    EXPECT_LT(cpu, wall * 0.5) << "Drain must sleep while it waits";
    EXPECT_EQ(ReadAll(), "");
}

TEST_F(SerialPortTest, ClearOfZeroDiscardsAtMostOneByte) {
    ASSERT_TRUE(Open("COM1"));
    ASSERT_TRUE(device.Send("abc"));
    port->Drain(0);
    // Only the a is taken. Callers that need an empty line must give a time above zero.
    EXPECT_EQ(ReadAll(), "bc");
}

TEST_F(SerialPortTest, InitWithoutChosenPortKeepsTheOpenPort) {
    ASSERT_TRUE(Open("COM1"));
    port->SetChosenPort("");
    // Fails before the open port is touched, unlike a failed open of a named port, which closes
    // the earlier one.
    EXPECT_FALSE(port->Open(1, 'N'));
    EXPECT_GE(port->WaitHandle(), 0);
    port->Write("still");
    EXPECT_EQ(device.Receive(5, 2000), "still");
    EXPECT_EQ(device.Drain(), "");
}

// Ways another program may hold a port; each must keep the tool off it.
TEST_F(SerialPortTest, PortHeldElsewhereDoesNotOpenAndEarlierPortIsClosed) {
    struct Holder {
        const char* how;
        bool flock;
        bool exclusive;
    };
    // Each holder uses one way alone, so a check for only one of them would let the other case
    // through.
    const Holder holders[] = {{"flock", true, false}, {"exclusive mode", false, true}};
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.how);
        int held = ::open(other.farEnd().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(held, 0);
        if (h.flock) {
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        }
        if (h.exclusive) {
            ASSERT_EQ(::ioctl(held, TIOCEXCL), 0);
        }
        // Opened first so that the handle of -1 below shows two things: COM2 was refused, and COM1
        // was given up all the same.
        ASSERT_TRUE(Open("COM1"));
        EXPECT_FALSE(Open("COM2"));
        EXPECT_EQ(port->WaitHandle(), -1);
        ::ioctl(held, TIOCNXCL);
        ::close(held);
        // Released by its holder, the port opens.
        EXPECT_TRUE(Open("COM2"));
        port->Close();
    }
}

TEST_F(SerialPortTest, PortLockedByAnotherProcessDoesNotOpenUntilItEnds) {
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child takes the lock, reports 1 or 0 through the first pipe, then blocks on the second.
    // It leaves with _exit, so it runs none of the parent's test cleanup.
    if (child == 0) {
        ::close(done[1]);  // so the parent's close ends the wait below
        ::alarm(10);       // and never outlive a failed test
        int fd = ::open(other.farEnd().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        char c = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);  // hold the port until told to end
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has reported, so the attempt below cannot come before the lock is
    // held.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    EXPECT_FALSE(Open("COM2"));
    ::close(done[1]);  // the holder ends; the kernel drops its lock
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(Open("COM2"));
    // The write end of the second pipe is left out because it was closed above to end the child.
    for (int fd : {ready[0], ready[1], done[0]}) ::close(fd);
}

TEST_F(SerialPortTest, OpenPortKeepsOthersOffAndLetsThemOnAfterClose) {
    // Every way the tool gives a port back releases its locks: a descriptor
    // forgotten without closing would keep the port busy until the tool ends.
    struct Release {
        const char* how;
        void (*run)(std::unique_ptr<SerialPort>&, Operator&, const PortEnvironment&);
    };
    // In the destruction case the new port is built before the old one is destroyed by the
    // assignment. It opens nothing by itself, so the locks are free afterwards.
    const Release releases[] = {
        {"Close",
         [](std::unique_ptr<SerialPort>& p, Operator&, const PortEnvironment&) { p->Close(); }},
        {"ListPorts",
         [](std::unique_ptr<SerialPort>& p, Operator&, const PortEnvironment&) { p->ListPorts(); }},
        {"destruction", [](std::unique_ptr<SerialPort>& p, Operator& o,
                           const PortEnvironment& e) { p = std::make_unique<SerialPort>(o, e); }},
    };
    for (const Release& r : releases) {
        SCOPED_TRACE(r.how);
        port->ListPorts();
        ASSERT_TRUE(Open("COM1"));
        // The lock held from the first open must not keep the tool off its own port.
        ASSERT_TRUE(Open("COM1"));  // a speed change reopens the same port
        int fd = ::open(device.farEnd().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // A flock belongs to the open file, not to the process, so this separate open conflicts
        // with the tool's lock although both are in one process.
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        int exclusive = 0;
        ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        EXPECT_TRUE(exclusive);
        r.run(port, op, env);
        EXPECT_EQ(port->WaitHandle(), -1);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        // Exclusive mode belongs to the terminal and the pair keeps the far end open, so closing
        // the tool's descriptor would not end it: it has to be switched off before the close.
        ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        EXPECT_FALSE(exclusive);
        ::close(fd);
    }
}

TEST_F(SerialPortTest, ClosedPortDoesNothing) {
    port->Close();
    port->Close();
    ASSERT_TRUE(Open("COM1"));
    port->Close();
    port->Close();
    uint8_t b;
    // A byte is really waiting, so the false below comes from the closed port and not from an
    // empty line.
    ASSERT_TRUE(device.Send("x"));
    EXPECT_FALSE(port->ReadByte(b));
    port->Queue("dropped");
    // Nothing is kept either, so text queued while closed cannot slip out after a later open.
    EXPECT_EQ(port->OutCount, 0);
    port->Write("lost");
    port->Flush();
    port->SetDtr();
    port->ClearRts();
    EXPECT_FALSE(port->Cts());
    EXPECT_EQ(port->WaitHandle(), -1);
    EXPECT_EQ(port->BaudRate(), 0u);
    EXPECT_EQ(device.Drain(5), "");
}

TEST_F(SerialPortTest, LineOperationsOnAPseudoTerminalAreHarmless) {
    ASSERT_TRUE(Open("COM1"));
    // A pseudo-terminal has no modem lines. Requests that fail for this reason must not be taken
    // for a lost device, so the port has to stay open.
    port->SetDtr();
    port->ClearDtr();
    port->SetRts();
    port->ClearRts();
    EXPECT_FALSE(port->Cts());
    EXPECT_GE(port->WaitHandle(), 0);
}

TEST_F(SerialPortTest, DeviceThatGoesAwayClosesThePort) {
    ASSERT_TRUE(Open("COM1"));
    port->Queue("pending");
    device.CloseMaster();
    uint8_t b;
    // The read is what discovers the loss and closes the port. The text queued before is not sent
    // by the Flush that follows.
    EXPECT_FALSE(port->ReadByte(b));
    EXPECT_EQ(port->WaitHandle(), -1);
    port->Flush();
    port->Write("gone");
    const double cpuStart = test::CpuMs();
    port->Drain(30);
    // A descriptor whose other end has gone counts as ready at once, so waiting on it would spin.
    // The 30 ms drain must sleep instead, using less than 20 ms of processor time.
    EXPECT_LT(test::CpuMs() - cpuStart, 20.0);
    // The device stays away.  A closed pseudo-terminal's number is free for
    // the next one opened (tests run in parallel), so its name is taken away
    // as an unplugged adapter's node is.
    dir.Remove("COM1");
    EXPECT_FALSE(port->Open(1, 'N'));
}

// A port that goes away is reported once in the log, naming the port, and
// stays "lost" until a port is opened or closed on purpose.
TEST(SerialPortLost, ALostPortIsLoggedOnceAndMarkedLost) {
    struct LoggingOperator : PollOperator {
        std::vector<std::string> lines;
        void AddLine(const std::string& text) override { lines.push_back(text); }
    };
    PtyPair device, other;
    PortDir dir;
    dir.Link("COM1", device.farEnd());
    dir.Link("COM2", other.farEnd());
    PortEnvironment env;
    env.portDir = dir.path();
    env.lockDir.clear();
    LoggingOperator op;
    SerialPort port(op, env);
    port.ListPorts();
    port.SetChosenPort("COM1");
    ASSERT_TRUE(port.Open(1, 'N'));
    EXPECT_FALSE(port.Lost());
    device.CloseMaster();
    uint8_t b;
    EXPECT_FALSE(port.ReadByte(b));
    // Repeated on purpose, and followed by a write: only the first call finds the loss, and the
    // later ones must not log it again.
    EXPECT_FALSE(port.ReadByte(b));
    port.Write("gone");
    EXPECT_TRUE(port.Lost());
    ASSERT_EQ(op.lines.size(), 1u);
    EXPECT_EQ(op.lines[0],
              "The port COM1 (" + dir.path() + "/COM1) was lost: check the adapter and the cable");
    // The mark belongs to the state of the port object, not to COM1, so opening a different port
    // clears it.
    port.SetChosenPort("COM2");
    ASSERT_TRUE(port.Open(1, 'N'));
    EXPECT_FALSE(port.Lost());
    port.Close();
    EXPECT_FALSE(port.Lost());
    EXPECT_EQ(op.lines.size(), 1u);
}

TEST_F(SerialPortTest, WriteToADeviceThatWentAwayClosesThePort) {
    ASSERT_TRUE(Open("COM1"));
    device.CloseMaster();
    // Here the loss is found by writing, with no read before it. The second write then meets a
    // port that is already closed.
    port->Write("gone");
    port->Write("again");
    EXPECT_EQ(port->WaitHandle(), -1);
}

TEST_F(SerialPortTest, CheckAvailTriesEveryPortAndLeavesNoneOpen) {
    PortDir ports;
    ports.Link("COM1", device.farEnd());
    ports.Link("COM2", other.farEnd());
    ports.Link("COM3", "/nonexistent/ttyX");
    ports.File("COM4");  // not a terminal
    // Changes the fixture's environment for a separate port object, built afterwards so that it
    // lists the four entries made here.
    env.portDir = ports.path();
    SerialPort p(op, env);
    p.ListPorts();
    ASSERT_EQ(p.PortCount, 4);
    int held = ::open(other.farEnd().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Entries are indexed by port number and entry 0 stays false, so four ports give five values.
    // COM2 is locked, COM3 leads nowhere and COM4 is a plain file, so only COM1 opens. With true,
    // those three are reported as well.
    EXPECT_EQ(p.CheckAvail(false), (std::vector<bool>{false, true, false, false, false}));
    EXPECT_EQ(p.WaitHandle(), -1);
    EXPECT_EQ(p.CheckAvail(true), (std::vector<bool>{false, true, true, true, true}));
    EXPECT_EQ(p.WaitHandle(), -1);
    ::close(held);
}

TEST(SerialPortClock, ClearOnClosedPortRunsItsTimeAcrossTheTickWrap) {
    struct Case {
        uint32_t startTick;
        uint16_t ms;
        uint32_t minimum;
    };
    // A plain drain (0 ms) takes what is there and does not wait for more.
    const Case cases[] = {{1000, 100, 100}, {65530, 100, 100}, {0xFFFFFFF0u, 50, 50}, {7, 0, 0}};
    // The starts lie close to 16-bit and 32-bit limits. From 0xFFFFFFF0, 16 ticks before the wrap,
    // 50 ms end at tick 34, and the unsigned difference is still 50. Comparing the ticks directly
    // would end the wait at the wrong time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startTick);
        test::ScriptedOperator op;
        op.now = c.startTick;
        PortEnvironment env;
        env.portDir = "/nonexistent";
        SerialPort port(op, env);
        port.Drain(c.ms);
        EXPECT_EQ(op.now - c.startTick, c.minimum);
    }
}

}  // namespace
}  // namespace isp::serial
