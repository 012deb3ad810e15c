// Plain-data rules of the port list: the order of port names, the keyboard
// accelerators of the port buttons, and which names may name a device.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace isp::serial {

// Number of a port name for ordering: "COM" (upper case) is removed when the
// name begins with it, and the rest must be a whole decimal integer (leading
// blanks and a sign allowed).  Empty when the conversion fails.
std::optional<long> PortNumberOf(const std::string& name);

// True when `a` comes after `b` in the port list: by number when both names
// carry a number in 0 .. 255, otherwise by byte-wise text comparison.
bool PortNameLater(const std::string& a, const std::string& b);

// Sorts the names ascending by PortNameLater with an exchange (bubble) sort,
// which keeps equal names in their order.
void SortPortNames(std::vector<std::string>& names);

// Captions of the port buttons 1 .. n for the names in list order.  The digits
// 1234567890 serve the whole list once each: a name gets "&" before the first
// occurrence of the first still-unused digit it contains.  A literal "&" in a
// name is doubled so it shows as itself.
std::vector<std::string> AcceleratorCaptions(const std::vector<std::string>& names);

// Whether a port name may be joined to a directory: not empty, no "/", not
// "." or "..", no NUL byte.
bool IsPlainPortName(const std::string& name);

}  // namespace isp::serial
