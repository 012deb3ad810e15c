#include "win32_app/main_window.h"

#include <commctrl.h>

#include "platform/system_sleep.h"
#include "win32_app/resource_ids.h"
#include "win32_app/win32_fonts.h"
#include "win32_app/window_dpi.h"
#include "window/window_layout.h"

namespace isp::win32app {

namespace {

constexpr wchar_t kWindowClass[] = L"MainWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kManualId = 200;
constexpr int kNoScanId = 201;
constexpr wchar_t kShutdownBlockReason[] =
    L"Programming a device: switching off now leaves it without firmware";

HWND Child(HWND parent, const wchar_t* kind, DWORD style, const PixelRect& r, int id) {
    return ::CreateWindowExW(0, kind, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, r.left,
                             r.top, r.width, r.height, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             ::GetModuleHandleW(nullptr), nullptr);
}

bool RegisterWindowClass(WNDPROC procedure) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (::GetClassInfoExW(::GetModuleHandleW(nullptr), kWindowClass, &wc)) return true;
    wc.lpfnWndProc = procedure;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = ::LoadIconW(wc.hInstance, kApplicationIcon);
    wc.lpszClassName = kWindowClass;
    return ::RegisterClassExW(&wc) != 0;
}

}  // namespace

MainWindow::MainWindow(ShellState& state, PackageState& package) : rules_(state, package, *this) {}

MainWindow::~MainWindow() {
    if (hwnd_) {
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
    if (taskbarOwner_) ::DestroyWindow(taskbarOwner_);
    if (windowFont_) ::DeleteObject(windowFont_);
    if (labelFont_) ::DeleteObject(labelFont_);
}

bool MainWindow::Create() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    if (!RegisterWindowClass(&MainWindow::WindowProc)) return false;
    // Made at the layout's size, then sized for the DPI of its monitor.
    hwnd_ = ::CreateWindowExW(0, kWindowClass, L"", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              layout::kClientWidth, layout::kClientHeight, nullptr, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) return false;
    dpi_ = WindowDpi(hwnd_);
    taskbarOwner_ = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                      ::GetModuleHandleW(nullptr), nullptr);
    // Messages before this one (creation, sizing) need nothing of ours.
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    label_ = Child(hwnd_, L"STATIC", SS_CENTER | SS_NOPREFIX, layout::kLabel, 0);

    open_.Create(hwnd_, layout::kOpenButton.left, layout::kOpenButton.top);
    program_.Create(hwnd_, layout::kProgramButton.left, layout::kProgramButton.top);
    stop_.Create(hwnd_, layout::kStopButton.left, layout::kStopButton.top);
    program_.onClick = [this] { rules_.ProgramClicked(); };
    stop_.onClick = [this] { rules_.IstopClick(); };

    const PixelRect& l = layout::kStatusLog;
    log_.Create(hwnd_, l.left, l.top, l.width, l.height);
    log_.onTitle = [this](bool captionOnly, const std::string& tail) {
        rules_.SetTitle(captionOnly, tail);
    };
    // The check boxes lie over the log's last lines: the log must not draw
    // over them.
    const LONG_PTR logStyle = ::GetWindowLongPtrW(log_.Handle(), GWL_STYLE);
    ::SetWindowLongPtrW(log_.Handle(), GWL_STYLE, logStyle | WS_CLIPSIBLINGS);

    manual_ = Child(hwnd_, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, layout::kManualBox, kManualId);
    noScan_ =
        Child(hwnd_, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, layout::kDoNotScanBox, kNoScanId);
    for (HWND box : {manual_, noScan_})
        ::SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    statusBar_ = ::CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                   hwnd_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    const SIZE frame = FrameSize(ScaledPixels(layout::kClientWidth, dpi_),
                                 ScaledPixels(layout::kClientHeight, dpi_), kWindowStyle, dpi_);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    LayOut();

    rules_.FormCreate();
    return true;
}

