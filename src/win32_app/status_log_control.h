// The status log of the Win32 window: the text grid drawn into an off-screen
// bitmap of the control's size, with opaque character cells in the
// button-face colour, status words right-aligned and the progress bar made
// by inverting pixels.  Every change is shown at once (a synchronous
// repaint), so it shows while a long step runs inside a click handler.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "shell/status_grid.h"
#include "window/status_grid_drawing.h"

namespace isp::win32app {

class StatusLogControl : private StatusGridSurface {
  public:
    StatusLogControl() = default;
    ~StatusLogControl() override;
    StatusLogControl(const StatusLogControl&) = delete;
    StatusLogControl& operator=(const StatusLogControl&) = delete;

    // Makes the control a child window (class "StatusLog") of `parent`, its
    // bitmap in the button-face colour.
    bool Create(HWND parent, int x, int y, int width, int height);
    HWND Handle() const { return hwnd_; }
    // The DPI the log font's points are measured at (0: the screen's).
    void SetDpi(int dpi) { dpi_ = dpi; }
    // A new place, size and DPI (the window moved to another monitor): the
    // font follows, and the lines are drawn again on the new grid.
    void Move(int x, int y, int width, int height, int dpi);

    // Sets the log font (Courier New 12 points) and clears the log.
    void Reset();
    // Changes the point size of the log font; the grid follows at ClearLog.
    void SetFontSize(int points);
    void ClearLog();
    void AddLine(const std::string& text);
    void SetStatus(const std::string& text, int width);
    void ShowProgress(int32_t position, int32_t total, int32_t minimumStep);

    StatusGrid& Grid() { return grid_; }
    const StatusGrid& Grid() const { return grid_; }

    // Receives the application title implied by each change: the text after
    // the caption, or captionOnly when the title is the caption alone.
    std::function<void(bool captionOnly, const std::string& tail)> onTitle;

    // The off-screen picture (32 bits a pixel, top row first) and one pixel
    // of it as 0xRRGGBB.
    HBITMAP Bitmap() const { return bitmap_; }
    uint32_t Pixel(int x, int y) const;
    int Width() const { return width_; }
    int Height() const { return height_; }
    HFONT Font() const { return font_; }

  private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool EnsureBitmap();
    void EnsureFont();
    void Apply(const StatusGrid::Change& change);
    void DrawCells(int line, int column, const std::string& text) override;
    void InvertRight(int line, int percent) override;
    void Show(const RECT& area);
    void FreeBitmap();

    HWND hwnd_ = nullptr;
    HDC memDc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ firstBitmap_ = nullptr;
    HGDIOBJ firstFont_ = nullptr;
    uint32_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    HFONT font_ = nullptr;
    int points_ = 12;
    StatusGrid grid_;
    int dpi_ = 0;
};

}  // namespace isp::win32app
