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

    bool Has(const std::string& text) const { return output.find(text) != std::string::npos; }
    int Count(const std::string& text) const;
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

    // Stops the emulator and returns the memory it dumped.
    Bytes StopAndDump();
    Bytes ModuleDump() const { return sim.ReadFile("module.bin"); }

    test::SimProcess sim;
};

// The port name the station's device is reached under.
constexpr const char* kStationPort = "COM7";

}  // namespace isp::e2e
