// The fonts of the Win32 window: Courier New at a pixel or point size (the
// program label and the status log), falling back to the nearest fixed-pitch
// face where Courier New is not installed, and the window's own font.
#pragma once

#include <windows.h>

#include <string>

namespace isp::win32app {

// Courier New with characters `pixels` high (the cell height without its
// internal leading), or the nearest fixed-pitch font.  The caller owns it.
HFONT CreateCourierNewPixels(int pixels);

// Courier New of `points` at `dpi` (0: the screen's vertical resolution).
HFONT CreateCourierNewPoints(int points, int dpi = 0);

// The window's font: "MS Sans Serif" 11 pixels high at 96 DPI, scaled to `dpi`.
HFONT CreateWindowFont(int dpi = 96);

// The face a font resolves to on the screen (for tests and diagnostics).
std::wstring FontFaceName(HFONT font);

// Whether a font resolves to a face whose characters all have one width.
bool IsFixedPitch(HFONT font);

// A text of the log as the window shows it: each byte one character
// (Latin-1), so a line keeps one character per cell.
std::wstring WideOfLatin1(const std::string& text);

}  // namespace isp::win32app
