/*
 * Converts layout pixels to a monitor's DPI and finds that DPI. Calls that older Windows lacks are
 * looked up in user32 at run time, so the program still starts there and falls back to the
 * screen's DPI or frame metrics.
 */
#include "win32_app/window_dpi.h"

namespace isp::win32app {

namespace {

// A function of user32 that older Windows lacks, or nullptr.
template <typename Function>
Function User32Function(const char* name) {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    FARPROC found = user32 ? ::GetProcAddress(user32, name) : nullptr;
    // Through the generic function type, which any function type converts to.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

int ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : kLayoutDpi;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kLayoutDpi;
}

}  // namespace

int WindowDpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    if (window && getDpiForWindow) {
        // Zero means the handle was not a valid window; the screen's DPI then serves.
        const UINT dpi = getDpiForWindow(window);
        if (dpi > 0) return static_cast<int>(dpi);
    }
    return ScreenDpi();
}

// MulDiv rounds to the nearest pixel: 11 at 120 DPI is 13.75, giving 14.
int ScaledPixels(int pixels, int dpi) {
    return ::MulDiv(pixels, dpi, kLayoutDpi);
}

PixelRect ScaledRect(const PixelRect& place, int dpi) {
    // The edges are scaled, so neighbouring places stay neighbours.
    const int left = ScaledPixels(place.left, dpi);
    const int top = ScaledPixels(place.top, dpi);
    // At 144 DPI, left 1 and width 1 give edges 2 and 3, so width 1; scaling the width alone would
    // give 2 and overlap the neighbour.
    return PixelRect{left, top, ScaledPixels(place.left + place.width, dpi) - left,
                     ScaledPixels(place.top + place.height, dpi) - top};
}

SIZE FrameSize(int width, int height, DWORD style, int dpi) {
    using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    const auto adjustForDpi = User32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, width, height};
    if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, 0, static_cast<UINT>(dpi)))
        ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    // The adjusted left and top are usually negative, so the size is the difference of the edges.
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace isp::win32app
