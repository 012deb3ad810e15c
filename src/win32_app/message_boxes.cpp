#include "win32_app/message_boxes.h"

#include <commctrl.h>

#include <cwchar>

#include "win32_app/win32_fonts.h"

namespace isp::win32app {

namespace {

constexpr UINT_PTR kBoxSubclassId = 1;

// What ESC and the close box answer: No where the box asks, OK elsewhere.
int CancelAnswer(HWND box) {
    return ::GetDlgItem(box, IDNO) ? IDNO : IDOK;
}

// The close box and Alt+F4, which Windows takes away from a Yes/No box.
void OfferCloseBox(HWND box) {
    HMENU menu = ::GetSystemMenu(box, FALSE);
    if (!menu) return;
    if (::GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) == static_cast<UINT>(-1)) {
        ::AppendMenuW(menu, MF_STRING, SC_CLOSE, L"&Close\tAlt+F4");
    } else {
        ::EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    }
}

LRESULT CALLBACK BoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                              DWORD_PTR) {
    switch (message) {
        case WM_INITDIALOG: {
            const LRESULT result = ::DefSubclassProc(box, message, wParam, lParam);
            OfferCloseBox(box);
            return result;
        }
        case WM_COMMAND:
            // ESC comes as the Cancel command the box has no button for.
            if (LOWORD(wParam) != IDCANCEL) break;
            ::EndDialog(box, CancelAnswer(box));
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) != SC_CLOSE) break;
            ::EndDialog(box, CancelAnswer(box));
            return 0;
        case WM_CLOSE:
            ::EndDialog(box, CancelAnswer(box));
            return 0;
        case WM_NCDESTROY:
            ::RemoveWindowSubclass(box, BoxProcedure, id);
            break;
        default:
            break;
    }
    return ::DefSubclassProc(box, message, wParam, lParam);
}

// Watches the thread's windows being made while the box is shown: the box
// is the dialog among them.
LRESULT CALLBACK WatchForBox(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t kind[8] = {};
        if (::GetClassNameW(window, kind, 8) && std::wcscmp(kind, L"#32770") == 0)
            ::SetWindowSubclass(window, BoxProcedure, kBoxSubclassId, 0);
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// The watch for the length of one box.
class BoxWatch {
  public:
    BoxWatch() : hook_(::SetWindowsHookExW(WH_CBT, WatchForBox, nullptr, ::GetCurrentThreadId())) {}
    ~BoxWatch() {
        if (hook_) ::UnhookWindowsHookEx(hook_);
    }
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;

  private:
    HHOOK hook_;
};

}  // namespace

int ShowMessageBox(HWND owner, const std::string& title, const std::string& text,
                   bool informationOnly) {
    const std::wstring caption = WideOfLatin1(title);
    const std::wstring body = WideOfLatin1(text);
    // Modal to the whole task when there is no owner, so nothing else takes
    // input while the operator reads it.
    const UINT modality = owner ? MB_APPLMODAL : MB_TASKMODAL;
    const UINT kind = informationOnly ? MB_OK | MB_ICONINFORMATION : MB_YESNO | MB_ICONQUESTION;
    BoxWatch watch;
    return ::MessageBoxW(owner, body.c_str(), caption.c_str(), kind | modality);
}

bool AskQuestion(HWND owner, const std::string& title, const std::string& text,
                 bool informationOnly) {
    const int answer = ShowMessageBox(owner, title, text, informationOnly);
    return !informationOnly && answer == IDYES;
}

}  // namespace isp::win32app
