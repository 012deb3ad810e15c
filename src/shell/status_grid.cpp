/*
 * Keeps the log as fixed rows of text and tells the caller after each change what to redraw. Add
 * opens a new current line, and Status and Progress overwrite its right end. A line goes to
 * onLineFinished when Add, Clear or Finish ends it, with currentEmitted_ guarding against handing
 * it on twice unchanged. Clear has to come first, since Add ignores text while the grid has no
 * columns or rows.
 */
#include "shell/status_grid.h"

#include <algorithm>

namespace isp {

namespace {

// Texts of the log are at most 255 bytes long.
std::string Cut255(const std::string& text) {
    return text.substr(0, 255);
}

std::string TrimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

std::string CutAtColon(const std::string& text) {
    std::string::size_type colon = text.find(':');
    return colon == std::string::npos ? text : text.substr(0, colon);
}

std::string StatusGrid::Line(int i) const {
    if (i < 1 || i > kMaxRows) return {};
    const auto& entry = lines_[i];
    // Built from the stored length, so a zero byte inside the text does not end it.
    return std::string(reinterpret_cast<const char*>(entry.data() + 1), entry[0]);
}

// Unlike Line, this does not check i: the caller keeps it within 1 to kMaxRows.
void StatusGrid::SetLine(int i, const std::string& text) {
    auto& entry = lines_[i];
    std::size_t n = std::min<std::size_t>(text.size(), 255);
    entry[0] = static_cast<unsigned char>(n);
    std::copy(text.begin(), text.begin() + n, entry.begin() + 1);
}

void StatusGrid::EmitCurrent() {
    if (lineCount_ > 0 && !currentEmitted_ && onLineFinished) {
        onLineFinished(TrimRight(Line(lineCount_)));
    }
    // Set even without a sink, so a sink attached later does not receive this line.
    currentEmitted_ = true;
}

void StatusGrid::Finish() {
    EmitCurrent();
}

void StatusGrid::Clear(int controlWidth, int controlHeight, int charWidth, int lineHeight) {
    // Has to happen before the rows are emptied and lineCount_ drops to 0, or the last line would
    // be lost.
    EmitCurrent();
    charWidth_ = std::max(charWidth, 1);
    lineHeight_ = std::max(lineHeight, 1);
    // 640 pixels at 8 a character give 80 columns; 2400 would give 300 and are held to 255.
    columns_ = std::clamp(controlWidth / charWidth_, 0, kMaxColumns);
    rows_ = std::clamp(controlHeight / lineHeight_, 0, kMaxRows);
    for (int i = 1; i <= rows_; ++i) lines_[i][0] = 0;
    lineCount_ = 0;
}

StatusGrid::Change StatusGrid::Add(const std::string& rawText) {
    Change change;
    // A control smaller than one cell has nowhere to put a line.
    if (columns_ == 0 || rows_ == 0) return change;
    // The old line goes out before scrolling moves it away from row lineCount_.
    EmitCurrent();
    if (lineCount_ < rows_) {
        ++lineCount_;
    } else {
        // Full: the top line is dropped and every line moves up one.
        for (int i = 1; i < rows_; ++i) lines_[i] = lines_[i + 1];
    }
    std::string padded = Cut255(rawText);
    // Padding to the full width lets Status and Progress cut the line at a fixed column.
    if (static_cast<int>(padded.size()) < columns_) padded.resize(columns_, ' ');
    SetLine(lineCount_, padded.substr(0, columns_));
    currentEmitted_ = false;
    // At -100 even a first 0% counts as a rise of 100, so it passes a minimumStep of up to 100.
    lastPercent_ = kNoPercent;

    change.changed = true;
    change.firstLine = 1;
    change.lastLine = rows_;
    change.titleTail = CutAtColon(padded);
    return change;
}

StatusGrid::Change StatusGrid::Status(const std::string& text, int width) {
    Change change;
    if (lineCount_ == 0) return change;
    std::string s = text.substr(0, columns_);
    if (width != 0) {
        // "OK" with width 6 gets 4 blanks in front; on 80 columns it then starts at column 74.
        int pad = std::min(width, columns_) - static_cast<int>(s.size());
        if (pad > 0) s.insert(0, pad, ' ');
    }
    int keep = columns_ - static_cast<int>(s.size());
    SetLine(lineCount_, Line(lineCount_).substr(0, keep) + s);
    currentEmitted_ = false;  // a line handed on early is handed on again, changed

    change.changed = true;
    if (lastPercent_ < 0) {
        change.partLine = lineCount_;
        change.partColumn = keep;
        change.partText = s;
    } else {
        // Redrawing the whole line also wipes the inverted bar from its cells.
        change.firstLine = change.lastLine = lineCount_;
    }
    change.titleCaptionOnly = true;
    return change;
}

StatusGrid::Change StatusGrid::Progress(int32_t position, int32_t total, int32_t minimumStep) {
    Change change;
    if (lineCount_ == 0) return change;
    // Widened to 64 bits because position * 100 overflows 32 bits above 21,474,836. With a total
    // of 0, position is itself the percentage.
    int64_t p = total != 0 ? static_cast<int64_t>(position) * 100 / total : position;
    p = std::clamp<int64_t>(p, 0, 100);
    // After 40% with a minimumStep of 5, 44% is ignored and 45% is taken.
    if (p - lastPercent_ < static_cast<int64_t>(minimumStep)) return change;
    lastPercent_ = static_cast<int>(p);

    std::string s = std::to_string(p) + "%";
    // A line narrower than the percentage shows its right end.
    if (static_cast<int>(s.size()) > columns_) s = s.substr(s.size() - columns_);
    int keep = columns_ - static_cast<int>(s.size());
    std::string before = Line(lineCount_).substr(0, keep);
    SetLine(lineCount_, before + s);
    currentEmitted_ = false;

    change.changed = true;
    change.firstLine = change.lastLine = lineCount_;
    change.invertLine = lineCount_;
    change.invertPercent = lastPercent_;
    change.titleTail = CutAtColon(s + " - " + before);
    return change;
}

}  // namespace isp
