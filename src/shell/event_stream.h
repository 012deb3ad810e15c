// The event stream for line software (ISP_EVENTS): one JSON line per change
// of a run's log, and the run's start and end with its exit code, each with
// the time, the port and the run's id.  Every line is written whole and
// flushed at once.  The events and their fields are described in
// docs/events.md; kEventsVersion changes only when a field changes meaning.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

namespace isp {

constexpr int kEventsVersion = 1;

class EventStream {
  public:
    // Takes the open file (platform::OpenEventFile) and closes it at the end.
    explicit EventStream(std::FILE* file) : file_(file) {}
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // The run's start: a new run id (runId, unique per process and start).
    void RunStarted(const std::string& port, const std::string& runId);
    void RunEnded(const std::string& port, int exitCode);
    // The log's changes; texts are the run's Latin-1 bytes.
    void LogCleared(const std::string& port);
    void LineAdded(const std::string& port, const std::string& text);
    void StatusWritten(const std::string& port, const std::string& text);
    // percent of the step, and the progress's own position out of total.
    void ProgressChanged(const std::string& port, int percent, int64_t position, int64_t total);
    // The program the run has just loaded: the text of the window's program
    // label (device name and version, or "File read error").
    void ProgramLoaded(const std::string& port, const std::string& label);

  private:
    using Numbers = std::initializer_list<std::pair<const char*, int64_t>>;
    // kind and, when given, a text field and number fields.
    void Write(const char* kind, const std::string& port, const char* textKey = nullptr,
               const std::string* text = nullptr, Numbers numbers = {});

    std::FILE* file_;
    std::string runId_;
    uint64_t sequence_ = 0;
};

// An event stream on the file ISP_EVENTS names; nullptr when it is not set
// or the file does not open (which the caller says once on standard error).
std::FILE* OpenEventsFromSetting(std::string& path, std::string& error);

}  // namespace isp
