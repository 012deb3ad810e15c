// Builds the list of port names offered to the operator.
#pragma once

#include <string>
#include <vector>

#include "serial/port_environment.h"

namespace isp::serial {

// The port names, unsorted.  With a port directory: its entries (hidden ones
// excepted).  Otherwise the machine's real serial ports: every tty the kernel
// ties to a device (on-board UARTs, USB adapters, ACM modems), without the
// placeholder 8250 ports that have no UART behind them (type 0), each under
// its listed name (COMn or its kernel name).  A missing directory gives an
// empty list.
std::vector<std::string> DiscoverPorts(const PortEnvironment& env);

}  // namespace isp::serial
