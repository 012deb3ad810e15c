/*
 * Runs the modal dialog in which a serial port and two options are picked, and applies the choice
 * to the port object it owns. The controls are made anew on each opening, so what must survive a
 * closing is held in the model, the port and two flags, and opening the dialog fills the controls
 * from them. Clicks on the port buttons arrive at the scroll box that is their parent, which
 * passes them to the model and on to the port. Scroll positions are kept in 96 DPI units and
 * scaled only when the buttons are placed.
 */
#include "win32_app/port_dialog.h"

#include <algorithm>

#include "win32/text_utf16.h"
#include "window/dialog_layouts.h"

namespace isp::win32app {

namespace {

using Layout = PortDialogLayout;
constexpr int kFontPoints = 8;

constexpr const wchar_t* kListClass = L"PortList";

}  // namespace

// port_ must stay declared before model_ in the class: members are built in that order, and the
// model lists from the finished port.
PortDialog::PortDialog(Operator& op, serial::PortEnvironment env)
    : port_(op, std::move(env)), model_(PortListModel::Listed(port_)) {}

bool PortDialog::Show(HWND owner, bool skipScan) {
    // The scan comes before Run because OnInit makes one button for each entry the model holds at
    // that time.
    model_.Scan(port_, skipScan);
    const bool ok = Run(owner, L"Choose port", Layout::kClientWidth, Layout::kClientHeight) == IDOK;
    // The handles belong to this showing only. With them cleared, ForgetPort and EnsureVisible
    // find no buttons to touch while the dialog is closed.
    list_ = nullptr;
    buttons_.clear();
    return ok;
}

// Changes only the flags; the check boxes take their ticks from them in the next OnInit.
void PortDialog::UntickOptions() {
    slowMode_ = false;
    restart_ = false;
}

void PortDialog::ForgetPort() {
    // The model changes first, since the loop below reads its Checked(). Setting a check by
    // message sends no BN_CLICKED, so PortClick does not run and the port has to be cleared here
    // as well.
    model_.ChooseNone();
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        ::SendMessageW(buttons_[i], BM_SETCHECK,
                       static_cast<int>(i) == model_.Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
    port_.SetChosenPort(std::string());
}

bool PortDialog::OnInit(HWND dialog) {
    // The height of 8 points at 96 DPI: 8 * 96 / 72 = 10.67, which MulDiv rounds to 11 pixels.
    HFONT font = Font(::MulDiv(kFontPoints, 96, 72));
    ::SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    WNDCLASSEXW listClass{};
    listClass.cbSize = sizeof listClass;
    listClass.lpfnWndProc = ListProc;
    listClass.hInstance = ::GetModuleHandleW(nullptr);
    listClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour used as a class brush is given as its index plus one.
    listClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    listClass.lpszClassName = kListClass;
    ::RegisterClassExW(&listClass);  // fails harmlessly once registered

    // The scroll box takes part in the dialog's Tab and arrow keys through
    // its buttons.
    list_ = AddControl(dialog, kListClass, L"", WS_VSCROLL, Layout::kPortList, kPortListId, nullptr,
                       WS_EX_CLIENTEDGE | WS_EX_CONTROLPARENT);
    ::SetWindowLongPtrW(list_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    buttons_.clear();
    const std::vector<PortEntry>& entries = model_.Entries();
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        // Only the first button starts a group, so the ones after it join it and checking one
        // unchecks the rest. BS_NOTIFY is needed for the BN_SETFOCUS that ListProc handles.
        const DWORD style = BS_AUTORADIOBUTTON | BS_NOTIFY | (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
        const DialogBox place = {Layout::kButtonLeft, Layout::ButtonTop(i), Layout::kButtonWidth,
                                 Layout::kButtonHeight};
        HWND button = AddControl(list_, L"BUTTON", platform::Utf16Of(entries[i].caption), style,
                                 place, kPortButtonId + i, font);
        ::SendMessageW(button, BM_SETCHECK, i == model_.Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
        ::EnableWindow(button, entries[i].enabled ? TRUE : FALSE);
        buttons_.push_back(button);
    }
    // The scroll bar shows only when the buttons do not fit.
    RECT client{};
    ::GetClientRect(list_, &client);
    SCROLLINFO scroll{};
    scroll.cbSize = sizeof scroll;
    scroll.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // nMax is the last position inside the content, not its height, hence the final - 1; ScrollTo
    // adds it back.
    scroll.nMax = Layout::ContentHeight(static_cast<int>(entries.size()) - 1) - 1;
    // The scroll positions count pixels at 96 DPI, as the layout does.
    scroll.nPage = static_cast<UINT>(Unscaled(client.bottom));
    ::SetScrollInfo(list_, SB_VERT, &scroll, TRUE);

    HWND slow =
        AddControl(dialog, L"BUTTON", L"&Slow mode", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP,
                   Layout::kSlowMode, kSlowModeId, font);
    ::SendMessageW(slow, BM_SETCHECK, slowMode_ ? BST_CHECKED : BST_UNCHECKED, 0);
    HWND restart = AddControl(dialog, L"BUTTON", L"&Restart", BS_AUTOCHECKBOX | WS_TABSTOP,
                              Layout::kRestart, kRestartId, font);
    ::SendMessageW(restart, BM_SETCHECK, restart_ ? BST_CHECKED : BST_UNCHECKED, 0);
    AddControl(dialog, L"BUTTON", L"&Ok", BS_DEFPUSHBUTTON | WS_TABSTOP, Layout::kOk, IDOK, font);
    AddControl(dialog, L"BUTTON", L"&Cancel", BS_PUSHBUTTON | WS_TABSTOP, Layout::kCancel, IDCANCEL,
               font);

    // The focus goes to the checked port button.
    HWND checked = buttons_[model_.Checked()];
    // A disabled window cannot take the keyboard focus. False tells the caller that the focus was
    // set here, true leaves it to the default.
    if (::IsWindowEnabled(checked)) {
        EnsureVisible(model_.Checked());
        FocusControl(dialog, checked);
        return false;
    }
    return true;
}

void PortDialog::OnCommand(HWND dialog, int id, int) {
    const bool ticked = ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
    if (id == kSlowModeId) slowMode_ = ticked;
    if (id == kRestartId) restart_ = ticked;
}

LRESULT CALLBACK PortDialog::ListProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until OnInit has stored the pointer, which is after the messages sent during the box's
    // creation.
    auto* self = reinterpret_cast<PortDialog*>(::GetWindowLongPtrW(box, GWLP_USERDATA));
    switch (message) {
        case WM_COMMAND:
            if (self && LOWORD(wParam) >= kPortButtonId) {
                if (HIWORD(wParam) == BN_CLICKED) self->PortClick();
                if (HIWORD(wParam) == BN_SETFOCUS)
                    self->EnsureVisible(LOWORD(wParam) - kPortButtonId);
            }
            return 0;
        case WM_VSCROLL: {
            if (!self) break;
            SCROLLINFO scroll{};
            scroll.cbSize = sizeof scroll;
            scroll.fMask = SIF_ALL;
            ::GetScrollInfo(box, SB_VERT, &scroll);
            int position = scroll.nPos;
            switch (LOWORD(wParam)) {
                case SB_LINEUP:
                    position -= Layout::kButtonStep;
                    break;
                case SB_LINEDOWN:
                    position += Layout::kButtonStep;
                    break;
                case SB_PAGEUP:
                    position -= static_cast<int>(scroll.nPage);
                    break;
                case SB_PAGEDOWN:
                    position += static_cast<int>(scroll.nPage);
                    break;
                // Tracking: the content follows the thumb while it is dragged.
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION:
                    // nTrackPos holds the full 32-bit position; the one packed into wParam has
                    // only 16 bits.
                    position = scroll.nTrackPos;
                    break;
                case SB_TOP:
                    position = 0;
                    break;
                case SB_BOTTOM:
                    // Past the last valid position, which ScrollTo clamps.
                    position = scroll.nMax;
                    break;
                default:
                    return 0;
            }
            self->ScrollTo(position);
            return 0;
        }
        case WM_MOUSEWHEEL:
            if (self) {
                SCROLLINFO scroll{};
                scroll.cbSize = sizeof scroll;
                scroll.fMask = SIF_POS;
                ::GetScrollInfo(box, SB_VERT, &scroll);
                // One notch away from the user is 120, so 120 / 120 * 3 takes three button steps
                // off the position.
                self->ScrollTo(scroll.nPos - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3 *
                                                 Layout::kButtonStep);
            }
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(box, message, wParam, lParam);
}

void PortDialog::PortClick() {
    int checked = -1;
    for (std::size_t i = 0; i < buttons_.size() && checked < 0; ++i)
        if (::SendMessageW(buttons_[i], BM_GETCHECK, 0, 0) == BST_CHECKED)
            checked = static_cast<int>(i);
    // The port gets the choice at the click, without waiting for OK. With no button checked the
    // model is given -1.
    port_.SetChosenPort(model_.Choose(checked));
}

void PortDialog::ScrollTo(int position) {
    SCROLLINFO scroll{};
    scroll.cbSize = sizeof scroll;
    scroll.fMask = SIF_ALL;
    ::GetScrollInfo(list_, SB_VERT, &scroll);
    // With content 300 high and a page of 200, nMax is 299 and the last position 299 + 1 - 200 =
    // 100. When everything fits, it is 0.
    const int last = std::max(0, scroll.nMax + 1 - static_cast<int>(scroll.nPage));
    position = std::clamp(position, 0, last);
    // The buttons already stand where nPos puts them, so there is nothing to move or repaint.
    if (position == scroll.nPos) return;
    scroll.fMask = SIF_POS;
    scroll.nPos = position;
    ::SetScrollInfo(list_, SB_VERT, &scroll, TRUE);
    // The buttons are moved, not the pixels: this works before the dialog
    // shows too.
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        ::SetWindowPos(buttons_[i], nullptr, Scaled(Layout::kButtonLeft),
                       Scaled(Layout::ButtonTop(static_cast<int>(i)) - position), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(list_, nullptr, TRUE);
}

void PortDialog::EnsureVisible(int i) {
    if (!list_ || i < 0 || i >= static_cast<int>(buttons_.size())) return;
    SCROLLINFO scroll{};
    scroll.cbSize = sizeof scroll;
    scroll.fMask = SIF_POS | SIF_PAGE;
    ::GetScrollInfo(list_, SB_VERT, &scroll);
    const int top = Layout::ButtonTop(i);
    const int bottom = top + Layout::kButtonHeight;
    const int margin = Layout::kScrollMargin;
    const int page = static_cast<int>(scroll.nPage);
    // With a page of 200 at position 50 and a margin of 4, a button from 240 to 260 ends at 264,
    // past 250, so the list scrolls to 264 - 200 = 64. A button already in view with its margins
    // causes no scrolling.
    if (top - margin < scroll.nPos)
        ScrollTo(top - margin);
    else if (bottom + margin > scroll.nPos + page)
        ScrollTo(bottom + margin - page);
}

}  // namespace isp::win32app
