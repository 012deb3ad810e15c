/*
 * Opens an empty dialog from an in-memory template, sizes and centres it, and lets a derived class
 * fill it. Run blocks in the dialog manager, which calls DialogProc; that links the window to the
 * object on WM_INITDIALOG and forwards later events to the virtual methods. The DPI read at that
 * moment drives the scaling done by Place, AddControl and Font. Fonts collect in fonts_ and are
 * freed when the dialog has closed.
 */
#include "win32_app/dialog_frame.h"

#include "win32_app/window_dpi.h"

namespace isp::win32app {

namespace {

// An in-memory template of a dialog without controls: the frame only.  Its
// size is set in pixels once it exists, so the template's dialog units do
// not matter.
struct alignas(DWORD) EmptyTemplate {
    DLGTEMPLATE header;
    // These three words must follow the header directly: zero means no menu, the standard dialog
    // class and an empty title. The Win32 call also requires the template to start on a DWORD
    // boundary.
    WORD menu = 0;
    WORD windowClass = 0;
    WORD title = 0;
};

}  // namespace

// Run empties fonts_ after freeing its fonts, so none is deleted twice here.
ModalDialog::~ModalDialog() {
    for (HFONT font : fonts_) ::DeleteObject(font);
}

int ModalDialog::Run(HWND owner, const std::wstring& caption, int clientWidth, int clientHeight) {
    caption_ = caption;
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    EmptyTemplate frame{};
    frame.header.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    frame.header.dwExtendedStyle = WS_EX_DLGMODALFRAME;
    // The object travels as the init parameter and arrives as the lParam of WM_INITDIALOG. The
    // call returns after EndDialog has closed the window, with the id given there.
    const INT_PTR result =
        ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), &frame.header, owner, DialogProc,
                                  reinterpret_cast<LPARAM>(this));
    // A control does not own the font set by WM_SETFONT, so the fonts may go only now that the
    // controls are destroyed.
    for (HFONT font : fonts_) ::DeleteObject(font);
    fonts_.clear();
    return static_cast<int>(result);
}

HWND ModalDialog::AddControl(HWND parent, const wchar_t* windowClass, const std::wstring& text,
                             DWORD style, const DialogBox& place, int id, HFONT font,
                             DWORD exStyle) {
    const PixelRect at = ScaledRect(PixelRect{place.x, place.y, place.width, place.height}, dpi_);
    HWND control = ::CreateWindowExW(
        exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, at.left, at.top,
        at.width, at.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        ::GetModuleHandleW(nullptr), nullptr);
    if (control && font) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

HFONT ModalDialog::Font(int pixelHeight) {
    // A negative height asks for the character height; a positive one would mean the cell height,
    // which includes internal leading, and give smaller letters.
    HFONT font = ::CreateFontW(-Scaled(pixelHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                               DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    if (font) fonts_.push_back(font);
    return font;
}

int ModalDialog::Scaled(int pixels) const {
    return ScaledPixels(pixels, dpi_);
}

int ModalDialog::Unscaled(int pixels) const {
    // MulDiv rounds to the nearest pixel: at 144 DPI, 150 becomes 150 * 96 / 144 = 100.
    return ::MulDiv(pixels, kLayoutDpi, dpi_);
}

void ModalDialog::FocusControl(HWND dialog, HWND control) {
    ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

// Grows the scaled client size by the caption and borders, so the client area keeps the size the
// layout expects.
void ModalDialog::Place(HWND dialog, HWND owner) {
    RECT frame = {0, 0, Scaled(clientWidth_), Scaled(clientHeight_)};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Centred over the owner, or over the screen's work area without one.
    RECT over{};
    if (!owner || !::GetWindowRect(owner, &over))
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
    // An owner spanning 100 to 900 and a dialog 300 wide give 100 + (800 - 300) / 2 = 350. A
    // dialog wider than its owner sticks out evenly on both sides.
    const int x = over.left + (over.right - over.left - width) / 2;
    const int y = over.top + (over.bottom - over.top - height) / 2;
    ::SetWindowPos(dialog, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK ModalDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores the pointer, hence the checks in the other cases.
    auto* self = reinterpret_cast<ModalDialog*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            self = reinterpret_cast<ModalDialog*>(lParam);
            ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            // The DPI must be known before Place and OnInit, since both scale with it.
            self->dpi_ = WindowDpi(dialog);
            ::SetWindowTextW(dialog, self->caption_.c_str());
            self->Place(dialog, ::GetWindow(dialog, GW_OWNER));
            return self->OnInit(dialog) ? TRUE : FALSE;
        }
        case WM_ACTIVATE:
            if (self && LOWORD(wParam) != WA_INACTIVE) {
                // After the dialog manager's own restore of the focus.
                ::PostMessageW(dialog, WM_APP, 0, 0);
            }
            return FALSE;
        case WM_APP:
            if (self) self->OnActivate(dialog);
            return TRUE;
        case WM_COMMAND: {
            if (!self) return FALSE;
            const int id = LOWORD(wParam);
            // The derived class is told first, while it can still read its controls; EndDialog
            // follows for the two closing ids.
            self->OnCommand(dialog, id, HIWORD(wParam));
            if (id == IDOK || id == IDCANCEL) ::EndDialog(dialog, id);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

}  // namespace isp::win32app
