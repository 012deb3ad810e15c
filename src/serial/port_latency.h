// The receive latency of USB-serial adapters.  FTDI chips hold received bytes
// until 62 have come or their latency timer runs out (16 ms by default), so
// each stop-and-wait exchange waits up to that long for its answer.  While
// the tool holds a port the system's port brings the timer down where it can
// (SystemPort::LowerLatency); where it stays long, the operator is told once
// for each adapter what it costs and how to fix it for good.  Each system's
// half defines these for its own way of keeping the timer.
#pragma once

#include <string>

#include "serial/port_environment.h"

namespace isp::serial {

// Where the adapter of the port `name` opened at devicePath keeps its timer,
// or empty when it has none (pseudo-terminals, on-board UARTs, adapters
// without such a timer).
std::string LatencyTimerPath(const PortEnvironment& env, const std::string& name,
                             const std::string& devicePath);

// Reads such a timer: its value in milliseconds, or -1.
int ReadLatencyTimer(const std::string& path);

// The line for the log when an adapter keeps its timer at ms (it must fit
// the log's width) and the one for standard error, which also shows the fix.
std::string LatencyLogLine(int ms);
std::string LatencyWarning(const std::string& portLabel, int ms);

// Writes the warning as one line of its own on standard error.
void WarnOnStandardError(const std::string& warning);

}  // namespace isp::serial
