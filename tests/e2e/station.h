// One production station for the end-to-end tests: the real isp-sim playing
// a device on a port named COM7 inside a private port folder, and the real
// isp program, built into a delivery carrying the programs under test, run
// unattended against it as a production script runs it.
#pragma once

#include <string>
#include <vector>

#include "platform/bytes.h"
#include "sim_process.h"

namespace isp::e2e {

struct IspOutcome {
    bool exited = false;  // ended by itself within the time limit
    int code = -1;        // its exit code
    std::string output;   // standard output and standard error
    double seconds = 0;
    bool killed = false;  // still running at the time limit: killed
    int signal = 0;       // the signal that ended it by itself (a crash), else 0

    bool Has(const std::string& text) const { return output.find(text) != std::string::npos; }
    int Count(const std::string& text) const;
};

// An isp run started without waiting for its end, so that a test can watch
// its log, act on the station meanwhile, or run several stations at once.
class IspProcess {
  public:
    IspProcess() = default;
    IspProcess(IspProcess&& other) noexcept;
    IspProcess& operator=(IspProcess&& other) noexcept;
    IspProcess(const IspProcess&) = delete;
    IspProcess& operator=(const IspProcess&) = delete;
    ~IspProcess();  // kills a run still going

    // Takes what it has written (waiting up to waitMs for something) and
    // notes its end; true while it runs or its output is still coming.
    bool Poll(int waitMs);
    // Polls until text appears in its output; false when it ended first or
    // limitSeconds after its start passed.
    bool AwaitOutput(const std::string& text, int limitSeconds);
    // Polls until it has ended; kills it once limitSeconds have passed since
    // its start.  Returns the outcome.
    IspOutcome Finish(int limitSeconds);
    // Kills it at once when still running (SIGKILL), then finishes.
    IspOutcome Kill();
    const IspOutcome& Outcome() const { return out_; }
    // Seconds since it was started.
    double Elapsed() const;
    int Pid() const { return pid_; }

  private:
    friend class Station;
    void Close(int status, bool ended);

    int pid_ = -1;
    int fd_ = -1;
    double start_ = 0;
    bool ended_ = false;
    int status_ = 0;
    IspOutcome out_;
};

class Station {
  public:
    // simArgs: isp-sim's options after --link (device, kind, ...); preload:
    // the device's memory at start (empty: all 0xFF).
    Station(std::vector<std::string> simArgs, const Bytes& preload = Bytes());

    bool Ready() const { return sim.Ready(); }

    // Writes a delivery: program (default: the isp program of this build)
    // with the programs appended as its package.  Returns its path.
    std::string Delivery(const std::vector<Bytes>& programs,
                         const std::string& program = std::string());

    // Runs a delivery headless with the given arguments (default "7 FULLAUTO")
    // and ISP_PORT_DIR set to the station's folder; kills it after
    // limitSeconds.
    // closedOutput: standard output is a pipe nobody reads (as after
    // "| head -n 1"); only standard error is collected then.
    IspOutcome Run(const std::string& delivery,
                   const std::vector<std::string>& args = {"7", "FULLAUTO"}, int limitSeconds = 240,
                   bool closedOutput = false);
    // Starts the same run and returns at once.
    IspProcess Start(const std::string& delivery,
                     const std::vector<std::string>& args = {"7", "FULLAUTO"},
                     bool closedOutput = false);

    // Whether another process can take the station's port at once: it opens,
    // takes its flock and finds no exclusive mode left on it.
    bool PortFree() const;

    // Stops the emulator and returns the memory it dumped.
    Bytes StopAndDump();
    Bytes ModuleDump() const { return sim.ReadFile("module.bin"); }

    test::SimProcess sim;
};

// simArgs with the device's first answer held back by delayMs.  A run
// discards one byte right after its wake-up code and the device answers 30 ms
// later; a run held up between the two on a loaded machine would throw the
// "?" away and end with 3.  For tests that are not about the entry's timing;
// it acts once per emulator, on its first answer.
std::vector<std::string> LateFirstAnswer(std::vector<std::string> simArgs, int delayMs = 150);

// Waits until isp-sim's trace file (--trace @/name) holds text; false after
// limitSeconds.
bool AwaitTrace(const Station& station, const std::string& name, const std::string& text,
                int limitSeconds);

// The port name the station's device is reached under.
constexpr const char* kStationPort = "COM7";

}  // namespace isp::e2e