void MainWindow::LayOut() {
    const auto place = [this](HWND control, const PixelRect& at) {
        const PixelRect r = ScaledRect(at, dpi_);
        ::SetWindowPos(control, nullptr, r.left, r.top, r.width, r.height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    };
    const auto button = [this](ImageButton& b, const PixelRect& at) {
        const PixelRect r = ScaledRect(at, dpi_);
        b.Move(r.left, r.top, r.width);
    };
    // New fonts first; the old ones go once no control uses them.
    HFONT oldWindowFont = windowFont_, oldLabelFont = labelFont_;
    windowFont_ = CreateWindowFont(dpi_);
    labelFont_ = CreateCourierNewPixels(ScaledPixels(layout::kLabelFontPixels, dpi_));

    place(label_, layout::kLabel);
    ::SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(labelFont_), TRUE);
    button(open_, layout::kOpenButton);
    button(program_, layout::kProgramButton);
    button(stop_, layout::kStopButton);
    const PixelRect l = ScaledRect(layout::kStatusLog, dpi_);
    log_.Move(l.left, l.top, l.width, l.height, dpi_);
    place(manual_, layout::kManualBox);
    place(noScan_, layout::kDoNotScanBox);
    for (HWND control : {manual_, noScan_, statusBar_})
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_), TRUE);
    // Two panels of half the width each: the version and the port.  The bar
    // takes its height from its font and its width from the window.
    int parts[2] = {ScaledPixels(layout::kClientWidth / 2, dpi_), -1};
    ::SendMessageW(statusBar_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    ::SendMessageW(statusBar_, WM_SIZE, 0, 0);

    if (oldWindowFont) ::DeleteObject(oldWindowFont);
    if (oldLabelFont) ::DeleteObject(oldLabelFont);
}

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CTLCOLORSTATIC: {
            // The label and the check boxes are opaque, on the button face,
            // in the text colour whether the window takes input or not.
            HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
            ::SetBkMode(dc, OPAQUE);
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_CLOSE:
            // Refused while a run can be stopped or the window is disabled;
            // otherwise the window goes, and the program ends once control
            // is back in its message loop.
            if (rules_.MayClose()) {
                ::ShowWindow(hwnd_, SW_HIDE);
                loopEnded_ = true;
                ::PostMessageW(hwnd_, WM_NULL, 0, 0);
            }
            return 0;
        case WM_SIZE:
            // The status bar places itself along the bottom of the client area.
            if (statusBar_) ::SendMessageW(statusBar_, WM_SIZE, 0, 0);
            break;
        case WM_DPICHANGED: {
            // Another monitor (or its scale changed): the suggested
            // rectangle, and everything laid out again at the new DPI.
            dpi_ = HIWORD(wParam);
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            LayOut();
            ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_QUERYENDSESSION:
            // Refused while the device is erased, programmed or verified;
            // Windows shows the reason registered for that time.
            return shutdownHeld_ ? FALSE : TRUE;
        case WM_ENDSESSION:
            // The session ends (never during a write): a run waiting for the
            // device is asked to end.
            if (wParam) rules_.QuitApplication();
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

int MainWindow::KeyCharacter(const MSG& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return 0;
    if (message.wParam == VK_ESCAPE) return layout::kKeyStop;
    if ((::GetKeyState(VK_CONTROL) & 0x8000) && message.wParam >= 'A' && message.wParam <= 'Z')
        return static_cast<int>(message.wParam - 'A' + 1);
    return 0;
}

void MainWindow::Dispatch(MSG& message) {
    // Keyboard preview: keys of the window or of any of its controls.
    if (hwnd_ && (message.hwnd == hwnd_ || ::IsChild(hwnd_, message.hwnd))) {
        const int key = KeyCharacter(message);
        if (key != 0 && rules_.PreviewKey(key)) return;
        if (::IsDialogMessageW(hwnd_, &message)) return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

bool MainWindow::ProcessPending() {
    bool any = false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        any = true;
        if (message.message == WM_QUIT) {
            loopEnded_ = true;
            break;
        }
        Dispatch(message);
    }
    return any;
}

void MainWindow::RunMessageLoop() {
    MSG message;
    while (!loopEnded_ && ::GetMessageW(&message, nullptr, 0, 0) > 0) Dispatch(message);
}

void MainWindow::QuitMessageLoop() {
    loopEnded_ = true;
    if (hwnd_) ::PostMessageW(hwnd_, WM_NULL, 0, 0);
}

ImageButton& MainWindow::Button(WindowButton button) {
    switch (button) {
        case WindowButton::Open:
            return open_;
        case WindowButton::Program:
            return program_;
        case WindowButton::Stop:
            break;
    }
    return stop_;
}

HWND MainWindow::CheckBox(WindowCheckBox box) const {
    return box == WindowCheckBox::ManualProgramSelect ? manual_ : noScan_;
}

void MainWindow::ShowButton(WindowButton button, bool enabled, const std::string& iconName) {
    if (enabled) {
        Button(button).ShowEnabled(iconName);
    } else {
        Button(button).ShowDisabled(iconName);
    }
}

void MainWindow::SetButtonVisible(WindowButton button, bool visible) {
    ::ShowWindow(Button(button).Handle(), visible ? SW_SHOW : SW_HIDE);
}

void MainWindow::SetButtonHint(WindowButton button, const std::string& hint) {
    Button(button).SetHint(hint);
}

void MainWindow::SetCheckBoxText(WindowCheckBox box, const std::string& text) {
    ::SetWindowTextW(CheckBox(box), WideOfLatin1(text).c_str());
}

void MainWindow::SetCheckBoxVisible(WindowCheckBox box, bool visible) {
    ::ShowWindow(CheckBox(box), visible ? SW_SHOW : SW_HIDE);
}

bool MainWindow::CheckBoxChecked(WindowCheckBox box) const {
    return ::SendMessageW(CheckBox(box), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::SetCheckBoxChecked(WindowCheckBox box, bool checked) {
    ::SendMessageW(CheckBox(box), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void MainWindow::SetTitle(const std::string& title) {
    title_ = title;
    ::SetWindowTextW(hwnd_, WideOfLatin1(title).c_str());
}

void MainWindow::SetLabel(const std::string& text) {
    // A static control breaks its lines at "\r\n".
    std::string lines;
    for (char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    ::SetWindowTextW(label_, WideOfLatin1(lines).c_str());
}

void MainWindow::SetPanel(int panel, const std::string& text) {
    ::SendMessageW(statusBar_, SB_SETTEXTW, static_cast<WPARAM>(panel),
                   reinterpret_cast<LPARAM>(WideOfLatin1(text).c_str()));
}

void MainWindow::SetWindowEnabled(bool enabled) {
    ::EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

bool MainWindow::WindowEnabled() const {
    return ::IsWindowEnabled(hwnd_) != FALSE;
}

void MainWindow::ShowWindow() {
    ::ShowWindow(hwnd_, SW_SHOWNORMAL);
    ::UpdateWindow(hwnd_);
}

PixelRect MainWindow::ScreenArea() const {
    return PixelRect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

PixelRect MainWindow::WindowFrame() const {
    RECT r{};
    ::GetWindowRect(hwnd_, &r);
    return PixelRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void MainWindow::MoveWindow(int left, int top) {
    ::SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::HideTaskbarEntry() {
    if (!taskbarOwner_) return;
    // The shell (and wine's X11 driver) decides about the button when a
    // window is shown: the window is shown again at once as an owned one.
    const bool shown = ::IsWindowVisible(hwnd_) != FALSE;
    const bool active = ::GetActiveWindow() == hwnd_;
    if (shown) ::ShowWindow(hwnd_, SW_HIDE);
    ::SetWindowLongPtrW(hwnd_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(taskbarOwner_));
    if (shown) ::ShowWindow(hwnd_, active ? SW_SHOW : SW_SHOWNA);
}

void MainWindow::ShowTaskbarEntryAndRaise() {
    // The window is its own again; hidden and shown, it has its button
    // back and comes to the front.
    ::SetWindowLongPtrW(hwnd_, GWLP_HWNDPARENT, 0);
    if (!::IsWindowVisible(hwnd_)) return;
    ::ShowWindow(hwnd_, SW_HIDE);
    ::ShowWindow(hwnd_, SW_SHOW);
    ::SetForegroundWindow(hwnd_);
    ::BringWindowToTop(hwnd_);
}

void MainWindow::HoldSleep(bool held) {
    if (!platform::HoldSystemAwake(held) && held)
        log_.AddLine("The system refused to keep the PC awake: it may sleep during the run.");
}

void MainWindow::HoldShutdown(bool held) {
    if (held == shutdownHeld_) return;
    shutdownHeld_ = held;
    // The reason is only the text Windows shows; the refusal itself is the
    // answer to WM_QUERYENDSESSION.
    if (held) {
        ::ShutdownBlockReasonCreate(hwnd_, kShutdownBlockReason);
    } else {
        ::ShutdownBlockReasonDestroy(hwnd_);
    }
}

}  // namespace isp::win32app
