// Where a question or information box stands: the operator answers it by
// what the log's last lines say (the versions in hardware and in file), so
// it stands clear of the log, below it where the screen has room, else
// above it over the label, centred on the log across.
#pragma once

#include "window/window_layout.h"

namespace isp {

// screen and log in screen pixels; the box's top-left corner.
PixelPoint MessageBoxPlacement(const PixelRect& screen, const PixelRect& log, int boxWidth,
                               int boxHeight);

}  // namespace isp
