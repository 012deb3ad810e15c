/*
 * Turns the program's arguments into a CommandLine that says what to start. ParseCommandLine reads
 * argument 1 through ConvertInteger and looks at a mode word only once the port is in range, so
 * startRun stays false without a usable port. PortName goes the other way, from number to name.
 */
#include "shell/command_line.h"

#include <cstdint>

namespace isp {

bool ConvertInteger(const std::string& text, int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // The sign comes before "$": "-$10" gives -16, while "$-10" fails.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    // Rejects empty text and a lone sign or "$".
    if (i == text.size()) return false;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        magnitude = magnitude * base + digit;
        // One past INT32_MAX is let through so that "-2147483648" converts. Testing after each
        // digit keeps the 64-bit product from overflowing on long texts.
        if (magnitude > int64_t{INT32_MAX} + 1) return false;
    }
    int64_t v = negative ? -magnitude : magnitude;
    if (v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    int32_t number = 0;
    if (!args.empty() && ConvertInteger(args[0], number)) {
        cl.portNumber = number;
        // "300" leaves portNumber at 300 but portGiven false, so nothing starts.
        cl.portGiven = number >= 1 && number <= 256;
    }
    if (args.size() == 1) cl.restartOnly = UpperCopy(args[0]) == "RST";
    if (!cl.portGiven) return cl;

    if (args.size() == 1) {
        cl.startRun = true;  // interactive run on the given port
    } else if (args.size() == 2) {
        // An unknown word is kept here, but startRun stays false.
        cl.modeWord = UpperCopy(args[1]);
        const std::string& w = cl.modeWord;
        if (w == "AUTO" || w == "FULLAUTO" || w == "AUTODEFAULT" || w == "FULLAUTODEFAULT") {
            cl.startRun = true;
            cl.unattended = true;
            cl.fullAuto = w == "FULLAUTO" || w == "FULLAUTODEFAULT";
            cl.restoreDefaults = w == "AUTODEFAULT" || w == "FULLAUTODEFAULT";
        }
        cl.endOnLoadFailure = w == "FULLAUTO" || w == "FULLAUTODEFAULT";
    }
    return cl;
}

std::string PortName(int32_t number) {
    return "COM" + std::to_string(number);
}

}  // namespace isp
