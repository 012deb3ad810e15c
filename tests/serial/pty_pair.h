// Pseudo-terminal pairs and port directories for the port tests: the tool
// opens the far end (through a named link, as ISP_PORT_DIR arranges), the
// test plays the device on the master.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/operator.h"

namespace isp::test {

class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master() const { return master_; }
    const std::string& farEnd() const { return slavePath_; }
    // Sends bytes as the device and returns once the far end can read them
    // all; false when they did not get there within a few seconds.
    [[nodiscard]] bool Send(const std::string& bytes);
    // Everything the tool wrote that arrives within waitMs of the last byte.
    std::string Drain(int waitMs = 20);
    // Reads until count bytes came or none came for idleMs.
    std::string Receive(std::size_t count, int idleMs);
    // Closes the master, as a device that goes away.
    void CloseMaster();

  private:
    int master_ = -1;
    int keepSlave_ = -1;  // keeps the far end alive between the tool's opens
    std::string slavePath_;
};

// A temporary directory of named links, removed with everything in it.
class PortDir {
  public:
    PortDir();
    ~PortDir();
    PortDir(const PortDir&) = delete;
    PortDir& operator=(const PortDir&) = delete;

    const std::string& path() const { return path_; }
    void Link(const std::string& name, const std::string& target);
    void File(const std::string& name);
    // Takes the entry away, as an unplugged adapter's node goes.
    void Remove(const std::string& name);

  private:
    std::string path_;
    std::vector<std::string> entries_;
};

// Operator on real time that sleeps in poll() while it "processes messages",
// like the window does; onPump runs on every call.
class PollOperator : public Operator {
  public:
    uint64_t pumpCalls = 0;
    uint64_t framesSent = 0;  // LineSent calls
    void (*onPump)(void*) = nullptr;
    void* pumpArg = nullptr;

    void ClearLog() override {}
    void AddLine(const std::string&) override {}
    void SetStatus(const std::string&, int) override {}
    void ShowProgress(int32_t, int32_t, int32_t) override {}
    bool AskOperator(const std::string&, bool) override { return false; }
    ChoiceAnswer Choose(const ChoiceRequest&) override { return {}; }
    void ProcessMessages(int wakeFd) override;
    void LineSent() override { ++framesSent; }
    uint32_t TickCount() override;
    void Sleep(uint32_t ms) override;
    uint32_t Random(uint32_t) override { return 0; }
};

// CPU time this process has used, in milliseconds.
double CpuMs();

}  // namespace isp::test
