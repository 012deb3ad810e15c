/*
 * Runs the modal dialog that offers a request's entries in a drop-down list and turns the way it
 * closed into a ChoiceAnswer. ShowChoiceDialog picks the layout and the order, and Show blocks in
 * the shared frame's Run. While Run lasts, the frame calls back: OnInit builds the controls, and
 * OnCommand notes the selected row before the dialog ends. Show then passes that row with the
 * button result to ChoiceAnswerOf.
 */
#include "win32_app/choice_dialogs.h"

#include "win32_app/dialog_frame.h"
#include "win32_app/win32_fonts.h"
#include "window/choice_list.h"
#include "window/dialog_layouts.h"

namespace isp::win32app {

namespace {

constexpr int kFontPixels = 11;
constexpr int kInfoFontPixels = 13;

class ChoiceDialogWindow : public ModalDialog {
  public:
    ChoiceDialogWindow(const ChoiceRequest& request, const ChoiceDialogLayout& layout, bool sorted)
        : request_(request), layout_(layout), rows_(ChoiceRows(request, sorted)) {}

    ChoiceAnswer Show(HWND owner) {
        const int result =
            Run(owner, WideOfLatin1(request_.caption), layout_.clientWidth, layout_.clientHeight);
        return ChoiceAnswerOf(rows_, result == IDOK, closingRow_);
    }

  protected:
    bool OnInit(HWND dialog) override {
        HFONT font = Font(kFontPixels);
        ::SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (layout_.hasInfo)
            AddControl(dialog, L"STATIC", WideOfLatin1(request_.info), SS_LEFT | SS_NOPREFIX,
                       layout_.info, kChoiceInfoId, Font(kInfoFontPixels));
        // A drop-down list without typing; its window's height is the
        // closed field plus the dropped list.
        DialogBox place = layout_.list;
        place.height += kChoiceVisibleEntries * kChoiceEntryHeight + 2;
        // Without CBS_SORT the control keeps the order of rows_.rows, so its row numbers can be
        // used as indexes into rows_, both for selectedRow here and for closingRow_ later.
        list_ = AddControl(dialog, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                           place, kChoiceListId, font);
        ::SendMessageW(list_, CB_SETITEMHEIGHT, 0, kChoiceEntryHeight);
        for (const ChoiceEntry& entry : rows_.rows)
            ::SendMessageW(list_, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(WideOfLatin1(entry.text).c_str()));
        ::SendMessageW(list_, CB_SETCURSEL, static_cast<WPARAM>(rows_.selectedRow), 0);
        AddControl(dialog, L"BUTTON", WideOfLatin1(request_.okCaption),
                   BS_DEFPUSHBUTTON | WS_TABSTOP, layout_.ok, IDOK, font);
        AddControl(dialog, L"BUTTON", WideOfLatin1(request_.cancelCaption),
                   BS_PUSHBUTTON | WS_TABSTOP, layout_.cancel, IDCANCEL, font);
        FocusControl(dialog, list_);
        return false;
    }

    // The frame calls this before EndDialog, while the list window still exists; once Run has
    // returned there is no control left to ask. With nothing selected CB_GETCURSEL gives CB_ERR,
    // which is -1, the same value closingRow_ starts with.
    void OnCommand(HWND, int id, int) override {
        if (id == IDOK || id == IDCANCEL)
            closingRow_ = static_cast<int>(::SendMessageW(list_, CB_GETCURSEL, 0, 0));
    }

    // Whenever the dialog becomes active the keyboard focus goes to the list.
    void OnActivate(HWND dialog) override { FocusControl(dialog, list_); }

  private:
    // Held by reference: the request and the layout must outlive this object.
    const ChoiceRequest& request_;
    const ChoiceDialogLayout& layout_;
    ChoiceList rows_;
    HWND list_ = nullptr;
    int closingRow_ = -1;
};

}  // namespace

ChoiceAnswer ShowChoiceDialog(HWND owner, const ChoiceRequest& request) {
    // The device and program choice keeps its list sorted; the card
    // address list keeps the given order.
    const bool choice = request.dialog == ChoiceDialogKind::Choice;
    ChoiceDialogWindow dialog(request, choice ? kChoiceLayout : kAddressLayout, choice);
    return dialog.Show(owner);
}

}  // namespace isp::win32app
