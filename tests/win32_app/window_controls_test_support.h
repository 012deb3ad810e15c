// A parent window for the controls under test, and the pixels a window
// paints, read back through WM_PRINTCLIENT into a bitmap of their own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace isp::win32app::test {

inline constexpr char kNoWindowHelp[] =
    "no window could be made: under wine the tests need an X screen (DISPLAY); "
    "scripts/test-windows starts one";

// A top-level window of the main window's client size, not shown unless
// a test shows it.  Its children are clipped from its own paint unless the
// test asks for a parent that paints over them.
class ParentWindow {
  public:
    explicit ParentWindow(DWORD clipping = WS_CLIPCHILDREN) {
        hwnd_ =
            ::CreateWindowExW(0, L"STATIC", nullptr, WS_OVERLAPPED | WS_CAPTION | clipping, 0, 0,
                              656, 292, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    }
    ~ParentWindow() {
        if (hwnd_) ::DestroyWindow(hwnd_);
    }
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;
    HWND Handle() const { return hwnd_; }

  private:
    HWND hwnd_ = nullptr;
};

// The system colour as a pixel of a 32-bit bitmap (0xRRGGBB).
inline uint32_t PixelOf(COLORREF colour) {
    return (static_cast<uint32_t>(GetRValue(colour)) << 16) |
           (static_cast<uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

// The pixels of a window's client area, 0xRRGGBB, row by row: what the
// screen shows now, or what the window paints when asked.
inline std::vector<uint32_t> Pixels(HWND window, int width, int height, bool fromScreen) {
    std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height, 0);
    HDC dc = ::CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    if (fromScreen) {
        HDC screen = ::GetDC(window);
        ::BitBlt(dc, 0, 0, width, height, screen, 0, 0, SRCCOPY);
        ::ReleaseDC(window, screen);
    } else {
        ::SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    }
    ::GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = p[i] & 0xFFFFFFu;
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return pixels;
}

inline std::vector<uint32_t> Painted(HWND window, int width, int height) {
    return Pixels(window, width, height, false);
}

inline std::vector<uint32_t> OnScreen(HWND window, int width, int height) {
    return Pixels(window, width, height, true);
}

}  // namespace isp::win32app::test
