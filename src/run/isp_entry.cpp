// ISP-mode entry: the operator's instruction lines, then the device's own
// way into its boot loader from the entry table.
#include <variant>

#include "run/entry_table.h"
#include "run/run_steps.h"

namespace isp {

StepEnd EnterIspMode(RunContext& rc) {
    const EntryRow& row = EntryRowFor(rc.DeviceCode());
    const bool restart = rc.run.RestartMode;

    // After a restart the set-up has already added the line the entry and the
    // handshake write their status words on.
    if (!restart) {
        if (row.instruction) rc.Add(row.instruction);
        rc.Add("Starting ISP mode");
    }

    const StepEnd end =
        std::visit([&](const auto& cell) { return RunEntryCell(rc, row.code, cell); },
                   restart ? row.restart : row.normal);
    return end == StepEnd::EndRun ? rc.Fail(kNoIspMode) : end;
}

}  // namespace isp
