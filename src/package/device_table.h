// The device kinds the tool can program: their codes and display names.
#pragma once

#include <cstdint>
#include <vector>

namespace isp {

struct DeviceRow {
    uint8_t code;
    const char* name;       // shown in the device choice dialog
    const char* labelName;  // first line of the program label
};

// The 55 rows in code order.
const std::vector<DeviceRow>& DeviceTable();

// The row of code, or nullptr when the code is not in the table (0 included).
const DeviceRow* FindDevice(uint8_t code);

// The W78E365 variants of other devices, marked in the program list.
inline bool IsW78E365Variant(uint8_t code) {
    return code == 56 || code == 57 || code == 58 || code == 61;
}

}  // namespace isp
