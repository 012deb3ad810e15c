// What a station writes, as pure functions of its rows: the lines of its
// runs prefixed with their port, each run's end, and a batch's summary.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "station_app/unit_row.h"

namespace isp::station {

// Takes the whole lines out of a child's output, keeping the rest in
// pending for the next call.  Ends of line are "\n" or "\r\n"; a bare "\r"
// (a progress line rewritten in place) also ends a line.
std::vector<std::string> TakeWholeLines(std::string& pending, const std::string& output);

// A log line without its alignment: blanks at either end removed and every
// run of blanks inside shortened to two, so that a prefixed line still fits
// 80 columns; control bytes shown as '?'.
std::string CompactLine(const std::string& line);

// "COM7:  text" with the port's name padded to nameWidth, so that the texts
// of all ports start in one column.
std::string PrefixedLine(const std::string& portName, std::size_t nameWidth,
                         const std::string& text);

// The line that closes a port's run: its result in words and exit code,
// for a run that ended early the last step that showed its progress and its
// percent there, and for a
// run that did not reach the device's program its reason.
std::string EndLine(const UnitRow& row, std::size_t nameWidth);

// Takes one line of a child's event stream (JSON) into its row: the step
// its log is at, the last step with a progress, its percent and position,
// and the program the run has loaded.  False
// for a line that is no event.
// nowMs: the station's clock as the line came (the long step's start).
bool TakeEvent(UnitRow& row, const std::string& line, uint32_t nowMs = 0);

// The program a row's run has loaded, its device's name and version, in
// at most width characters (the version kept whole where it fits); empty
// before the run has loaded one.
std::string ProgramText(const UnitRow& row, std::size_t width = std::string::npos);

// The station's first line: its ports, the mode and whether the mode was
// taken for the operator.
std::string OpeningLine(const std::vector<UnitRow>& rows, const std::string& mode, bool modeGiven);

// The summary once every port of a batch has ended: the counts by result,
// the batch's time, the slowest port and the exit code.
std::vector<std::string> SummaryLines(int batch, const std::vector<UnitRow>& rows,
                                      uint32_t batchMs);

// The name of a unit's log file: port, the batch's start (UTC) and batch,
// "COM7_2026-12-18_050300_batch1.log".
std::string UnitLogName(const std::string& portName, const std::tm& batchStartUtc, int batch);

// The station's exit code: the lowest of the rows' counted exit codes.
int StationExitCode(const std::vector<UnitRow>& rows);

}  // namespace isp::station
