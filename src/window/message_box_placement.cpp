#include "window/message_box_placement.h"

#include <algorithm>

namespace isp {

PixelPoint MessageBoxPlacement(const PixelRect& screen, const PixelRect& log, int boxWidth,
                               int boxHeight) {
    const int screenRight = screen.left + screen.width;
    const int screenBottom = screen.top + screen.height;
    int left = log.left + (log.width - boxWidth) / 2;
    left = std::max(screen.left, std::min(left, screenRight - boxWidth));
    const int below = log.top + log.height;
    const int above = log.top - boxHeight;
    int top;
    if (below + boxHeight <= screenBottom) {
        top = below;
    } else if (above >= screen.top) {
        top = above;
    } else {
        // A screen too low for either: as far from the log's end as it goes.
        top = screen.top;
    }
    return PixelPoint{left, top};
}

}  // namespace isp
