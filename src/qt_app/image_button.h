// The picture button of the tool bar: shows an active or inactive icon,
// taken by name from the program's embedded resources, and reports a click
// only while it is enabled.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/bytes.h"

namespace isp {

// Finds an embedded resource by name (without regard to case).
using ResourceSource = std::function<bool(const std::string& name, Bytes& data)>;

// The named icon picture of `source` as an image; a null image when it is
// missing or damaged.
QImage ResourcePicture(const ResourceSource& source, const std::string& name);
// The same from the program's embedded resources.
QImage EmbeddedPicture(const std::string& name);

class ImageButton : public QWidget {
  public:
    explicit ImageButton(QWidget* parent = nullptr);

    void SetResourceSource(ResourceSource source) { source_ = std::move(source); }

    // Enable (or disable) the button, then show the named picture.  The state
    // is set even when the picture is missing or damaged; then the old
    // picture stays and the result is false.
    bool ShowEnabled(const std::string& name);
    bool ShowDisabled(const std::string& name);

    const QImage& Picture() const { return picture_; }
    const std::string& PictureName() const { return pictureName_; }

    std::function<void()> onClick;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool LoadPicture(const std::string& name);

    ResourceSource source_;
    QImage picture_;
    std::string pictureName_;
    bool pressed_ = false;
};

}  // namespace isp
