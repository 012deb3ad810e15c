// The entry table: for every device code, the instruction the operator gets
// and how its device is brought into the boot loader, once by a command to
// its running firmware and once after a restart.  The codes, words and
// values the devices fix come from the installation's settings.
#pragma once

#include <cstdint>

#include "run/entry_sequences.h"

namespace isp {

struct EntryRow {
    // The operator's instruction before "Starting ISP mode"; nullptr = none.
    const char* instruction = nullptr;
    Bytes code;         // the row's EntryCode; empty when it has none
    EntryCell normal;   // without RestartMode
    EntryCell restart;  // with RestartMode
};

// The row of a device code; a code without a row gets one that sends
// nothing, as for a device already in its boot loader.
const EntryRow& EntryRowFor(uint8_t deviceCode);

}  // namespace isp
