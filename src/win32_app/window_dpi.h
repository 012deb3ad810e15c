// The window's layout is given in pixels at 96 DPI; on a monitor of another
// DPI every place, size and font is scaled by DPI / 96, so the window keeps
// its proportions and stays sharp instead of being stretched as a bitmap.
#pragma once

#include <windows.h>

#include "window/window_view.h"

namespace isp::win32app {

constexpr int kLayoutDpi = 96;

// The DPI of the monitor the window is on (GetDpiForWindow where Windows
// has it, Windows 10 1607 and later), else the screen's; nullptr: the
// screen's.
int WindowDpi(HWND window);

// Layout pixels at the DPI given.
int ScaledPixels(int pixels, int dpi);
PixelRect ScaledRect(const PixelRect& place, int dpi);

// The outer size of a window whose client area is width x height at that
// DPI (its frame and caption at that DPI where Windows can tell).
SIZE FrameSize(int width, int height, DWORD style, int dpi);

}  // namespace isp::win32app
