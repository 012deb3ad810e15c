/*
 * Carries out a change in a fixed order and reports which lines were drawn on. Inversion comes
 * last because it acts on pixels already there; text drawn afterwards in opaque cells would cover
 * it.
 */
#include "window/status_grid_drawing.h"

#include <algorithm>

namespace isp {

LineSpan DrawChange(const StatusGrid& grid, const StatusGrid::Change& change,
                    StatusGridSurface& surface) {
    LineSpan span;
    if (!change.changed) return span;
    // Starting past the last line with bottom at -1 keeps the span empty until the first touch
    // sets both ends.
    span.top = grid.LineCount() + 1;
    const auto touched = [&](int line) {
        span.top = std::min(span.top, line);
        span.bottom = std::max(span.bottom, line);
    };
    for (int i = change.firstLine; i >= 1 && i <= change.lastLine; ++i) {
        const std::string text = grid.Line(i);
        if (text.empty()) continue;  // lines above the last one draw nothing
        surface.DrawCells(i, 0, text);
        touched(i);
    }
    if (change.partLine && !change.partText.empty()) {
        surface.DrawCells(change.partLine, change.partColumn, change.partText);
        touched(change.partLine);
    }
    if (change.invertLine) {
        surface.InvertRight(change.invertLine, change.invertPercent);
        touched(change.invertLine);
    }
    if (span.Empty()) return LineSpan{};
    return span;
}

int InvertMark(int width, int percent) {
    // Integer division rounds down: 50 % of 333 gives column 166.
    return width * percent / 100;
}

}  // namespace isp
