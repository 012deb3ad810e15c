#include "win32_app/status_log_control.h"

#include <algorithm>
#include <vector>

#include "win32_app/control_class.h"
#include "win32_app/win32_fonts.h"

namespace isp::win32app {

namespace {

constexpr wchar_t kClassName[] = L"StatusLog";

}  // namespace

StatusLogControl::~StatusLogControl() {
    DestroyControlWindow(hwnd_);
    FreeBitmap();
    if (memDc_) {
        if (firstFont_) ::SelectObject(memDc_, firstFont_);
        ::DeleteDC(memDc_);
    }
    if (font_) ::DeleteObject(font_);
}

bool StatusLogControl::Create(HWND parent, int x, int y, int width, int height) {
    if (!RegisterControlClass(kClassName, &StatusLogControl::WindowProc)) return false;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    if (!EnsureBitmap()) return false;
    hwnd_ = CreateControlWindow(kClassName, parent, x, y, width_, height_, this);
    return hwnd_ != nullptr;
}

LRESULT CALLBACK StatusLogControl::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    auto* self = ControlOf<StatusLogControl>(hwnd, message, lParam);
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // the bitmap covers the whole control
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(hwnd, &ps);
            const RECT& r = ps.rcPaint;
            if (self && self->memDc_) {
                ::BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, self->memDc_,
                         r.left, r.top, SRCCOPY);
            } else {
                ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
            }
            ::EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_PRINTCLIENT:
            // What the screen shows, drawn into a caller's DC (pictures of
            // the window, tests).
            if (self && self->memDc_)
                ::BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, self->width_, self->height_,
                         self->memDc_, 0, 0, SRCCOPY);
            return 0;
        case WM_NCDESTROY:
            if (self) self->hwnd_ = nullptr;
            break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

bool StatusLogControl::EnsureBitmap() {
    if (!memDc_) {
        memDc_ = ::CreateCompatibleDC(nullptr);
        if (!memDc_) return false;
        firstFont_ = ::GetCurrentObject(memDc_, OBJ_FONT);
    }
    if (hwnd_) {
        RECT client;
        ::GetClientRect(hwnd_, &client);
        if (client.right != width_ || client.bottom != height_) {
            FreeBitmap();
            width_ = client.right;
            height_ = client.bottom;
        }
    }
    if (bitmap_) return true;
    // A top-down DIB section: its pixels can be read without a round trip
    // through the display driver.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = std::max(width_, 1);
    info.bmiHeader.biHeight = -std::max(height_, 1);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = ::CreateDIBSection(memDc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_) return false;
    bits_ = static_cast<uint32_t*>(bits);
    HGDIOBJ previous = ::SelectObject(memDc_, bitmap_);
    if (!firstBitmap_) firstBitmap_ = previous;
    RECT all{0, 0, width_, height_};
    ::FillRect(memDc_, &all, ::GetSysColorBrush(COLOR_BTNFACE));
    return true;
}

void StatusLogControl::FreeBitmap() {
    if (!bitmap_) return;
    if (memDc_ && firstBitmap_) ::SelectObject(memDc_, firstBitmap_);
    ::DeleteObject(bitmap_);
    bitmap_ = nullptr;
    bits_ = nullptr;
}

void StatusLogControl::EnsureFont() {
    if (font_) return;
    font_ = CreateCourierNewPoints(points_, dpi_);
}

uint32_t StatusLogControl::Pixel(int x, int y) const {
    if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    ::GdiFlush();
    return bits_[static_cast<std::size_t>(y) * std::max(width_, 1) + x] & 0xFFFFFFu;
}

void StatusLogControl::Reset() {
    SetFontSize(12);
    ClearLog();
}

void StatusLogControl::SetFontSize(int points) {
    points_ = points;
    HFONT font = CreateCourierNewPoints(points_, dpi_);
    if (!font) return;
    if (memDc_ && font_) ::SelectObject(memDc_, font);
    if (font_) ::DeleteObject(font_);
    font_ = font;
}

