/*
 * Turns an argument such as "7-10,12" into port numbers in the order given. IsPortList only looks
 * at the shape of the argument; ParsePortList splits it at commas, then at dashes, and has
 * ReadPort check each end.
 */
#include "station_app/port_list.h"

#include <algorithm>

#include "shell/command_line.h"

namespace isp::station {

namespace {

constexpr int32_t kLowestPort = 1;
constexpr int32_t kHighestPort = 256;

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, from)) {
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    // The rest is added even when empty, so there is at least one part, and "7," yields an empty
    // item that ReadPort refuses.
    parts.push_back(text.substr(from));
    return parts;
}

bool ReadPort(const std::string& text, int32_t& port, std::string& error) {
    // ConvertInteger takes a sign too: a "-" here is always a range's.
    if (text.empty() || text.find_first_of("+-") != std::string::npos ||
        !ConvertInteger(text, port) || port < kLowestPort || port > kHighestPort) {
        error = "\"" + text + "\" is not a port number from 1 to 256";
        return false;
    }
    return true;
}

}  // namespace

bool IsPortList(const std::string& argument) {
    // A leading dash marks an option, not a range.
    if (argument.empty() || argument[0] == '-') return false;
    return argument.find(',') != std::string::npos || argument.find('-', 1) != std::string::npos;
}

bool ParsePortList(const std::string& argument, std::vector<int32_t>& ports, std::string& error) {
    ports.clear();
    for (const std::string& item : Split(argument, ',')) {
        const std::vector<std::string> ends = Split(item, '-');
        int32_t low = 0, high = 0;
        if (ends.size() > 2) {
            error = "\"" + item + "\" is not a port or a range of ports";
            return false;
        }
        // A single port has one part, which is both front and back, so 7 is read as the range 7 to
        // 7.
        if (!ReadPort(ends.front(), low, error) || !ReadPort(ends.back(), high, error))
            return false;
        if (high < low) {
            error = "the range \"" + item + "\" runs backwards";
            return false;
        }
        for (int32_t port = low; port <= high; ++port) {
            // Overlaps count as well: "7-9,8" fails at the second 8, with 7, 8 and 9 already in
            // ports.
            if (std::find(ports.begin(), ports.end(), port) != ports.end()) {
                error = "port " + std::to_string(port) + " is listed twice";
                return false;
            }
            ports.push_back(port);
        }
    }
    return true;
}

}  // namespace isp::station
