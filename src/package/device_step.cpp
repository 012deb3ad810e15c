#include "package/device_step.h"

#include "package/device_table.h"
#include "package/factory_marker.h"

namespace isp {

ChoiceRequest DeviceChoiceRequest() {
    ChoiceRequest request;
    request.dialog = ChoiceDialogKind::Choice;
    request.caption = "Choose device";
    request.info = "Unknown program in file. Please choose device to continue.";
    for (const DeviceRow& row : DeviceTable()) request.entries.push_back({row.name, row.code});
    request.selectedIndex = -1;
    request.okCaption = "&Ok";
    request.cancelCaption = "&Cancel";
    return request;
}

bool SettleDevice(PackageState& state, const PackageEnvironment& env, Operator& op) {
    // The marker file is looked at only when the argument asks for the mode.
    if (IsOverwriteArgument(env.arguments) && MarkerFileQualifies(env.markerFilePath)) {
        state.DeviceCode = state.DeviceChosen ? state.ChosenDeviceCode : 0;
        state.ManualDevice = true;
    }
    if (state.DeviceCode != 0 || !env.askForDevice) return true;

    state.ManualDevice = true;
    const ChoiceRequest request = DeviceChoiceRequest();
    ChoiceAnswer answer;
    do {
        answer = op.Choose(request);
        if (!answer.ok) return false;
    } while (!answer.hasSelection);  // OK with nothing selected: ask again

    // A number outside the byte range cannot name a device; it becomes "no device".
    state.DeviceCode =
        answer.number > 0 && answer.number <= 255 ? static_cast<uint8_t>(answer.number) : 0;
    state.ChosenDeviceCode = state.DeviceCode;
    state.DeviceChosen = true;
    return true;
}

std::string ProgramInfoFor(PackageState& state, const std::string& versionPart) {
    const DeviceRow* row = FindDevice(state.DeviceCode);
    if (row == nullptr) {
        state.DeviceCode = 0;
        return "???\r\n" + versionPart;
    }
    return std::string(row->labelName) + "\r\n" + versionPart;
}

}  // namespace isp
