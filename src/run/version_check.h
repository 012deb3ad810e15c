// The version decision of the version check, apart from the traffic, so it
// can be reasoned about (and tested) as a table.
#pragma once

#include <string>

#include "package/program_identity.h"

namespace isp {

class RunContext;

// "Program version in hardware" and "Program version in file" with the two
// versions padded to one length, so that they line up.
void ShowVersions(RunContext& rc);

struct VersionFacts {
    VersionRecord device;  // what the device holds
    VersionRecord file;    // the program in the file
    uint8_t device24MHz = 0;
    uint8_t file24MHz = 0;
    bool manualDevice = false;   // the device came from the operator
    bool skipDowngrade = false;  // FULLAUTODEFAULT: both RestoreDefaults and FullAuto
    std::string moduleVersion = "000";
};

enum class VersionVerdict {
    Conflict,   // the program belongs to another device: restart, no programming
    Downgrade,  // the device holds a newer program: restart, no programming
    Go,         // go on to the speed raise and the same-or-new check
};

// The conflict and downgrade checks.  overrideNote is set when a Velmor card
// takes the Tarsk card's program.
VersionVerdict DecideVersions(const VersionFacts& facts, bool& overrideNote);

// Whether the versions alone show that the programs differ, so that the
// memory need not be compared.
bool VersionsDiffer(const VersionFacts& facts);

}  // namespace isp
