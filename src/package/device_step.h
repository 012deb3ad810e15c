// Settles the device of a loaded program and builds its label text.
#pragma once

#include "package/package_reader.h"

namespace isp {

// Applies the factory overwrite mode and, when the device is still unknown,
// asks the operator in the device choice dialog.  False when the operator
// cancelled the choice.
bool SettleDevice(PackageState& state, const PackageEnvironment& env, Operator& op);

// The request that the device choice shows: the 55 devices in code order.
ChoiceRequest DeviceChoiceRequest();

// The label text: the device's label name (or "???"), CR LF, versionPart.
// Clears DeviceCode when it is not in the table.
std::string ProgramInfoFor(PackageState& state, const std::string& versionPart);

}  // namespace isp
