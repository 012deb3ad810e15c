#include "qt_app/status_log.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace isp {

QFont LogFont(int points) {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(points);
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(points);
    }
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

StatusLog::StatusLog(QWidget* parent) : QWidget(parent), logFont_(LogFont(12)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The log has one look whatever the state of its window: a disabled window
// only takes no input (erasing, programming, verifying), and the bitmap keeps
// what was drawn, so colours of the disabled group would stay after the run.
QColor StatusLog::Face() const {
    return palette().color(QPalette::Active, QPalette::Button);
}

QColor StatusLog::Ink() const {
    return palette().color(QPalette::Active, QPalette::ButtonText);
}

void StatusLog::Reset() {
    logFont_ = LogFont(12);
    ClearLog();
}

void StatusLog::SetFontSize(int points) {
    logFont_.setPointSize(points);
}

void StatusLog::EnsureBitmap() {
    if (bitmap_.size() != size()) {
        bitmap_ = QImage(size(), QImage::Format_RGB32);
        bitmap_.fill(Face());
    }
}

void StatusLog::ClearLog() {
    EnsureBitmap();
    QFontMetrics metrics(logFont_);
    grid_.Clear(width(), height(), metrics.horizontalAdvance(QLatin1Char(' ')), metrics.height());
    bitmap_.fill(Face());
    Show(rect());
}

void StatusLog::AddLine(const std::string& text) {
    Apply(grid_.Add(text));
}

void StatusLog::SetStatus(const std::string& text, int width) {
    Apply(grid_.Status(text, width));
}

void StatusLog::ShowProgress(int32_t position, int32_t total, int32_t minimumStep) {
    Apply(grid_.Progress(position, total, minimumStep));
}

void StatusLog::Apply(const StatusGrid::Change& change) {
    if (!change.changed) return;
    EnsureBitmap();
    const LineSpan drawn = DrawChange(grid_, change, *this);
    if (onTitle) onTitle(change.titleCaptionOnly, change.titleTail);
    // Only the lines drawn are shown again: most changes touch one line.
    const int lh = grid_.LineHeight();
    if (!drawn.Empty())
        Show(QRect(0, (drawn.top - 1) * lh, width(), (drawn.bottom - drawn.top + 1) * lh));
}

void StatusLog::Show(const QRect& area) {
    if (deferredRepaint_)
        update(area);
    else
        repaint(area);
}

void StatusLog::DrawCells(int line, int column, const std::string& text) {
    const int cw = grid_.CharWidth();
    const int lh = grid_.LineHeight();
    const int y = (line - 1) * lh;
    QPainter painter(&bitmap_);
    // Nothing is drawn right of the last column, even by an overhanging glyph.
    painter.setClipRect(0, 0, grid_.Columns() * cw, bitmap_.height());
    painter.fillRect(column * cw, y, static_cast<int>(text.size()) * cw, lh, Face());
    painter.setFont(logFont_);
    painter.setPen(Ink());
    const int baseline = y + QFontMetrics(logFont_).ascent();
    // A static text is placed by its top; this top puts its baseline where
    // a plain drawText at the baseline would.
    const qreal top = baseline - QFontMetricsF(logFont_).ascent();
    if (glyphFont_ != logFont_) {
        glyphReady_.reset();
        glyphFont_ = logFont_;
    }
    // One glyph per cell keeps the grid exact whatever the font's advances.
    // Each character is laid out once and kept: laying out a glyph again
    // for every change of a progress figure costs more than drawing it.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ') continue;
        if (!glyphReady_[c]) {
            glyphs_[c].setText(QString(QChar(c)));
            glyphs_[c].setTextFormat(Qt::PlainText);
            glyphs_[c].prepare(QTransform(), logFont_);
            glyphReady_[c] = true;
        }
        painter.drawStaticText(QPointF((column + static_cast<int>(i)) * cw, top), glyphs_[c]);
    }
}

void StatusLog::InvertRight(int line, int percent) {
    const int lh = grid_.LineHeight();
    const int y0 = (line - 1) * lh;
    const int x0 = InvertMark(bitmap_.width(), percent);
    for (int y = std::max(y0, 0); y < y0 + lh && y < bitmap_.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(bitmap_.scanLine(y));
        for (int x = x0; x < bitmap_.width(); ++x) row[x] ^= 0x00FFFFFFu;
    }
}

void StatusLog::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    if (bitmap_.isNull()) {
        painter.fillRect(area, Face());
    } else {
        painter.drawImage(area, bitmap_, area);
    }
}

}  // namespace isp
