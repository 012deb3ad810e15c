/*
 * Computes the window's position and its texts from plain values, without touching a window.
 */
#include "window/window_layout.h"

#ifndef ISP_TOOL_VERSION
#define ISP_TOOL_VERSION "1.0"
#endif

namespace isp {

PixelPoint WindowPlacement(const PixelRect& screen, int windowWidth, int windowHeight) {
    int top = (screen.height - windowHeight) / 2;
    // Sits 120 pixels above centre, but not above the screen's top: a centred top of 290 becomes
    // 170, and 90 becomes 0.
    top = top < 120 ? 0 : top - 120;
    int left = (screen.width - windowWidth) / 2;
    if (left < 0) left = 0;
    return {screen.left + left, screen.top + top};
}

std::string WindowTitle(const std::string& caption, bool captionOnly, const std::string& tail) {
    return captionOnly ? caption : caption + " - " + tail;
}

std::string LabelText(const std::string& packageText) {
    std::string text;
    text.reserve(packageText.size());
    for (std::size_t i = 0; i < packageText.size(); ++i) {
        // Drops a carriage return only before a line feed; a lone one stays.
        if (packageText[i] == '\r' && i + 1 < packageText.size() && packageText[i + 1] == '\n')
            continue;
        text += packageText[i];
    }
    return text;
}

std::string VersionPanelText() {
    // Adjacent literals are joined by the compiler, so ISP_TOOL_VERSION must be a quoted string.
    return " ISP version " ISP_TOOL_VERSION;
}

}  // namespace isp
