// One port of a station in one batch: what its run has said so far and how
// it ended.  Filled from the child's output by the station, read by the
// renderings in station_text.h.
#pragma once

#include <cstdint>
#include <string>

namespace isp::station {

struct UnitRow {
    int32_t port = 0;
    std::string portName;          // "COM7"
    std::string pending;           // the child's output after its last end of line
    std::string lastLine;          // its last whole line, compacted: the reason of an early end
    std::string pendingEvents;     // its event stream after the last end of line
    std::string step;              // the log line its events last added: the current step
    std::string longStep;          // the last step that showed its progress (erase, program, ...)
    int percent = -1;              // that step's last percent; -1: none yet
    uint32_t longStepStartMs = 0;  // the station's clock at that step's first percent
    int64_t position = -1;         // that step's last progress position, in its own units
    int64_t total = -1;            // the position it goes to
    int64_t longStepStartPosition = 0;  // the position at its first percent
    std::string device;                 // the loaded program's label: the device name
    std::string version;                // and the rest of the label, its version
    bool ended = false;
    int exitCode = -1;       // the run's exit code; -1: it crashed or never started
    uint32_t startedMs = 0;  // the station's clock at its start
    uint32_t elapsedMs = 0;  // its time, once ended
};

// The result of a run in words, by its exit code.
const char* ResultWords(int exitCode);

// The exit code a row counts with: a run that crashed or could not be
// started counts as one that ran nothing.
int CountedExitCode(const UnitRow& row);

}  // namespace isp::station
