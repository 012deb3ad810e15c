// The facts of one programming run that a production line reads by machine:
// when and where it ran, what was loaded and what the device held, how it
// ended and why, how long each phase took and how many blocks were written.
// The run fills it in as it goes; the application turns it into one report
// line after the run (ISP_REPORT).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/file_access.h"

namespace isp {

// The timed phases of a run, in the order the run takes them.  The option
// bytes of Kind137351 count towards Erase; the set-up is not timed.
enum class RunPhase {
    Entry,
    Handshake,
    VersionCheck,
    Erase,
    BlankCheck,
    Programming,
    Verify,
    Closing
};
constexpr std::size_t kRunPhases = 8;

// The phase's key in the report: "entry", "version_check", ...
const char* PhaseName(RunPhase phase);

// What a SessionResult (the exit code) means, in a few words.
const char* ResultMeaning(int result);

struct RunReport {
    // The call found no program left to try (the end of the Program
    // command's walk through the package): no run took place.
    bool noRun = false;

    std::string start;  // the wall clock at the start, ISO 8601 UTC
    std::string port;   // the port used, "COM7"; empty: none chosen
    // Of the loaded program; 0 and empty texts while none is loaded.
    uint8_t deviceCode = 0;
    std::string deviceName;     // from the device table; empty for a code without a row
    std::string fileVersion;    // the program's version text
    std::string deviceVersion;  // what the device holds; empty: not read
    // The ISP module's version as "1.06"; "unknown" when the module does not
    // tell it; empty when the run did not get that far.
    std::string moduleVersion;
    // The SessionResult this run set (0: it set none, as when the program
    // choice was cancelled).
    int result = 0;
    // Why the run ended early or left the device unprogrammed; empty when it
    // finished or found the same program.
    std::string reason;
    uint32_t blocksWritten = 0;  // "#" commands the device acknowledged
    std::array<uint32_t, kRunPhases> phaseMs{};
    // Of the run's time, the waits it prescribes itself (pauses, settling,
    // budgets that ran out): what no faster line or device would shorten.
    uint64_t prescribedWaitMs = 0;

    // The run is in phase from now (milliseconds on the operator's clock) on;
    // the time since the last call goes to the phase it ended.  A phase
    // entered again (a second pass) adds up.
    void EnterPhase(RunPhase phase, uint32_t now);
    // The run is in no timed phase from now on (the set-up, the end).
    void LeavePhase(uint32_t now);
    // The last phase entered; false when none was.
    bool LastPhase(RunPhase& phase) const;
    uint32_t PhaseMs(RunPhase phase) const { return phaseMs[static_cast<std::size_t>(phase)]; }

    // Records why the run ended unless a reason is already recorded: the
    // first reason is the one closest to the fault.
    void EndedBecause(const std::string& why) {
        if (reason.empty()) reason = why;
    }

  private:
    int current_ = -1;  // the phase being timed; -1: none
    int last_ = -1;     // the last phase entered
    uint32_t since_ = 0;
};

// A version or log text without its trailing blanks and NULs (header texts
// are padded to their field).
std::string TrimmedText(std::string text);

// The time t as ISO 8601 UTC to the second: "2024-05-01T10:02:03Z".
std::string UtcTimestamp(std::time_t t);
// Now, the same way.
std::string UtcTimestamp();

// Appends text and a newline to the file at path (created when missing) as
// one whole line, even when other processes append to it at the same time:
// the file is locked (flock) for the one write().  Nothing of a write that
// failed part-way stays behind.  False, with error saying why, when the line
// was not written.  lineWrite replaces the one write (platform::LineWrite).
bool AppendWholeLine(const std::string& path, const std::string& text, std::string& error,
                     const platform::LineWrite& lineWrite = nullptr);

}  // namespace isp
