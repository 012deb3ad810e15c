// The identity record of one of the tool's programs (see base_identity.h).
// Compiled into the program itself, not a library, with ISP_BASE_KIND set by
// isp_base_program (cmake/BaseProgram.cmake); `used` keeps it in the image
// although nothing reads it at run time.
#include "platform/base_identity.h"

#ifndef ISP_BASE_KIND
#error "ISP_BASE_KIND must name the kind of program (see cmake/BaseProgram.cmake)"
#endif

extern const char kIspBaseIdentity[];
__attribute__((used)) const char kIspBaseIdentity[] =
    ISP_BASE_RECORD_PREFIX ISP_BASE_KIND " " ISP_BUILD_TARGET " " ISP_VERSION;
