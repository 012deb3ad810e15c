// isp-sim: an emulated device on a pseudo-terminal, for trying the tool and
// its scripts without hardware.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "device_model.h"
#include "output_file.h"
#include "pty_server.h"
#include "sim_options.h"

namespace {

// Write end of the control pipe, global because a signal handler takes no context; -1 until main
// has made the pipe.
int gControlWrite = -1;

// Only passes one byte to the loop in PtyServer::Serve, which does the work outside the handler;
// write is among the calls allowed in a handler. SIGTERM and SIGINT keep the preset stop byte.
void OnSignal(int signal) {
    char c = isp::sim::kControlStop;
    if (signal == SIGUSR1) c = isp::sim::kControlPowerCycle;
    if (signal == SIGUSR2) c = isp::sim::kControlService;
    if (gControlWrite >= 0) (void)!::write(gControlWrite, &c, 1);
}

bool ReadFile(const std::string& path, std::string& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// With --adapter: the time the tool waited on the adapter's chip, and how
// often the chip handed bytes over.
std::string AdapterStats(const isp::sim::PtyServer& server) {
    // Without an active adapter the two lines are left out altogether, not reported as 0.
    const isp::sim::AdapterModel& adapter = server.Adapter();
    if (!adapter.Active()) return std::string();
    return "adapter_held_us " + std::to_string(adapter.HeldUs()) + "\nadapter_handovers " +
           std::to_string(adapter.HandOvers()) + "\n";
}

// One "name value" line per figure, for benchmarks that compare the tool's
// time with what the line and the device needed.
std::string StatsText(const isp::sim::PtyServer& server, const isp::sim::DeviceModel& model) {
    const auto& line = server.Stats();
    return "rx_bytes " + std::to_string(line.rxBytes) + "\nrx_wire_us " +
           std::to_string(line.rxWireUs) + "\ntx_bytes " + std::to_string(line.txBytes) +
           "\ntx_wire_us " + std::to_string(line.txWireUs) + "\ndevice_us " +
           std::to_string(model.DeviceUs()) + "\n" + AdapterStats(server);
}

}  // namespace

// Exits with 2 for bad options or a memory file that cannot be loaded, and with 1 when the pipe,
// the terminal or an output file fails.
int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::cout << isp::sim::UsageText()
                  << "Plays a device with its boot loader on a pseudo-terminal reached through\n"
                     "PATH; prints \"ready PATH\" once it serves.  Details: isp-sim.md in the\n"
                     "documentation (share/doc/isp of the installation).\n";
        return 0;
    }
    if (first == "--version") {
        std::cout << "isp-sim " ISP_VERSION "\n";
        return 0;
    }
    isp::sim::SimOptions options;
    std::string error;
    if (!isp::sim::ParseOptions(argc, argv, options, error)) {
        std::cerr << "isp-sim: " << error << "\n" << isp::sim::UsageText();
        return 2;
    }
    // Declared before the server, which works on this model, so it is also destroyed after it.
    isp::sim::DeviceModel model(options);
    if (!options.memoryFile.empty()) {
        std::string image;
        if (!ReadFile(options.memoryFile, image) || !model.LoadMemory(image)) {
            std::cerr << "isp-sim: cannot load the memory file " << options.memoryFile << "\n";
            return 2;
        }
    }

    int control[2];
    if (pipe(control) != 0) {
        std::cerr << "isp-sim: cannot make a pipe\n";
        return 1;
    }
    // Set before the handlers are installed, so the first signal caught already finds the pipe.
    // Its byte waits there until Serve reads it.
    gControlWrite = control[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaction(s, &action, nullptr);
    // Writing to a pipe whose reader has gone then fails with an error instead of ending the
    // process with the link still in place.
    signal(SIGPIPE, SIG_IGN);

    isp::sim::PtyServer server(model, options);
    if (!server.Open(error)) {
        std::cerr << "isp-sim: " << error << "\n";
        return 1;
    }
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Microseconds of the monotonic clock, the time base of the server's steady clock on Linux;
    // the times Serve passes to the model later must continue from this one.
    model.Start(static_cast<uint64_t>(ts.tv_sec) * 1000000u +
                static_cast<uint64_t>(ts.tv_nsec) / 1000u);
    // Printed only after Open has made the link, so a script may open PATH as soon as it reads
    // this line. The flush is needed because stdout into a pipe is held back in a buffer.
    std::printf("ready %s\n", options.linkPath.c_str());
    std::fflush(stdout);

    // Returns on the stop byte or when waiting fails; the files below are then written from the
    // final state of the model.
    server.Serve(control[0]);
    server.Close();
    // The output files are written in the order dump, stats, module dump, and the first failure
    // ends the run, so the later ones are not written.
    if (!options.dumpFile.empty() && !isp::sim::WriteOutputFile(options.dumpFile, model.Memory())) {
        std::cerr << "isp-sim: cannot write the dump file " << options.dumpFile << "\n";
        return 1;
    }
    if (!options.statsFile.empty() &&
        !isp::sim::WriteOutputFile(options.statsFile, StatsText(server, model))) {
        std::cerr << "isp-sim: cannot write the stats file " << options.statsFile << "\n";
        return 1;
    }
    if (!options.moduleDumpFile.empty() &&
        !isp::sim::WriteOutputFile(options.moduleDumpFile, model.ModuleArea())) {
        std::cerr << "isp-sim: cannot write the module dump file " << options.moduleDumpFile
                  << "\n";
        return 1;
    }
    return 0;
}
