// Building the stored forms that the reader takes: the package chain that is
// appended behind the executable, and the resource form of one program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace isp {

// The 4-byte masked form of a link length.
Bytes MaskedLength(uint32_t linkLength);

// The package of the given plain programs: program 1 is the first of them.
// Lengths are not checked here (see IsProgramLength).
Bytes BuildPackage(const std::vector<Bytes>& programs);

// The resource form of one plain program: scrambled bytes and the stored sum.
Bytes ResourceForm(const Bytes& program);

// The program is one of the eight lengths the reader recognises.
bool IsProgramLength(std::size_t length);

// "25408, 28672, ..., 524288": the accepted program lengths, for messages.
std::string ProgramLengthList();

}  // namespace isp
