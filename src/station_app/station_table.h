// The station's live table on a terminal, one row per port: the port, the
// device and program its run loaded, the current step, its percent, rate
// and time left, the time so far and the result in words.  Pure
// functions of the rows; the station redraws the table in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "station_app/unit_row.h"

namespace isp::station {

// The table's lines (a heading, then one per row), none longer than
// columns - 1 so that no terminal wraps them.  A narrow terminal loses the
// rate, the program, the time left, the percent, then the time, then the
// step: columns, never rows.  With colour,
// a result is green when the unit holds the program and red when not.
std::vector<std::string> TableLines(const std::vector<UnitRow>& rows, uint32_t nowMs, int columns,
                                    bool colour);

// What redraws lines over the drawnBefore lines drawn last time (0: none):
// the cursor moved up over them, each line rewritten and cleared to its end.
std::string RedrawText(const std::vector<std::string>& lines, std::size_t drawnBefore);

}  // namespace isp::station
