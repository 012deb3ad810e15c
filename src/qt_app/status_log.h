// The status log control: the text grid drawn into a bitmap of the control's
// size, with opaque character cells in the button-face colour and the
// progress bar made by inverting pixels.  Every change repaints at once, so
// it shows even while a long step runs inside a click handler.
#pragma once

#include <QImage>
#include <QStaticText>
#include <QWidget>
#include <array>
#include <bitset>
#include <functional>
#include <string>

#include "shell/status_grid.h"
#include "window/status_grid_drawing.h"

namespace isp {

class StatusLog : public QWidget, private StatusGridSurface {
  public:
    explicit StatusLog(QWidget* parent = nullptr);

    // Sets the log font (monospaced, 12 points) and clears the log.
    void Reset();
    // Changes the point size of the log font; takes effect at the next ClearLog.
    void SetFontSize(int points);
    void ClearLog();
    void AddLine(const std::string& text);
    void SetStatus(const std::string& text, int width);
    void ShowProgress(int32_t position, int32_t total, int32_t minimumStep);

    const StatusGrid& Grid() const { return grid_; }
    StatusGrid& Grid() { return grid_; }
    const QImage& Bitmap() const { return bitmap_; }

    // Without a screen nobody sees a repaint: changes are then shown by the
    // next pass of the message loop, several at once, instead of each at
    // once.  The bitmap is drawn at once either way.
    void SetDeferredRepaint(bool deferred) { deferredRepaint_ = deferred; }

    // Receives the application title implied by each change: the text after
    // the caption, or captionOnly when the title is the caption alone.
    std::function<void(bool captionOnly, const std::string& tail)> onTitle;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor Face() const;  // the button face behind every cell
    QColor Ink() const;   // the button text
    void EnsureBitmap();
    void Apply(const StatusGrid::Change& change);
    void DrawCells(int line, int column, const std::string& text) override;
    void InvertRight(int line, int percent) override;
    void Show(const QRect& area);

    StatusGrid grid_;
    QImage bitmap_;
    QFont logFont_;
    bool deferredRepaint_ = false;
    // The characters laid out in glyphFont_, by code.
    std::array<QStaticText, 256> glyphs_;
    std::bitset<256> glyphReady_;
    QFont glyphFont_;
};

// The log font: "Courier New" where installed, else the system's monospaced font.
QFont LogFont(int points);

}  // namespace isp
