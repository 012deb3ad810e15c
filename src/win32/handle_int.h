// The core hands wait handles around as int (a descriptor on POSIX).  A
// kernel handle fits: Windows keeps handles within 32 significant bits so
// that 32- and 64-bit processes can share them, and a truncated handle
// sign-extends back to the same value.  -1 stays "no handle".
#pragma once

#include <windows.h>

#include <cstdint>

namespace isp::platform {

inline int IntOf(HANDLE handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

inline HANDLE HandleOf(int value) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value));
}

}  // namespace isp::platform
