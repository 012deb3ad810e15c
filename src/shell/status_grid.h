// The text grid behind the status log: a fixed store of monospaced lines,
// the status column and percentage at the right end of the current line, and
// the application title each change implies.  It knows nothing of drawing;
// the cell size is an input, and each operation tells the caller what to draw.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace isp {

class StatusGrid {
  public:
    static constexpr int kMaxColumns = 255;
    static constexpr int kMaxRows = 256;
    static constexpr int kNoPercent = -100;

    // What an operation changed, so the view can draw exactly that.
    struct Change {
        bool changed = false;  // false: the call was ignored, nothing to draw
        // Draw lines firstLine .. lastLine whole (1-based; 0 = none).
        int firstLine = 0;
        int lastLine = 0;
        // Draw only the text at column `column` (0-based) of line `line`.
        int partLine = 0;
        int partColumn = 0;
        std::string partText;
        // Invert the pixels of line `invertLine` right of this percent mark.
        int invertLine = 0;
        int invertPercent = 0;
        // The text shown after the caption in the application title; empty
        // with titleCaptionOnly set means the caption alone.
        bool titleCaptionOnly = false;
        std::string titleTail;
    };

    // Measures the grid for a control of the given size and empties the log.
    // Cells smaller than one pixel count as one pixel.  LastPercent is kept.
    void Clear(int controlWidth, int controlHeight, int charWidth, int lineHeight);

    Change Add(const std::string& text);
    Change Status(const std::string& text, int width);
    Change Progress(int32_t position, int32_t total, int32_t minimumStep);

    // Hands the current line to the finished-line sink (the end of the log's
    // life, or a reader who must see it now); a later Add or Clear does the
    // same for the line it ends.  A line changed after it was handed on is
    // handed on again when it ends.
    void Finish();

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    int LineCount() const { return lineCount_; }
    int LastPercent() const { return lastPercent_; }
    int CharWidth() const { return charWidth_; }
    int LineHeight() const { return lineHeight_; }
    // Line i (1-based); empty above LineCount.
    std::string Line(int i) const;

    // Receives every line once it is finished, trailing blanks removed.
    std::function<void(const std::string&)> onLineFinished;

  private:
    void SetLine(int i, const std::string& text);
    void EmitCurrent();

    int charWidth_ = 1;
    int lineHeight_ = 1;
    int columns_ = 0;
    int rows_ = 0;
    int lineCount_ = 0;
    int lastPercent_ = kNoPercent;
    bool currentEmitted_ = true;
    // Length-prefixed lines, entry 0 unused so lines are numbered 1 .. 256.
    std::array<std::array<unsigned char, 256>, kMaxRows + 1> lines_{};
};

// Drops the first ':' and everything after it (the title shows only the part
// of a log text before a colon).
std::string CutAtColon(const std::string& text);

}  // namespace isp
