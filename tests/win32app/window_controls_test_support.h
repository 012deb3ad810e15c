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

// A top-level window, not shown, of the main window's client size.
class ParentWindow {
  public:
    ParentWindow() {
        hwnd_ = ::CreateWindowExW(0, L"STATIC", L"ISP", WS_OVERLAPPED | WS_CAPTION, 0, 0, 656, 292,
                                  nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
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

// What `window` paints into its client area, 0xRRGGBB, row by row.
inline std::vector<uint32_t> Painted(HWND window, int width, int height) {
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
    ::SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    ::GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = p[i] & 0xFFFFFFu;
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return pixels;
}

}  // namespace isp::win32app::test
