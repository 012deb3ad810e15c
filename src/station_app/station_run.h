// The station: every port of the list programmed at once, each by a child
// process running this program's own one-port run, batch after batch.
#pragma once

#include <cstdio>
#include <string>

#include "platform/child_processes.h"
#include "platform/console.h"
#include "station_app/station_options.h"

namespace isp::station {

// What a station runs on: its children, the console (the operator's
// questions and stop keys) and where its lines go.
struct StationPorts {
    platform::ChildProcesses& children;
    cli::Console& console;
    std::FILE* out;
    std::string program;  // the program each child runs: this one
    std::FILE* events = nullptr;
    // The live table instead of the lines (standard output is a terminal
    // that takes control sequences), its width, and whether in colour.
    bool table = false;
    int columns = 0;
    bool colour = false;  // where the children's events go on (ISP_EVENTS); null: nowhere
};

// Runs the batches; returns the lowest exit code of the last batch's runs.
int RunStation(const StationOptions& options, StationPorts& station);

// isp-cli's entry when its first argument is a port list.
int RunStationFromCommandLine(int argc, const char* const* argv);

}  // namespace isp::station
