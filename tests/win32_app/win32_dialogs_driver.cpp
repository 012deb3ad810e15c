#include "win32_dialogs_driver.h"

namespace isp::win32app::test {

namespace {

constexpr UINT kTickMs = 40;
// Ticks a dialog may stay open after the last step before it is closed.
constexpr int kGraceTicks = 50;

// The script of the running test; the timer procedure has no parameter.
DialogScript* current = nullptr;

BOOL CALLBACK CollectDialog(HWND window, LPARAM found) {
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    if (std::wstring(name) == L"#32770" && ::IsWindowVisible(window) && ::IsWindowEnabled(window))
        *reinterpret_cast<HWND*>(found) = window;
    return TRUE;
}

HWND FocusOrDialog() {
    HWND focus = ::GetFocus();
    return focus ? focus : ActiveDialog();
}

}  // namespace

DialogScript::DialogScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    current = this;
    timer_ = ::SetTimer(nullptr, 0, kTickMs, Tick);
}

DialogScript::~DialogScript() {
    ::KillTimer(nullptr, timer_);
    current = nullptr;
}

void CALLBACK DialogScript::Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (current) current->OnTick();
}

void DialogScript::OnTick() {
    HWND dialog = ActiveDialog();
    if (!dialog) return;
    if (next_ < steps_.size()) {
        // Windows of other programs on the same screen (tests run side by
        // side) may have taken the activation, and the focus with it: the
        // dialog gets it back, and the step waits for the next tick.
        if (::GetForegroundWindow() != dialog && ++waitedTicks_ < kGraceTicks) {
            ::SetForegroundWindow(dialog);
            return;
        }
        waitedTicks_ = 0;
        steps_[next_++](dialog);
        return;
    }
    if (++idleTicks_ < kGraceTicks) return;
    leftOpen_ = true;
    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    ::PostMessageW(dialog, WM_COMMAND, IDNO, 0);
}

HWND ActiveDialog() {
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

void PressKey(UINT virtualKey) {
    HWND target = FocusOrDialog();
    const UINT scan = ::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    ::PostMessageW(target, WM_KEYDOWN, virtualKey, 1 | (scan << 16));
    ::PostMessageW(target, WM_KEYUP, virtualKey, 1 | (scan << 16) | (3u << 30));
}

void PressAlt(wchar_t letter) {
    ::PostMessageW(FocusOrDialog(), WM_SYSCHAR, letter, 1 | (1u << 29));
}

void TypeChar(wchar_t letter) {
    ::PostMessageW(FocusOrDialog(), WM_CHAR, letter, 1);
}

std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    ::GetWindowTextW(window, text, 512);
    return text;
}

RECT PlaceOf(HWND control) {
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

OwnerWindow::OwnerWindow() {
    handle_ =
        ::CreateWindowExW(0, L"STATIC", L"ISP", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 100, 100,
                          656, 292, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

OwnerWindow::~OwnerWindow() {
    if (handle_) ::DestroyWindow(handle_);
}

}  // namespace isp::win32app::test
