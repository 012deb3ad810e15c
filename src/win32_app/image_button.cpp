/*
 * Implements a square child window that draws an icon resource and calls onClick for a press and
 * release inside it. WindowProc finds the object through the pointer linked at creation and turns
 * mouse and paint messages into changes of pressed_ and calls to Paint and OnRelease. ShowEnabled
 * and ShowDisabled set the state and then load a picture at the current size_. The tooltip is a
 * separate window made at the first hint, so Create has to come before SetHint.
 */
#include "win32_app/image_button.h"

#include <commctrl.h>

#include "win32/text_utf16.h"
#include "win32_app/control_class.h"

namespace isp::win32app {

namespace {

constexpr wchar_t kClassName[] = L"ImageButton";

// Resource names are upper case in the program; the buttons ask in any case.
std::wstring ResourceName(const std::string& name) {
    // Only ASCII letters change: 'a' is 97 - 97 + 65 = 65, 'A'. Going through unsigned char keeps
    // bytes from 128 up as 128 to 255 instead of sign-extending them. Names are cut at 255 bytes.
    std::wstring wide;
    for (char c : name.substr(0, 255)) {
        const auto byte = static_cast<unsigned char>(c);
        wide.push_back(static_cast<wchar_t>(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte));
    }
    return wide;
}

}  // namespace

ImageButton::~ImageButton() {
    // The tooltip is owned by the button's parent, so destroying the button alone would leave it
    // behind. The icon goes last, when no window can still draw it.
    if (tooltip_) ::DestroyWindow(tooltip_);
    DestroyControlWindow(hwnd_);
    if (icon_) ::DestroyIcon(icon_);
}

bool ImageButton::Create(HWND parent, int x, int y, int size) {
    if (!RegisterControlClass(kClassName, &ImageButton::WindowProc)) return false;
    size_ = size;
    hwnd_ = CreateControlWindow(kClassName, parent, x, y, size_, size_, this);
    return hwnd_ != nullptr;
}

void ImageButton::Move(int x, int y, int size) {
    // The size must be set before the picture is reloaded, because LoadPicture asks for an icon of
    // size_ pixels. If that load fails, Paint stretches the old icon to the new size.
    size_ = size;
    if (hwnd_) ::SetWindowPos(hwnd_, nullptr, x, y, size_, size_, SWP_NOZORDER | SWP_NOACTIVATE);
    if (!pictureName_.empty()) LoadPicture(pictureName_);
}

LRESULT CALLBACK ImageButton::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = ControlOf<ImageButton>(hwnd, message, lParam);
    // Messages sent before WM_NCCREATE links the object, or after DestroyControlWindow unlinks it,
    // get the default handling.
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // painted whole in WM_PAINT
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(hwnd, &ps);
            self->Paint(dc);
            ::EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_PRINTCLIENT:
            self->Paint(reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_LBUTTONDOWN:
            self->pressed_ = true;
            ::SetCapture(hwnd);  // the release is seen even outside the button
            return 0;
        case WM_LBUTTONUP:
            self->OnRelease(lParam);
            return 0;
        case WM_CAPTURECHANGED:
            // Capture taken away in the middle of a press cancels it, so a later release is no
            // click.
            self->pressed_ = false;
            return 0;
        case WM_NCDESTROY:
            // Reached when the window is destroyed from elsewhere, for example along with its
            // parent; the destructor then finds no handle to destroy again.
            self->hwnd_ = nullptr;
            break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// The window itself stays enabled, so the mouse resting on an inactive
// button still shows its hint; the button's own state decides whether a
// press and release is a click.
void ImageButton::OnRelease(LPARAM lParam) {
    // Under capture the release may lie left of or above the button, so the coordinates are
    // signed: a low word of 0xFFFB must read as -5, not 65531.
    const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const bool inside = at.x >= 0 && at.y >= 0 && at.x < size_ && at.y < size_;
    // Decided before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED,
    // which clears pressed_. The handler runs last, with the press already finished.
    const bool fire = pressed_ && enabled_ && inside;
    pressed_ = false;
    if (::GetCapture() == hwnd_) ::ReleaseCapture();
    if (fire && onClick) onClick();
}

void ImageButton::Paint(HDC dc) {
    RECT all{0, 0, size_, size_};
    ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_BTNFACE));
    if (icon_) ::DrawIconEx(dc, 0, 0, icon_, size_, size_, 0, nullptr, DI_NORMAL);
}

void ImageButton::SetState(bool enabled) {
    enabled_ = enabled;
    // Disabling during a press drops it, so enabling again before the release does not produce a
    // click.
    if (!enabled) pressed_ = false;
}

bool ImageButton::ShowEnabled(const std::string& iconName) {
    SetState(true);
    return LoadPicture(iconName);
}

bool ImageButton::ShowDisabled(const std::string& iconName) {
    SetState(false);
    return LoadPicture(iconName);
}

bool ImageButton::LoadPicture(const std::string& name) {
    const std::wstring resource = ResourceName(name);
    if (resource.empty()) return false;
    // Loaded without LR_SHARED, so the button owns the icon and must destroy it. The old one is
    // destroyed only after the new one has loaded, which keeps a picture on failure.
    auto* icon = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), resource.c_str(),
                                                 IMAGE_ICON, size_, size_, LR_DEFAULTCOLOR));
    if (!icon) return false;
    if (icon_) ::DestroyIcon(icon_);
    icon_ = icon;
    pictureName_ = name;
    if (hwnd_) ::InvalidateRect(hwnd_, nullptr, FALSE);
    return true;
}

void ImageButton::SetHint(const std::string& text) {
    if (!hwnd_) return;
    hint_ = platform::Utf16Of(text);
    if (!tooltip_) {
        INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&init);
        tooltip_ = ::CreateWindowExW(
            WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, ::GetParent(hwnd_), nullptr,
            ::GetModuleHandleW(nullptr), nullptr);
        if (!tooltip_) return;
    }
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every version of the control
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    // Parent and button handle together identify the tool, so an update must pass the same pair as
    // the add. TTF_IDISHWND makes uId a window, and TTF_SUBCLASS lets the tooltip watch that
    // window's mouse messages itself.
    tool.hwnd = ::GetParent(hwnd_);
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    tool.lpszText = hint_.data();
    // A later call replaces the text of the tool already added.
    ::SendMessageW(tooltip_, hintAdded_ ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
                   reinterpret_cast<LPARAM>(&tool));
    hintAdded_ = true;
}

}  // namespace isp::win32app
