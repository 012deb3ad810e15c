// Builds the list of port names offered to the operator.
#pragma once

#include <string>
#include <vector>

#include "serial/port_environment.h"

namespace isp::serial {

// The port names, unsorted, as each system's half finds them.  On Linux,
// with a port directory: its entries (hidden ones excepted; a missing
// directory gives an empty list); otherwise every tty the kernel ties to a
// device (on-board UARTs, USB adapters, ACM modems) without the placeholder
// 8250 ports that have no UART behind them (type 0), each under its listed
// name (COMn or its kernel name).  On Windows: the COM ports the registry
// lists.
std::vector<std::string> DiscoverPorts(const PortEnvironment& env);

}  // namespace isp::serial