void StatusLogControl::ClearLog() {
    if (!EnsureBitmap()) return;
    EnsureFont();
    ::SelectObject(memDc_, font_);
    // The cell is the extent of one blank in the log font.
    SIZE cell{1, 1};
    ::GetTextExtentPoint32W(memDc_, L" ", 1, &cell);
    grid_.Clear(width_, height_, cell.cx, cell.cy);
    RECT all{0, 0, width_, height_};
    ::FillRect(memDc_, &all, ::GetSysColorBrush(COLOR_BTNFACE));
    Show(all);
}

void StatusLogControl::Move(int x, int y, int width, int height, int dpi) {
    dpi_ = dpi;
    SetFontSize(points_);
    if (hwnd_) ::SetWindowPos(hwnd_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // The same lines on the new grid; they were handed on already (or will
    // be, the current one), so the finished-line sink is left out meanwhile.
    std::vector<std::string> lines;
    for (int i = 1; i <= grid_.LineCount(); ++i) lines.push_back(grid_.Line(i));
    auto sink = std::move(grid_.onLineFinished);
    grid_.onLineFinished = nullptr;
    ClearLog();
    for (const std::string& line : lines) AddLine(line);
    grid_.onLineFinished = std::move(sink);
}

void StatusLogControl::AddLine(const std::string& text) {
    Apply(grid_.Add(text));
}

void StatusLogControl::SetStatus(const std::string& text, int width) {
    Apply(grid_.Status(text, width));
}

void StatusLogControl::ShowProgress(int32_t position, int32_t total, int32_t minimumStep) {
    Apply(grid_.Progress(position, total, minimumStep));
}

void StatusLogControl::Apply(const StatusGrid::Change& change) {
    if (!change.changed || !EnsureBitmap()) return;
    EnsureFont();
    const LineSpan drawn = DrawChange(grid_, change, *this);
    if (onTitle) onTitle(change.titleCaptionOnly, change.titleTail);
    // Only the lines drawn are shown again: most changes touch one line.
    const int lh = grid_.LineHeight();
    if (!drawn.Empty()) Show(RECT{0, (drawn.top - 1) * lh, width_, drawn.bottom * lh});
}

// The colours are the system's button colours, which do not depend on the
// window's state: a disabled window (erasing, programming, verifying) shows
// the log as an enabled one does, and the bitmap keeps what was drawn.
void StatusLogControl::DrawCells(int line, int column, const std::string& text) {
    const int cw = grid_.CharWidth();
    const int lh = grid_.LineHeight();
    const int count = std::min(static_cast<int>(text.size()), grid_.Columns() - column);
    if (count <= 0) return;
    const std::wstring wide = WideOfLatin1(text.substr(0, count));
    // One advance per cell keeps the grid exact whatever the font's widths.
    const std::vector<INT> advances(count, cw);
    const RECT cells{column * cw, (line - 1) * lh, (column + count) * cw, line * lh};
    ::SelectObject(memDc_, font_);
    ::SetTextAlign(memDc_, TA_TOP | TA_LEFT | TA_NOUPDATECP);
    ::SetBkMode(memDc_, OPAQUE);
    ::SetBkColor(memDc_, ::GetSysColor(COLOR_BTNFACE));
    ::SetTextColor(memDc_, ::GetSysColor(COLOR_BTNTEXT));
    ::ExtTextOutW(memDc_, cells.left, cells.top, ETO_OPAQUE | ETO_CLIPPED, &cells, wide.c_str(),
                  static_cast<UINT>(count), advances.data());
}

// The inverting pen: every pixel right of the mark becomes its inverse.
void StatusLogControl::InvertRight(int line, int percent) {
    const int lh = grid_.LineHeight();
    const int x0 = InvertMark(width_, percent);
    ::PatBlt(memDc_, x0, (line - 1) * lh, width_ - x0, lh, DSTINVERT);
}

// Invalidate and update: the change is on screen when the call returns.
void StatusLogControl::Show(const RECT& area) {
    if (!hwnd_) return;
    ::InvalidateRect(hwnd_, &area, FALSE);
    ::UpdateWindow(hwnd_);
}

}  // namespace isp::win32app
