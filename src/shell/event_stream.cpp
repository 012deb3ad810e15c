/*
 * Writes the events of a run as JSON lines to a file that the stream owns. The public methods pick
 * an event kind and pass their own fields to Write, which adds the common ones, then writes and
 * flushes the line. RunStarted stores the id that later events carry, so it has to come before the
 * run's other events.
 */
#include "shell/event_stream.h"

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/event_file.h"
#include "run/run_report_json.h"

namespace isp {

namespace {

// UTC with milliseconds: "2026-12-18T04:55:02.125Z".
std::string EventTime() {
    // One clock reading feeds both the seconds and the milliseconds, so the two parts belong to
    // the same moment.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm utc{};
    if (!platform::UtcCalendar(seconds, utc)) return std::string();
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
    return text;
}

}  // namespace

EventStream::~EventStream() {
    if (file_) std::fclose(file_);
}

void EventStream::RunStarted(const std::string& port, const std::string& runId) {
    // Stored before writing, so the start event already carries the new id. RunEnded does not
    // clear it: events after the end keep this id until the next start.
    runId_ = runId;
    Write("start", port);
}

void EventStream::RunEnded(const std::string& port, int exitCode) {
    Write("end", port, nullptr, nullptr, {{"exit_code", exitCode}});
}

void EventStream::LogCleared(const std::string& port) {
    Write("clear", port);
}

void EventStream::LineAdded(const std::string& port, const std::string& text) {
    Write("line", port, "text", &text);
}

void EventStream::StatusWritten(const std::string& port, const std::string& text) {
    Write("status", port, "text", &text);
}

void EventStream::ProgressChanged(const std::string& port, int percent, int64_t position,
                                  int64_t total) {
    Write("progress", port, nullptr, nullptr,
          {{"percent", percent}, {"position", position}, {"total", total}});
}

void EventStream::ProgramLoaded(const std::string& port, const std::string& label) {
    Write("program", port, "text", &label);
}

void EventStream::Write(const char* kind, const std::string& port, const char* textKey,
                        const std::string* text, Numbers numbers) {
    if (!file_) return;
    // The library throws on what it cannot write; an event lost is better
    // than a run broken off, so nothing leaves this function.
    try {
        nlohmann::json event = nlohmann::json::object();
        event["version"] = kEventsVersion;
        event["event"] = kind;
        event["time"] = EventTime();
        event["port"] = port.empty() ? nlohmann::json(nullptr) : nlohmann::json(port);
        event["run"] = runId_.empty() ? nlohmann::json(nullptr) : nlohmann::json(runId_);
        // Counts over the life of the stream, not per run. An exception after this point leaves a
        // gap in the numbers.
        event["sequence"] = ++sequence_;
        if (textKey && text) event[textKey] = Latin1AsUtf8(*text);
        for (const auto& number : numbers) event[number.first] = number.second;
        // Indent -1 keeps the object on one line. The replace handler substitutes invalid UTF-8,
        // say in a port name, where the default would throw and lose the event.
        const std::string line = WithoutRawControls(event.dump(
                                     -1, ' ', false, nlohmann::json::error_handler_t::replace)) +
                                 "\n";
        std::fputs(line.c_str(), file_);
        std::fflush(file_);
    } catch (const std::exception&) {
    }
}

std::FILE* OpenEventsFromSetting(std::string& path, std::string& error) {
    const auto setting = platform::EnvironmentSetting("ISP_EVENTS");
    if (!setting || setting->empty()) return nullptr;
    // Set before opening, so a caller that gets nullptr can still name the file; a missing or
    // empty setting leaves path untouched.
    path = *setting;
    return platform::OpenEventFile(path, error);
}

}  // namespace isp
