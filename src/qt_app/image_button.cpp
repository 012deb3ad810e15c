/*
 * Turns icon resources into QImages and draws one as a small clickable widget. A picture passes
 * from the resource source through DecodeIcon into picture_, which paintEvent draws; a click
 * passes from press to release and then to onClick.
 */
#include "qt_app/image_button.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/resources.h"
#include "window/icon_file.h"

namespace isp {

QImage ResourcePicture(const ResourceSource& source, const std::string& name) {
    Bytes data;
    if (!source || !source(name.substr(0, 255), data)) return QImage();
    IconImage icon;
    if (!DecodeIcon(data, icon)) return QImage();
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    for (int y = 0; y < icon.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // icon.argb holds the rows one after another without gaps, so in a 31 wide icon the pixel
        // at x 2, y 1 is entry 33. The target goes through scanLine because QImage sets its own
        // row stride.
        for (int x = 0; x < icon.width; ++x) row[x] = icon.argb[y * icon.width + x];
    }
    return image;
}

QImage EmbeddedPicture(const std::string& name) {
    return ResourcePicture([](const std::string& n, Bytes& data) { return FindResource(n, data); },
                           name);
}

ImageButton::ImageButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(31, 31);
    source_ = [](const std::string& name, Bytes& data) { return FindResource(name, data); };
}

bool ImageButton::ShowEnabled(const std::string& name) {
    setEnabled(true);
    return LoadPicture(name);
}

bool ImageButton::ShowDisabled(const std::string& name) {
    setEnabled(false);
    return LoadPicture(name);
}

bool ImageButton::LoadPicture(const std::string& name) {
    const QImage image = ResourcePicture(source_, name);
    // Returning before the assignments keeps picture_ and pictureName_ a matching pair after a
    // failed load.
    if (image.isNull()) return false;
    picture_ = image;
    pictureName_ = name;
    update();
    return true;
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!picture_.isNull()) painter.drawImage(0, 0, picture_);
}

// Qt delivers mouse input only to enabled widgets; the check below keeps a
// button that was disabled between press and release from firing.
void ImageButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event) {
    bool fire = pressed_ && event->button() == Qt::LeftButton && isEnabled() &&
                rect().contains(event->position().toPoint());
    // Cleared before onClick runs, so a handler that processes further events starts with no press
    // pending.
    pressed_ = false;
    if (fire && onClick) onClick();
}

}  // namespace isp
