// The picture button of the Win32 window's tool bar: a 31 x 31 child window
// showing an icon taken by name from the program's own resources, active or
// inactive, that reports a click only while it is enabled.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace isp::win32app {

class ImageButton {
  public:
    static constexpr int kSize = 31;

    ImageButton() = default;
    ~ImageButton();
    ImageButton(const ImageButton&) = delete;
    ImageButton& operator=(const ImageButton&) = delete;

    // Makes the button a child window (class "ImageButton") of `parent`,
    // `size` pixels square (kSize at 96 DPI).
    bool Create(HWND parent, int x, int y, int size = kSize);
    // A new place and size (the monitor's DPI changed); the picture is
    // loaded again at the new size.
    void Move(int x, int y, int size);
    HWND Handle() const { return hwnd_; }

    // Enable (or disable) the button, then show the icon resource of that
    // name (found without regard to case).  The state is set even when the
    // icon is missing or damaged; then the old picture stays and the result
    // is false.
    bool ShowEnabled(const std::string& iconName);
    bool ShowDisabled(const std::string& iconName);
    bool IsEnabled() const { return enabled_; }

    // The tooltip shown while the mouse rests on the button, active or not.
    void SetHint(const std::string& text);

    const std::string& PictureName() const { return pictureName_; }
    HICON Picture() const { return icon_; }

    // A left press and release inside the button, while it is enabled.
    std::function<void()> onClick;

  private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void SetState(bool enabled);
    bool LoadPicture(const std::string& name);
    void Paint(HDC dc);
    void OnRelease(LPARAM lParam);

    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    HICON icon_ = nullptr;
    int size_ = kSize;
    std::string pictureName_;
    std::wstring hint_;
    bool enabled_ = true;
    bool pressed_ = false;
    bool hintAdded_ = false;
};

}  // namespace isp::win32app
