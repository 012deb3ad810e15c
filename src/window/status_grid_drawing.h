// What a change of the status grid asks a view to draw, in the order the log
// draws it, for any drawing surface: the Qt control and the Win32 control
// both draw through this, so they show the same pixels for the same calls.
#pragma once

#include <string>

#include "shell/status_grid.h"

namespace isp {

class StatusGridSurface {
  public:
    virtual ~StatusGridSurface() = default;
    // Draws text in opaque character cells from `column` (0-based) of line
    // `line` (1-based); the text is never empty.
    virtual void DrawCells(int line, int column, const std::string& text) = 0;
    // Inverts every pixel of line `line` from the percent mark to the right
    // edge of the control (see InvertMark).
    virtual void InvertRight(int line, int percent) = 0;
};

// The lines a change drew on, top to bottom (1-based); empty when none.
struct LineSpan {
    int top = 0;
    int bottom = -1;
    bool Empty() const { return top > bottom; }
};

// Draws what the change asks for: whole lines (empty ones draw nothing),
// then the status text, then the inverted bar.  Nothing for an ignored call.
LineSpan DrawChange(const StatusGrid& grid, const StatusGrid::Change& change,
                    StatusGridSurface& surface);

// The first inverted pixel column of a bar at `percent` on a control `width`
// pixels wide: at 100 % none is inverted, at 0 % the whole row.
int InvertMark(int width, int percent);

}  // namespace isp
