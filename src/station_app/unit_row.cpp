/*
 * Turns a run's exit code into words and into the code its row is counted under.
 */
#include "station_app/unit_row.h"

namespace isp::station {

const char* ResultWords(int exitCode) {
    switch (exitCode) {
        case 0:
            return "nothing run";
        case 1:
            return "no usable program";
        case 2:
            return "port failed";
        case 3:
            return "no ISP mode";
        case 4:
            return "ended early";
        case 5:
            return "the same";
        case 6:
            return "finished";
        default:
            return "crashed";
    }
}

int CountedExitCode(const UnitRow& row) {
    // A row still at -1, or one with 7, counts as 0, though ResultWords calls both crashed.
    return row.exitCode >= 0 && row.exitCode <= 6 ? row.exitCode : 0;
}

}  // namespace isp::station
