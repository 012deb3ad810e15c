/*
 * Times a run's phases with one stopwatch: entering a phase closes the one before, so phase times
 * never overlap, and time outside a phase is dropped. The rest supplies the report's fixed words,
 * trimmed texts and UTC times.
 */
#include "run/run_report.h"

#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/file_access.h"

namespace isp {

const char* PhaseName(RunPhase phase) {
    switch (phase) {
        case RunPhase::Entry:
            return "entry";
        case RunPhase::Handshake:
            return "handshake";
        case RunPhase::VersionCheck:
            return "version_check";
        case RunPhase::Erase:
            return "erase";
        case RunPhase::BlankCheck:
            return "blank_check";
        case RunPhase::Programming:
            return "programming";
        case RunPhase::Verify:
            return "verify";
        case RunPhase::Closing:
            return "closing";
    }
    // Only a value outside the enum gets here; without a default, compilers can warn about a phase
    // left unnamed.
    return "";
}

const char* ResultMeaning(int result) {
    switch (result) {
        case 0:
            return "nothing run";
        case 1:
            return "no usable program";
        case 2:
            return "port failed to open";
        case 3:
            return "no ISP mode";
        case 4:
            return "ISP mode reached, then ended early";
        case 5:
            return "device already holds the program";
        case 6:
            return "finished";
        default:
            return "unknown";
    }
}

void RunReport::EnterPhase(RunPhase phase, uint32_t now) {
    LeavePhase(now);
    // LeavePhase clears current_ but not last_, so LastPhase still names the phase after timing
    // has stopped.
    current_ = last_ = static_cast<int>(phase);
}

// For example, since_ 0xFFFFFFF0 and now 0x10 add 32 ms.
void RunReport::LeavePhase(uint32_t now) {
    // The clock wraps modulo 2^32; the difference is right across the wrap.
    if (current_ >= 0) phaseMs[static_cast<std::size_t>(current_)] += now - since_;
    current_ = -1;
    since_ = now;
}

bool RunReport::LastPhase(RunPhase& phase) const {
    if (last_ < 0) return false;
    phase = static_cast<RunPhase>(last_);
    return true;
}

std::string TrimmedText(std::string text) {
    // The length 2 keeps the NUL in the set. "1.06" plus a blank and a NUL gives end 3, so four
    // characters stay; npos means empty or all padding.
    const std::size_t end = text.find_last_not_of(std::string(" \0", 2));
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::string UtcTimestamp(std::time_t t) {
    std::tm utc{};
    char text[32] = {};
    // A failed conversion gives an empty text, which the JSON report writes as null.
    if (!platform::UtcCalendar(t, utc) ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0)
        return std::string();
    return text;
}

std::string UtcTimestamp() {
    return UtcTimestamp(std::time(nullptr));
}

bool AppendWholeLine(const std::string& path, const std::string& text, std::string& error,
                     const platform::LineWrite& lineWrite) {
    return platform::AppendWholeLine(path, text, error, lineWrite);
}

}  // namespace isp
