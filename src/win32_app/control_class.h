// The window classes of the drawing controls: registered once in the
// program's module, each window linked to the C++ object that created it.
#pragma once

#include <windows.h>

namespace isp::win32app {

// Registers the class `name` with `procedure` unless the program has it.
bool RegisterControlClass(const wchar_t* name, WNDPROC procedure);

// Creates a child window of a control class, linked to `control`.
HWND CreateControlWindow(const wchar_t* className, HWND parent, int x, int y, int width, int height,
                         void* control);

// The object a control window was created for; null before the window is
// linked and after DestroyControlWindow unlinked it.
template <typename Control>
Control* ControlOf(HWND hwnd, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return reinterpret_cast<Control*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Destroys a control's window, after unlinking it from its object: messages
// sent while it goes find no object behind it.
void DestroyControlWindow(HWND hwnd);

}  // namespace isp::win32app
