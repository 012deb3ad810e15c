// The real isp-sim program, started for one test on a link inside a private
// port folder, and stopped with SIGTERM so that it writes its memory dump.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace isp::test {

class SimProcess {
  public:
    // The link is <folder>/<kPortName>; arguments that start with "@/" name
    // files inside the folder.  A non-empty preload becomes the device's
    // memory (--memory).
    static constexpr const char* kPortName = "ttySIM0";

    explicit SimProcess(std::vector<std::string> args, const Bytes& preload = Bytes());
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // True once isp-sim printed its "ready" line.
    bool Ready() const { return ready_; }
    // SIGTERM and wait; true when it ended with exit code 0.
    bool Stop();
    // Sends a signal (SIGUSR1: power cycle, SIGUSR2: service function).
    void Signal(int signal) const;

    const std::string& Folder() const { return folder_; }
    std::string Link() const { return Path(kPortName); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    Bytes ReadFile(const std::string& name) const;
    bool WriteFile(const std::string& name, const Bytes& data) const;

  private:
    std::string folder_;
    pid_t pid_ = -1;
    bool ready_ = false;
    std::FILE* stdout_ = nullptr;
};

}  // namespace isp::test
