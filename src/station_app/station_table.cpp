/*
 * Turns the rows of a batch into the text of the live table and into the control sequences that
 * redraw it. TableLines settles from the terminal's width which columns show and how wide they
 * are, then builds the heading and the rows through one lambda, so that all lines share the same
 * columns. Nothing is kept between calls: the caller passes the clock, and tells RedrawText how
 * many lines it drew last time.
 */
#include "station_app/station_table.h"

#include <algorithm>
#include <cstdio>

#include "station_app/station_text.h"

namespace isp::station {

namespace {

constexpr std::size_t kPortWidth = 6;     // "COM256"
constexpr std::size_t kPercentWidth = 5;  // "100 %"
constexpr std::size_t kTimeWidth = 6;     // "123:59"
constexpr std::size_t kResultWidth = 17;  // "no usable program"
constexpr std::size_t kRateWidth = 7;     // "12345/s"
constexpr std::size_t kLeastStepWidth = 10;
constexpr std::size_t kLeastProgramWidth = 12;
constexpr std::size_t kStepWidth = 17;  // "Starting ISP mode": more goes to the program
constexpr std::size_t kDefaultColumns = 80;

// Gives exactly width characters. Longer text is cut first, as width - text.size() would wrap
// around for it.
std::string Fit(const std::string& text, std::size_t width, bool right = false) {
    if (text.size() >= width) return text.substr(0, width);
    const std::string pad(width - text.size(), ' ');
    return right ? pad + text : text + pad;
}

// Hours stay in the minutes: 7439000 ms are 7439 s, shown as 123:59.
std::string Minutes(uint32_t ms) {
    char text[16];
    std::snprintf(text, sizeof text, "%u:%02u", ms / 60000, ms / 1000 % 60);
    return text;
}

// The progress's positions per second: blocks for programming and verify.
std::string Rate(int64_t positions, uint32_t ms) {
    const double rate = positions * 1000.0 / ms;
    char text[32];
    std::snprintf(text, sizeof text, rate < 10 ? "%.1f/s" : "%.0f/s", rate);
    return text;
}

}  // namespace

std::vector<std::string> TableLines(const std::vector<UnitRow>& rows, uint32_t nowMs, int columns,
                                    bool colour) {
    const std::size_t width =
        (columns > 0 ? static_cast<std::size_t>(columns) : kDefaultColumns + 1) - 1;
    // The columns that fit, dropped from the least needed.
    std::size_t fixed = kPortWidth + 1 + kResultWidth;
    // Each flag requires the one before it, so the columns go in a fixed order. With fixed at 24,
    // the step needs a width of 35, the time 42, the percent 48 and the time left 55.
    bool showStep = width >= fixed + 1 + kLeastStepWidth;
    bool showTime = showStep && width >= fixed + 2 + kLeastStepWidth + kTimeWidth;
    bool showPercent =
        showTime && width >= fixed + 3 + kLeastStepWidth + kTimeWidth + kPercentWidth;
    bool showLeft =
        showPercent && width >= fixed + 4 + kLeastStepWidth + 2 * kTimeWidth + kPercentWidth;
    // The step gets what the others leave: a width of 79 gives 79 - 24 - 1 - 7 - 6 - 7 = 34. Below
    // 25 the unsigned sum wraps, so stepWidth must be reset when the step is hidden.
    std::size_t stepWidth = width - fixed - 1 - (showTime ? kTimeWidth + 1 : 0) -
                            (showPercent ? kPercentWidth + 1 : 0) - (showLeft ? kTimeWidth + 1 : 0);
    if (!showStep) stepWidth = 0;
    // The program and the rate only once the others fit; the program takes
    // what the step leaves.
    const bool showProgram = showLeft && stepWidth >= kLeastStepWidth + 1 + kLeastProgramWidth;
    const bool showRate =
        showProgram && stepWidth >= kLeastStepWidth + 2 + kLeastProgramWidth + kRateWidth;
    if (showRate) stepWidth -= kRateWidth + 1;
    std::size_t programWidth = 0;
    if (showProgram) {
        const std::size_t shared = stepWidth - 1;
        // The 34 above become 26 after the rate and 25 after the blank between program and step;
        // the step then gets min(17, 25 - 12) = 13 and the program 12. shared is at least 22 here,
        // so the subtraction cannot wrap.
        stepWidth = std::max(kLeastStepWidth, std::min(kStepWidth, shared - kLeastProgramWidth));
        programWidth = shared - stepWidth;
    }

    auto line = [&](const std::string& port, const std::string& program, const std::string& step,
                    const std::string& percent, const std::string& rate, const std::string& left,
                    const std::string& time, const std::string& result, const char* colourCode) {
        std::string text = Fit(port, kPortWidth);
        if (showProgram) text += " " + Fit(program, programWidth);
        if (showStep) text += " " + Fit(step, stepWidth);
        if (showPercent) text += " " + Fit(percent, kPercentWidth, true);
        if (showRate) text += " " + Fit(rate, kRateWidth, true);
        if (showLeft) text += " " + Fit(left, kTimeWidth, true);
        if (showTime) text += " " + Fit(time, kTimeWidth, true);
        const std::size_t room = width > text.size() + 1 ? width - text.size() - 1 : 0;
        std::string shown = Fit(result, std::min(kResultWidth, room));
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        // Colour codes take no room on the screen, so they are added only after the text has been
        // cut to its width.
        if (colour && colourCode && !shown.empty()) shown = colourCode + shown + "\x1b[0m";
        return text + " " + shown;
    };
    std::vector<std::string> lines;
    lines.push_back(
        line("Port", "Program", "Step", "%", "Rate", "Left", "Time", "Result", nullptr));
    for (const UnitRow& row : rows) {
        // The percent belongs to longStep; once the log has moved on to another step it is stale
        // and stays hidden.
        const bool percentOfThisStep = !row.ended && row.percent >= 0 && row.longStep == row.step;
        const uint32_t ms = row.ended ? row.elapsedMs : nowMs - row.startedMs;
        const char* colourCode = nullptr;
        std::string result = "running";
        if (row.ended) {
            result = ResultWords(row.exitCode);
            colourCode = CountedExitCode(row) >= 5 ? "\x1b[32m" : "\x1b[31m";
        }
        // The time left of a long step, at the rate it has gone so far.
        std::string left;
        // 0 percent would divide by zero. 30 s spent at 25 % give 30000 * 75 / 25 = 90000 ms,
        // shown as 1:30; the product is 64 bits wide because long steps could overflow 32.
        if (percentOfThisStep && row.percent > 0 && row.percent < 100) {
            const uint64_t spent = nowMs - row.longStepStartMs;
            left = Minutes(static_cast<uint32_t>(spent * (100 - row.percent) / row.percent));
        }
        std::string rate;
        // The first progress of a step sets the start position, so a rate appears only once a
        // later one has moved past it.
        const uint32_t stepMs = nowMs - row.longStepStartMs;
        if (percentOfThisStep && row.position > row.longStepStartPosition && stepMs > 0)
            rate = Rate(row.position - row.longStepStartPosition, stepMs);
        lines.push_back(line(row.portName, ProgramText(row, programWidth), CompactLine(row.step),
                             percentOfThisStep ? std::to_string(row.percent) + " %" : "", rate,
                             left, Minutes(ms), result, colourCode));
    }
    return lines;
}

// Each line ends in a newline, which leaves the cursor just below the table, where the next call
// counts up from. Nothing else may be written in between, and lines must not be fewer than
// drawnBefore, since rows below the last one are not cleared.
std::string RedrawText(const std::vector<std::string>& lines, std::size_t drawnBefore) {
    std::string text;
    if (drawnBefore > 0) text += "\x1b[" + std::to_string(drawnBefore) + "A";
    for (const std::string& line : lines) text += "\r" + line + "\x1b[K\n";
    return text;
}

// The progress's positions per second: blocks for programming and verify.
std::string Rate(int64_t positions, uint32_t ms) {
    const double rate = positions * 1000.0 / ms;
    char text[32];
    std::snprintf(text, sizeof text, rate < 10 ? "%.1f/s" : "%.0f/s", rate);
    return text;
}

}  // namespace isp::station
