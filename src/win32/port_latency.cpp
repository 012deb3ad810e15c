// The adapter latency on Windows: the driver keeps its own timer and the
// tool changes nothing, so the serial-flag calls refuse and no attribute is
// found; the texts are those of every system.
#include "serial/port_latency.h"

namespace isp::serial {

const int kLowLatencyFlag = 0;

SerialFlagCalls SerialFlagCalls::Kernel() {
    SerialFlagCalls calls;
    calls.get = [](int, int&) { return false; };
    calls.set = [](int, int) { return false; };
    return calls;
}

std::string LatencyTimerPath(const PortEnvironment&, const std::string&, const std::string&) {
    return std::string();
}

int ReadLatencyTimer(const std::string&) {
    return -1;
}

std::string LatencyLogLine(int ms) {
    return "Adapter latency " + std::to_string(ms) + " ms: update up to a third slower";
}

std::string LatencyWarning(const std::string& portLabel, int ms) {
    return portLabel + ": the adapter holds received bytes up to " + std::to_string(ms) + " ms";
}

int PortLatency::Lower(int, const std::string&) {
    return 0;
}

void PortLatency::Restore(int) {}

}  // namespace isp::serial
