/*
 * A 31 by 31 picture button: enabling or disabling it also loads the named icon through source_,
 * by default from the program's resources, and a left press and release inside it calls onClick.
 */
#include "widgets/kw_image.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/resources.h"
#include "widgets/icon_file.h"

namespace isp {

TKwImage::TKwImage(QWidget* parent) : QWidget(parent) {
    setFixedSize(31, 31);
    source_ = [](const std::string& name, Bytes& data) { return FindResource(name, data); };
}

bool TKwImage::KwEnable(const std::string& name) {
    // The state changes even if loading fails; the result speaks only for the picture.
    setEnabled(true);
    return LoadPicture(name);
}

bool TKwImage::KwDisable(const std::string& name) {
    setEnabled(false);
    return LoadPicture(name);
}

bool TKwImage::LoadPicture(const std::string& name) {
    Bytes data;
    if (!source_ || !source_(name.substr(0, 255), data)) return false;
    IconImage icon;
    // Until decoding succeeds nothing is replaced, so a failure keeps the old picture and name.
    if (!DecodeIcon(data, icon)) return false;
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    for (int y = 0; y < icon.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Rows are packed without padding: at width 31, x 2 of row 1 is argb[33].
        for (int x = 0; x < icon.width; ++x) row[x] = icon.argb[y * icon.width + x];
    }
    picture_ = image;
    pictureName_ = name;
    update();
    return true;
}

void TKwImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!picture_.isNull()) painter.drawImage(0, 0, picture_);
}

// Qt delivers mouse input only to enabled widgets; the check below keeps a
// button that was disabled between press and release from firing.
void TKwImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
}

void TKwImage::mouseReleaseEvent(QMouseEvent* event) {
    bool fire = pressed_ && event->button() == Qt::LeftButton && isEnabled() &&
                rect().contains(event->position().toPoint());
    // Releasing another button also ends the press, so a later left release does not fire.
    pressed_ = false;
    if (fire && onClick) onClick();
}

}  // namespace isp
