// The port list of a station's command line: port numbers and ranges
// separated by commas ("7,8,9,12", "7-10,12").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace isp::station {

// Whether an argument is a list of ports rather than one port: it holds a
// comma or a range.  A single number stays the one-port run.
bool IsPortList(const std::string& argument);

// Reads a port list: numbers from 1 to 256 (decimal, or hexadecimal after
// "$"), ranges from low to high, in the order given, each port once.  False
// with the reason in error for anything else.
bool ParsePortList(const std::string& argument, std::vector<int32_t>& ports, std::string& error);

}  // namespace isp::station
