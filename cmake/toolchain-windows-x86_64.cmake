# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, which std::thread needs).  The C++ runtime, libgcc and winpthread are
# linked statically, so the programs need no DLL beyond Windows' own.
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-windows-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ISP_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ISP_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ISP_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ISP_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ISP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes winpthread's archive too, not only libstdc++ and libgcc.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

