/*
 * Turns the raw output and events of the children into row fields, and the rows into the lines a
 * station prints. TakeWholeLines cuts both streams into lines; log lines then go through
 * CompactLine and PrefixedLine, while event lines go to TakeEvent, whose fields EndLine,
 * ProgramText and the live table read. The functions keep no state of their own: partial lines and
 * progress live in the strings and rows the caller passes in.
 */
#include "station_app/station_text.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/terminal_text.h"

namespace isp::station {

namespace {

std::string Seconds(uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

}  // namespace

// With "Era" pending, the output "sing\r\nVer" returns "Erasing" and leaves "Ver" pending. A
// "\r\n" split over two calls needs no special care, as its "\n" then only makes an empty line.
// The last line of a run without an end of line stays in pending for the caller to take.
std::vector<std::string> TakeWholeLines(std::string& pending, const std::string& output) {
    std::vector<std::string> lines;
    for (char c : output) {
        if (c == '\n' || c == '\r') {
            lines.push_back(pending);
            pending.clear();
        } else {
            pending += c;
        }
    }
    // Empty lines (the second end of "\r\n" too) carry nothing worth a line.
    lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
    return lines;
}

std::string CompactLine(const std::string& line) {
    std::string compact;
    // Blanks are only counted here and written before the next other character, so those at the
    // end are never written and those at the start are skipped while compact is empty.
    std::size_t blanks = 0;
    for (char c : TerminalSafe(line)) {
        if (c == ' ' || c == '\t') {
            ++blanks;
            continue;
        }
        if (!compact.empty() && blanks > 0) compact.append(std::min<std::size_t>(blanks, 2), ' ');
        blanks = 0;
        compact += c;
    }
    return compact;
}

std::string PrefixedLine(const std::string& portName, std::size_t nameWidth,
                         const std::string& text) {
    std::string line = portName + ":";
    // The padding follows the colon: with nameWidth 5, "COM7:" gets one extra blank and "COM12:"
    // none. The test keeps the unsigned difference from wrapping for a longer name.
    line.append(nameWidth > portName.size() ? nameWidth - portName.size() : 0, ' ');
    return line + " " + text;
}

std::string EndLine(const UnitRow& row, std::size_t nameWidth) {
    // The number shown is the counted code, the same one StationExitCode takes the lowest of; the
    // words come from the run's raw exit code.
    const int code = CountedExitCode(row);
    std::string text = std::string("ended: ") + ResultWords(row.exitCode) + " (exit code " +
                       std::to_string(code) + ", " + Seconds(row.elapsedMs) + ")";
    if (code == 4 && !row.longStep.empty() && row.percent >= 0)
        text += " in " + CompactLine(row.longStep) + " at " + std::to_string(row.percent) + " %";
    if (code < 5 && !row.lastLine.empty()) text += ": " + row.lastLine;
    return PrefixedLine(row.portName, nameWidth, text);
}

bool TakeEvent(UnitRow& row, const std::string& line, uint32_t nowMs) {
    // A child's line that is not JSON, or not an event, changes nothing.
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    if (!event.is_object()) return false;
    const auto kind = event.find("event");
    if (kind == event.end() || !kind->is_string()) return false;
    const auto text = event.find("text");
    const auto percent = event.find("percent");
    // A field that is absent or no integer reads as -1.
    const auto number = [&event](const char* key) {
        const auto field = event.find(key);
        return field != event.end() && field->is_number_integer() ? field->get<int64_t>()
                                                                  : int64_t{-1};
    };
    const bool hasText = text != event.end() && text->is_string();
    if (*kind == "line" && hasText) {
        // An empty log line keeps the current step, so progress that follows still belongs to it.
        if (!text->get_ref<const std::string&>().empty()) row.step = text->get<std::string>();
    } else if (*kind == "progress" && percent != event.end() && percent->is_number_integer()) {
        row.position = number("position");
        row.total = number("total");
        // Rate and time left count from the first progress of a step, not from its log line. This
        // must run before longStep is overwritten below, or a change of step would go unnoticed.
        if (row.longStep != row.step || row.percent < 0) {
            row.longStepStartMs = nowMs;
            row.longStepStartPosition = row.position;
        }
        row.longStep = row.step;
        row.percent = percent->get<int>();
    } else if (*kind == "program" && hasText) {
        // The label's first line names the device, the rest is the version.
        const std::string& label = text->get_ref<const std::string&>();
        const std::size_t end = label.find('\n');
        // For "BOARD\r\nV1.20" the "\n" is at 6 and a "\r" before it, so the device is the first 5
        // characters and the version starts at 7. Without a "\n" the whole label is the device.
        row.device = label.substr(
            0, end != std::string::npos && end > 0 && label[end - 1] == '\r' ? end - 1 : end);
        row.version = end == std::string::npos ? std::string() : label.substr(end + 1);
    }
    // Kinds not handled above, or with unusable fields, still count as events, so the station
    // passes them on to its own event stream.
    return true;
}

std::string ProgramText(const UnitRow& row, std::size_t width) {
    const std::string device = CompactLine(row.device);
    const std::string version = CompactLine(row.version);
    std::string text = device + (device.empty() || version.empty() ? "" : " ") + version;
    // The default width is the largest size_t, so callers that give none get the full text.
    if (text.size() <= width) return text;
    // Too long: the device's name is shortened, so that the version, what
    // tells programs of one device apart, stays whole where it can.
    if (version.empty() || version.size() + 3 > width) return text.substr(0, width);
    // Two characters go to "~ ", and the test above leaves at least one for the device. In a width
    // of 12, "ABCDEFGHIJ" with "V1.20" keeps 12 - 5 - 2 = 5 and becomes "ABCDE~ V1.20".
    std::string shortened = device.substr(0, width - version.size() - 2);
    while (!shortened.empty() && shortened.back() == ' ') shortened.pop_back();
    return shortened + "~ " + version;
}

std::string OpeningLine(const std::vector<UnitRow>& rows, const std::string& mode, bool modeGiven) {
    std::string ports;
    for (const UnitRow& row : rows) ports += (ports.empty() ? "" : ", ") + row.portName;
    std::string line =
        "Station: " + std::to_string(rows.size()) + " ports (" + ports + "), " + mode;
    if (!modeGiven) line += " (no mode given: the ports are never asked anything)";
    return line;
}

std::vector<std::string> SummaryLines(int batch, const std::vector<UnitRow>& rows,
                                      uint32_t batchMs) {
    // Counts in the order of the exit codes, best first, crashes last.
    std::string counts;
    // -1 gathers every exit code outside 0 to 6, so each row is counted exactly once.
    for (int code : {6, 5, 4, 3, 2, 1, 0, -1}) {
        int count = 0;
        for (const UnitRow& row : rows)
            count += (code < 0 ? row.exitCode < 0 || row.exitCode > 6 : row.exitCode == code);
        if (count > 0)
            counts +=
                (counts.empty() ? "" : ", ") + std::to_string(count) + " " + ResultWords(code);
    }
    std::vector<std::string> lines;
    lines.push_back("Batch " + std::to_string(batch) + ": " + counts + "; " + Seconds(batchMs));
    // On a tie max_element gives the first row in list order; without rows it gives end(), which
    // must not be read.
    const auto slowest = std::max_element(
        rows.begin(), rows.end(),
        [](const UnitRow& a, const UnitRow& b) { return a.elapsedMs < b.elapsedMs; });
    if (slowest != rows.end())
        lines.push_back("Slowest: " + slowest->portName + ", " + Seconds(slowest->elapsedMs));
    lines.push_back("Exit code: " + std::to_string(StationExitCode(rows)));
    return lines;
}

std::string UnitLogName(const std::string& portName, const std::tm& batchStartUtc, int batch) {
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 become 2026-12.
    std::snprintf(stamp, sizeof stamp, "_%04d-%02d-%02d_%02d%02d%02d_batch%d.log",
                  batchStartUtc.tm_year + 1900, batchStartUtc.tm_mon + 1, batchStartUtc.tm_mday,
                  batchStartUtc.tm_hour, batchStartUtc.tm_min, batchStartUtc.tm_sec, batch);
    return portName + stamp;
}

int StationExitCode(const std::vector<UnitRow>& rows) {
    // Starts from the best code so that any row can only lower it; an empty list returns 0
    // instead, as no unit was programmed.
    int lowest = 6;
    for (const UnitRow& row : rows) lowest = std::min(lowest, CountedExitCode(row));
    return rows.empty() ? 0 : lowest;
}

}  // namespace isp::station
