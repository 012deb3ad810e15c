// The COM names of Linux ttys: the three usual families of serial devices get
// COM numbers, so the names in the list and on the command line are those of
// the tool everywhere.
#pragma once

#include <string>

namespace isp::serial {

// How many ports of each family get a COM number, and where the families begin.
constexpr int kComPerFamily = 32;
constexpr int kComFirstSerial = 1;  // COM1 .. COM32  = ttyS0 .. ttyS31
constexpr int kComFirstUsb = 33;    // COM33 .. COM64 = ttyUSB0 .. ttyUSB31
constexpr int kComFirstAcm = 65;    // COM65 .. COM96 = ttyACM0 .. ttyACM31

// The name under which a kernel tty device (such as "ttyUSB0") is listed:
// "COMn" inside the mapped ranges, the kernel name itself otherwise.
std::string ListedNameOf(const std::string& kernelName);

// The kernel tty name ("ttyS0") that a COM name stands for, or empty when the
// name is not an exact "COMn" (n without leading zeros) inside the mapped ranges.
std::string KernelNameOfCom(const std::string& name);

}  // namespace isp::serial
