/*
 * Translates between kernel tty names and COM numbers. One table of families drives both
 * directions, and a strict number parser turns away spellings that would not map back to
 * themselves.
 */
#include "posix/tty_names.h"

#include <cctype>

namespace isp::serial {

namespace {

// The number of an exact "<prefix><digits>" name, digits without leading zeros.
int NumberAfter(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
    std::string digits = name.substr(prefix.size());
    // The four-digit limit keeps std::stoi from overflowing; "07" is refused but a single "0"
    // passes.
    if (digits.size() > 4 || (digits.size() > 1 && digits[0] == '0')) return -1;
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    return std::stoi(digits);
}

struct Family {
    const char* kernelPrefix;
    int firstCom;
};
constexpr Family kFamilies[] = {
    {"ttyS", kComFirstSerial}, {"ttyUSB", kComFirstUsb}, {"ttyACM", kComFirstAcm}};

}  // namespace

std::string ListedNameOf(const std::string& kernelName) {
    for (const Family& f : kFamilies) {
        int n = NumberAfter(kernelName, f.kernelPrefix);
        // ttyUSB5 becomes COM38 (33 + 5); ttyUSB32 keeps its kernel name, as 33 + 32 would be
        // COM65, the first ttyACM number.
        if (n >= 0 && n < kComPerFamily) return "COM" + std::to_string(f.firstCom + n);
    }
    return kernelName;
}

std::string KernelNameOfCom(const std::string& name) {
    int com = NumberAfter(name, "COM");
    // A failed parse gives -1, below every firstCom, so no family matches.
    for (const Family& f : kFamilies)
        if (com >= f.firstCom && com < f.firstCom + kComPerFamily)
            return f.kernelPrefix + std::to_string(com - f.firstCom);
    return {};
}

}  // namespace isp::serial
