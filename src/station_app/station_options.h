// A station's command line: the port list, the mode word of every port's
// run and the batch options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace isp::station {

struct StationOptions {
    std::vector<int32_t> ports;
    std::string mode = "AUTO";  // the mode word each port's run gets
    bool modeGiven = false;
    int batches = 0;       // 0: not given (one batch, or as the operator answers)
    int pauseSeconds = 0;  // between unattended batches
    std::string logDir;    // a folder for one log file per unit; empty: none
};

// Reads PORTLIST [MODE] [--batches N] [--pause S] [--log-dir DIR] in any order after the
// list.  False with the reason in error.
bool ParseStationOptions(const std::vector<std::string>& args, StationOptions& options,
                         std::string& error);

}  // namespace isp::station
