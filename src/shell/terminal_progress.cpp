#include "shell/terminal_progress.h"

#include <algorithm>

#include "platform/terminal_text.h"

namespace isp {

namespace {

// The text as the terminal may show it: no control bytes, which could move
// the cursor or change the terminal's state (TerminalSafe), and no bytes of
// another character set, so one byte is one column; blanks at either end
// dropped.
std::string Printable(const std::string& text) {
    const std::size_t first = text.find_first_not_of(std::string(" \0", 2));
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(std::string(" \0", 2));
    std::string out = TerminalSafe(text.substr(first, last - first + 1));
    for (char& c : out)
        if (static_cast<unsigned char>(c) > 0x7E) c = '?';
    return out;
}

// 1850 as "1,850".
std::string Grouped(uint64_t n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return digits;
}

// 41 as "0:41", 3723 as "1:02:03".
std::string Clock(int64_t seconds) {
    const int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    auto two = [](int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return h > 0 ? std::to_string(h) + ":" + two(m) + ":" + two(s)
                 : std::to_string(m) + ":" + two(s);
}

}  // namespace

std::string FormatProgress(const ProgressFigures& f, int columns) {
    std::string line;
    auto part = [&line](const std::string& text) {
        if (text.empty()) return;
        if (!line.empty()) line += "  ";
        line += text;
    };
    part(Printable(f.step));
    part(Printable(f.status));
    if (f.percent >= 0) part(std::to_string(f.percent) + "%");
    if (f.bytesPerSecond > 0) part(Grouped(f.bytesPerSecond) + " B/s");
    if (f.secondsLeft >= 0) part(Clock(f.secondsLeft) + " left");
    if (columns > 0 && line.size() > static_cast<std::size_t>(columns - 1))
        line.resize(columns - 1);
    return line;
}

void TerminalProgress::Start(Sink sink, int columns, ByteCount bytes) {
    sink_ = std::move(sink);
    bytes_ = std::move(bytes);
    columns_ = columns;
    step_ = ProgressFigures{};
    stepStart_ = inner_.TickCount();
    stepBytes_ = bytes_ ? bytes_() : 0;
    fraction_ = 0;
    shown_.clear();
    drawn_ = false;
}

void TerminalProgress::Stop() {
    Clear();
    sink_ = nullptr;
    bytes_ = nullptr;
}

void TerminalProgress::Clear() {
    if (!sink_ || shown_.empty()) return;
    sink_("\r\x1b[K");
    shown_.clear();
}

void TerminalProgress::ClearLog() {
    Clear();
    inner_.ClearLog();
    step_ = ProgressFigures{};
}

void TerminalProgress::AddLine(const std::string& text) {
    // The log hands its finished line to standard output now.
    Clear();
    inner_.AddLine(text);
    if (!sink_) return;
    step_ = ProgressFigures{};
    step_.step = text;
    stepStart_ = inner_.TickCount();
    stepBytes_ = bytes_ ? bytes_() : 0;
    fraction_ = 0;
    Update();
}

void TerminalProgress::SetStatus(const std::string& text, int width) {
    inner_.SetStatus(text, width);
    if (!sink_) return;
    step_.status = text;
    Update();
}

void TerminalProgress::ShowProgress(int32_t position, int32_t total, int32_t minimumStep) {
    inner_.ShowProgress(position, total, minimumStep);
    if (!sink_) return;
    // The percentage as the log computes and takes it: only a rise of at
    // least minimumStep counts.
    int64_t p = total != 0 ? static_cast<int64_t>(position) * 100 / total : position;
    p = std::clamp<int64_t>(p, 0, 100);
    if (p - step_.percent >= static_cast<int64_t>(minimumStep)) step_.percent = static_cast<int>(p);
    // The time left follows every step forward, not only whole percents, so
    // it counts down smoothly instead of climbing between two of them.
    const double fraction =
        total != 0 ? std::clamp(static_cast<double>(position) / total, 0.0, 1.0) : p / 100.0;
    if (step_.percent >= 0 && fraction > fraction_) fraction_ = fraction;
    Update();
}

void TerminalProgress::ProcessMessages(int wakeFd) {
    inner_.ProcessMessages(wakeFd);
    Update();  // rate and time left move on while the log stands still
}

void TerminalProgress::WaitUntil(int wakeFd, uint32_t deadlineTick) {
    inner_.WaitUntil(wakeFd, deadlineTick);
    Update();
}

ProgressFigures TerminalProgress::Figures(uint32_t now) const {
    ProgressFigures f = step_;
    const uint32_t elapsed = now - stepStart_;
    if (elapsed < kSettleMs) return f;
    const uint64_t bytes = bytes_ ? bytes_() : 0;
    const uint64_t moved = bytes > stepBytes_ ? bytes - stepBytes_ : 0;
    f.bytesPerSecond = static_cast<uint32_t>(moved * 1000 / elapsed);
    if (f.percent >= 0 && fraction_ > 0 && fraction_ < 1)
        f.secondsLeft = static_cast<int64_t>(elapsed * (1 - fraction_) / fraction_ / 1000 + 0.5);
    return f;
}

void TerminalProgress::Update() {
    if (!sink_) return;
    const uint32_t now = inner_.TickCount();
    if (drawn_ && now - lastDraw_ < kRedrawMs) return;
    const std::string text = FormatProgress(Figures(now), columns_);
    if (text == shown_) return;
    // "\x1b[K" erases what a longer earlier showing left right of the text.
    sink_("\r" + text + "\x1b[K");
    shown_ = text;
    drawn_ = true;
    lastDraw_ = now;
}

}  // namespace isp
