#include "station_app/station_run.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_access.h"
#include "platform/stop_signals.h"
#include "platform/terminal_output.h"
#include "shell/command_line.h"
#include "shell/event_stream.h"
#include "station_app/station_table.h"
#include "station_app/station_text.h"

namespace isp::station {

namespace {

void WriteLine(std::FILE* out, const std::string& line) {
    // Whole lines, flushed one by one: a reader of a pipe sees each at once.
    std::fputs((line + "\n").c_str(), out);
    std::fflush(out);
}

struct Batch {
    int number = 0;
    std::vector<UnitRow> rows;
    std::vector<std::FILE*> logs;  // each row's log file (--log-dir); null: none
    std::map<int, std::size_t> rowOfChild;
    std::size_t drawnLines = 0;  // the table's lines on the terminal now
    uint32_t drawnAt = 0;        // when they were drawn
    bool changed = false;        // something to draw since
    std::size_t nameWidth = 0;
    bool stopped = false;  // a stop key came during the batch
    std::string notice;    // a line under the table (a stop passed on)
};

void TakeLine(StationPorts& station, Batch& batch, UnitRow& row, const std::string& raw) {
    const std::string line = CompactLine(raw);
    if (line.empty()) return;
    row.lastLine = line;
    batch.changed = true;
    if (!station.table) WriteLine(station.out, PrefixedLine(row.portName, batch.nameWidth, line));
    // The unit's own log keeps the run's lines as the run wrote them.
    if (std::FILE* log = batch.logs[&row - batch.rows.data()]) WriteLine(log, raw);
}

// A line for each program the run loads, in order with its lines: on the
// station's output without the table, and in the unit's log.
void TakeProgram(StationPorts& station, Batch& batch, UnitRow& row, const std::string& program) {
    const std::string line = "program: " + program;
    if (!station.table) WriteLine(station.out, PrefixedLine(row.portName, batch.nameWidth, line));
    if (std::FILE* log = batch.logs[&row - batch.rows.data()]) WriteLine(log, line);
}

void EndRow(StationPorts& station, Batch& batch, UnitRow& row, int exitCode) {
    if (!row.pending.empty()) TakeLine(station, batch, row, row.pending);
    row.pending.clear();
    row.ended = true;
    row.exitCode = exitCode;
    row.elapsedMs = platform::TickCount() - row.startedMs;
    const std::string end = EndLine(row, batch.nameWidth);
    batch.changed = true;
    if (!station.table) WriteLine(station.out, end);
    std::FILE*& log = batch.logs[&row - batch.rows.data()];
    if (log) {
        WriteLine(log, end);
        std::fclose(log);
        log = nullptr;
    }
}

// Opens each unit's log file of the batch in the log folder.
void OpenLogs(const StationOptions& options, StationPorts& station, Batch& batch) {
    batch.logs.assign(batch.rows.size(), nullptr);
    if (options.logDir.empty()) return;
    std::tm utc{};
    platform::UtcCalendar(std::time(nullptr), utc);
    for (std::size_t i = 0; i < batch.rows.size(); ++i) {
        const std::string path =
            options.logDir + "/" + UnitLogName(batch.rows[i].portName, utc, batch.number);
        std::string error;
        batch.logs[i] = platform::OpenLogForAppend(path, error);
        if (!batch.logs[i])
            WriteLine(station.out, PrefixedLine(batch.rows[i].portName, batch.nameWidth,
                                                "log not written to " + path + ": " + error));
    }
}

void StartRows(const StationOptions& options, StationPorts& station, Batch& batch) {
    for (std::size_t i = 0; i < batch.rows.size(); ++i) {
        UnitRow& row = batch.rows[i];
        row.startedMs = platform::TickCount();
        std::string failure;
        const int child = station.children.Start(
            {station.program, std::to_string(row.port), options.mode},
            {{"ISP_STATION_BATCH", std::to_string(batch.number)}}, "ISP_EVENTS", failure);
        if (child < 0) {
            row.lastLine = "could not start: " + failure;
            EndRow(station, batch, row, -1);
            continue;
        }
        batch.rowOfChild[child] = i;
    }
}

// Redraws the table in place: at most ten times a second, and once a second
// while nothing else changes, for the time column.
constexpr uint32_t kRedrawMs = 100;
constexpr uint32_t kClockMs = 1000;

void DrawTable(StationPorts& station, Batch& batch) {
    const uint32_t now = platform::TickCount();
    std::vector<std::string> lines = TableLines(batch.rows, now, station.columns, station.colour);
    // Cut to the terminal's width: a wrapped line would spoil the next redraw.
    if (!batch.notice.empty())
        lines.push_back(batch.notice.substr(
            0, station.columns > 1 ? static_cast<std::size_t>(station.columns - 1) : 79));
    std::fputs(RedrawText(lines, batch.drawnLines).c_str(), station.out);
    std::fflush(station.out);
    batch.drawnLines = lines.size();
    batch.drawnAt = now;
    batch.changed = false;
}

// How long the next wait may sleep: without a table until a child writes.
int WaitBound(const StationPorts& station, const Batch& batch) {
    if (!station.table) return -1;
    const uint32_t since = platform::TickCount() - batch.drawnAt;
    const uint32_t due = batch.changed ? kRedrawMs : kClockMs;
    return since >= due ? 0 : static_cast<int>(due - since);
}

// Sleeps on the children's pipes until every child of the batch has ended.
// A stop key is passed on to every port, whose run decides under its own
// rules whether it ends at once or only warns.
void AwaitRows(StationPorts& station, Batch& batch) {
    if (station.table) DrawTable(station, batch);
    while (station.children.Running() > 0) {
        const int bound = WaitBound(station, batch);
        if (station.table && bound == 0) DrawTable(station, batch);
        const std::vector<platform::ChildNews> news =
            station.children.Wait(bound == 0 ? WaitBound(station, batch) : bound);
        if (const int stops = station.console.TakeStopSignals(); stops > 0) {
            platform::ClearStopHandle();
            batch.stopped = true;
            for (int i = 0; i < stops; ++i) station.children.InterruptAll();
            // The ports' own warnings go to their logs; the table says it once.
            batch.notice = "Ctrl+C passed to every port (a port writing its device only warns).";
            batch.changed = true;
        }
        for (const platform::ChildNews& item : news) {
            const auto found = batch.rowOfChild.find(item.child);
            if (found == batch.rowOfChild.end()) continue;
            UnitRow& row = batch.rows[found->second];
            for (const std::string& line : TakeWholeLines(row.pending, item.output))
                TakeLine(station, batch, row, line);
            for (const std::string& line : TakeWholeLines(row.pendingEvents, item.events)) {
                // The station's own ISP_EVENTS gets every port's events.
                batch.changed = true;
                const std::string programBefore = ProgramText(row);
                const bool event = TakeEvent(row, line, platform::TickCount());
                if (event && station.events) {
                    std::fputs((line + "\n").c_str(), station.events);
                    std::fflush(station.events);
                }
                // A line says which program a port's run has loaded, each
                // time it loads another.
                const std::string program = ProgramText(row);
                if (program != programBefore && !program.empty())
                    TakeProgram(station, batch, row, program);
            }
            if (item.ended) EndRow(station, batch, row, item.exitCode);
        }
    }
    if (station.table) DrawTable(station, batch);
}

// The pause between unattended batches; false when a stop key ended it.
bool Pause(StationPorts& station, int seconds) {
    const uint32_t start = platform::TickCount();
    const uint32_t length = static_cast<uint32_t>(seconds) * 1000;
    for (uint32_t passed = 0; passed < length; passed = platform::TickCount() - start) {
        station.children.Wait(static_cast<int>(length - passed));
        if (station.console.TakeStopSignals() > 0) {
            platform::ClearStopHandle();
            return false;
        }
    }
    return true;
}

bool AnotherBatch(StationPorts& station) {
    std::string answer;
    if (station.console.Ask("Next batch? [Enter/q] ", answer) != cli::Console::Answer::Line)
        return false;
    return answer.find_first_of("qQ") == std::string::npos;
}

}  // namespace

int RunStation(const StationOptions& options, StationPorts& station) {
    Batch batch;
    for (int32_t port : options.ports) {
        UnitRow row;
        row.port = port;
        row.portName = PortName(port);
        batch.nameWidth = std::max(batch.nameWidth, row.portName.size());
        batch.rows.push_back(row);
    }
    const std::vector<UnitRow> fresh = batch.rows;
    WriteLine(station.out, OpeningLine(batch.rows, options.mode, options.modeGiven));

    int exitCode = 0;
    for (int number = 1;; ++number) {
        batch.number = number;
        batch.rows = fresh;
        batch.rowOfChild.clear();
        batch.drawnLines = 0;
        batch.notice.clear();
        const uint32_t start = platform::TickCount();
        OpenLogs(options, station, batch);
        StartRows(options, station, batch);
        AwaitRows(station, batch);
        for (const std::string& line :
             SummaryLines(number, batch.rows, platform::TickCount() - start))
            WriteLine(station.out, line);
        exitCode = StationExitCode(batch.rows);

        if (batch.stopped) break;
        if (options.batches > 0) {
            if (number >= options.batches || !Pause(station, options.pauseSeconds)) break;
        } else if (!station.console.Interactive() || !AnotherBatch(station)) {
            break;
        }
    }
    return exitCode;
}

int RunStationFromCommandLine(int argc, const char* const* argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    StationOptions options;
    std::string error;
    if (!ParseStationOptions(args, options, error)) {
        std::fprintf(stderr, "isp-cli: %s (see isp-cli --help).\n", error.c_str());
        return 0;
    }
    std::unique_ptr<cli::Console> console = cli::OpenProcessConsole();
    platform::IgnoreClosedOutput();
    std::unique_ptr<platform::ChildProcesses> children = platform::OpenChildProcesses();
    StationPorts station{*children, *console, stdout, platform::OwnExecutablePath()};
    // The table only where it can be redrawn in place; colour only where the
    // terminal has it and the user has not turned it off.
    const auto term = platform::EnvironmentSetting("TERM");
    station.table = platform::StandardOutputIsTerminal() && !(term && *term == "dumb") &&
                    platform::EnableTerminalSequences();
    station.columns = platform::StandardOutputColumns();
    station.colour = station.table && !platform::EnvironmentSetting("NO_COLOR");
    std::string path;
    error.clear();
    station.events = OpenEventsFromSetting(path, error);
    if (!error.empty())
        std::fprintf(stderr, "isp-cli: events not written to %s: %s\n", path.c_str(),
                     error.c_str());
    const int result = RunStation(options, station);
    if (station.events) std::fclose(station.events);
    return result;
}

}  // namespace isp::station
