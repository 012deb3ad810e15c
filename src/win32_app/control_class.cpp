#include "win32_app/control_class.h"

namespace isp::win32app {

bool RegisterControlClass(const wchar_t* name, WNDPROC procedure) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW known{};
    known.cbSize = sizeof known;
    if (::GetClassInfoExW(instance, name, &known)) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    return ::RegisterClassExW(&wc) != 0;
}

HWND CreateControlWindow(const wchar_t* className, HWND parent, int x, int y, int width, int height,
                         void* control) {
    // Siblings above a control stay on top of it: the check boxes of the
    // main window lie over the last lines of the log.
    return ::CreateWindowExW(0, className, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y,
                             width, height, parent, nullptr, ::GetModuleHandleW(nullptr), control);
}

void DestroyControlWindow(HWND hwnd) {
    if (!hwnd) return;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd);
}

}  // namespace isp::win32app
