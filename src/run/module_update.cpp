// The ISP-module update of the Cellio S SIM300 module: a module older than
// 1.09 first gets the update program carried as the CELLIOS resource, then
// (after the restart) the firmware.
#include "run/run_steps.h"
#include "run/version_check.h"

namespace isp {

namespace {

constexpr uint8_t kUpdatedDevice = 40;
constexpr const char* kUpdateResource = "CELLIOS";
constexpr int32_t kUpdateLength = 32772;  // 32,768 program bytes and the 4-byte sum

}  // namespace

StepEnd CheckModuleUpdate(RunContext& rc) {
    if (rc.DeviceCode() != kUpdatedDevice || rc.run.ModuleVersion >= "109") return StepEnd::Next;

    // A failed load forgets the program index; the run still reached ISP
    // mode, so the Program command must not take it for a run past the
    // package's last program.
    const uint16_t index = rc.package.ProgramIndex;
    const LoadResult loaded = OpenFile(rc.package, rc.env, rc.op, kUpdateResource, kUpdateLength);
    rc.LoadedProgramChanged();
    rc.window.ShowLoadedProgram();
    rc.package.ProgramIndex = index;
    // Without a sound update program nothing may be written: the image now
    // holds neither the firmware nor a verified payload.  A header that names
    // no device asks for one; cancelling that choice (always, unattended) is
    // the operator's doing, not a fault of the update program.
    if (loaded == LoadResult::Cancelled) {
        rc.Add("Device choice for the ISP module update program cancelled");
        return rc.Fail("module update device choice cancelled");
    }
    if (loaded != LoadResult::Loaded || rc.package.ImageKind != ImageKind::Kind32K) {
        rc.Add("ISP module update program is missing or damaged");
        return StepEnd::EndRun;
    }
    ShowVersions(rc);
    rc.run.ModuleUpdatePending = true;
    return StepEnd::Next;
}

}  // namespace isp
