// Splits the input at zero bytes into command-line arguments and checks what
// ParseCommandLine makes of them against the rules it implements, and
// ConvertInteger against a plain reading of the number.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/command_line.h"

using namespace isp;

namespace {

// The number rule read straight: blanks, a sign, "$" for hexadecimal, then
// one digit or more and nothing else; the value must fit in 32 bits.
bool ReferenceInteger(const std::string& t, int32_t& value) {
    std::size_t i = t.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    bool negative = false;
    if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
    const bool hex = i < t.size() && t[i] == '$';
    if (hex) ++i;
    const std::string digits = t.substr(i);
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) return false;
    long double v = 0;  // wide enough to tell any overflow
    for (char c : digits) v = v * (hex ? 16 : 10) + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool IsModeWord(const std::string& w) {
    return w == "AUTO" || w == "FULLAUTO" || w == "AUTODEFAULT" || w == "FULLAUTODEFAULT";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    if (size > 0) {
        const std::string all(reinterpret_cast<const char*>(data), size);
        for (std::size_t from = 0;;) {
            const std::size_t zero = all.find('\0', from);
            args.push_back(all.substr(from, zero - from));
            if (zero == std::string::npos) break;
            from = zero + 1;
        }
    }

    for (const std::string& a : args) {
        int32_t got = 0, expected = 0;
        const bool ok = ConvertInteger(a, got);
        if (ok != ReferenceInteger(a, expected) || (ok && got != expected)) std::abort();
    }

    const CommandLine cl = ParseCommandLine(args);
    int32_t port = 0;
    const bool number = !args.empty() && ConvertInteger(args[0], port);
    if (cl.portGiven != (number && port >= 1 && port <= 256)) std::abort();
    if (cl.portGiven && cl.portNumber != port) std::abort();
    if (cl.restartOnly && args.size() != 1) std::abort();
    if (cl.unattended && (!cl.startRun || !IsModeWord(cl.modeWord))) std::abort();
    if (cl.startRun && !cl.portGiven) std::abort();
    if (cl.startRun && args.size() == 2 && !cl.unattended) std::abort();
    if ((cl.fullAuto || cl.restoreDefaults || cl.endOnLoadFailure) && !cl.unattended) std::abort();
    if (cl.fullAuto != (cl.unattended && cl.modeWord.rfind("FULLAUTO", 0) == 0)) std::abort();
    if (cl.portGiven && PortName(cl.portNumber) != "COM" + std::to_string(port)) std::abort();
    return 0;
}
