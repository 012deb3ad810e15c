/*
 * Reads a station's arguments into StationOptions: the port list first, then options and at most
 * one mode word in any order. Parsing stops at the first argument it cannot take, with the reason
 * in error, and options may then be partly filled.
 */
#include "station_app/station_options.h"

#include "platform/bytes.h"
#include "shell/command_line.h"
#include "station_app/port_list.h"

namespace isp::station {

namespace {

constexpr int32_t kMostBatches = 1000000;
constexpr int32_t kLongestPauseSeconds = 86400;

bool ReadCount(const std::vector<std::string>& args, std::size_t& i, int32_t lowest,
               int32_t highest, int& value, std::string& error) {
    const std::string& option = args[i];
    int32_t number = 0;
    // A sign is refused before conversion, so "+5" fails as "-5" does. On failure neither value
    // nor i changes.
    if (i + 1 >= args.size() || args[i + 1].find_first_of("+-") != std::string::npos ||
        !ConvertInteger(args[i + 1], number) || number < lowest || number > highest) {
        error = option + " needs a number from " + std::to_string(lowest) + " to " +
                std::to_string(highest);
        return false;
    }
    value = number;
    // Leaves i on the number, so the caller's loop steps on to the next option.
    ++i;
    return true;
}

}  // namespace

bool ParseStationOptions(const std::vector<std::string>& args, StationOptions& options,
                         std::string& error) {
    options = StationOptions{};
    if (args.empty() || !ParsePortList(args[0], options.ports, error)) {
        // An empty argument list never reaches ParsePortList, so the reason is set here.
        if (args.empty()) error = "no ports given";
        return false;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--batches") {
            if (!ReadCount(args, i, 1, kMostBatches, options.batches, error)) return false;
        } else if (arg == "--pause") {
            if (!ReadCount(args, i, 0, kLongestPauseSeconds, options.pauseSeconds, error))
                return false;
        } else if (arg == "--log-dir") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "--log-dir needs a folder";
                return false;
            }
            options.logDir = args[++i];
        } else if (!options.modeGiven && arg.rfind("--", 0) != 0) {
            // The mode is compared and stored in upper case. Once one is set, a second such word
            // falls through to the last branch and is refused.
            const std::string word = UpperCopy(arg);
            if (word != "AUTO" && word != "FULLAUTO" && word != "AUTODEFAULT" &&
                word != "FULLAUTODEFAULT") {
                error =
                    "\"" + arg + "\" is not a mode (AUTO, FULLAUTO, AUTODEFAULT, FULLAUTODEFAULT)";
                return false;
            }
            options.mode = word;
            options.modeGiven = true;
        } else {
            error = "\"" + arg + "\" is not understood here";
            return false;
        }
    }
    return true;
}

}  // namespace isp::station
