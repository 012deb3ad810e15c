// The Win32 choice dialogs driven by keys from inside their message loop:
// how each closing answers, the sorted and the kept order, the entry
// selected at start, the places of the controls and the focus.
#include "win32_app/choice_dialogs.h"

#include <gtest/gtest.h>

#include "win32_dialogs_driver.h"

namespace isp::win32app {
namespace {

using test::DialogScript;
using test::PressAlt;
using test::PressKey;
using test::Step;

// The entries are out of order on purpose, to show the sorting. The two equal texts can be told
// apart only by their numbers, so an answer looked up by text would fail the tests. No
// selectedIndex is set, and the dialog then opens with nothing selected.
ChoiceRequest Devices() {
    ChoiceRequest r;
    r.caption = "Choose device";
    r.info = "Unknown program in file. Please choose device to continue.";
    // Two entries with the same text, as device codes 14 and 59 have.
    r.entries = {{"Zeta", 3}, {"Orla 8 keypad", 14}, {"alpha", 9}, {"Orla 8 keypad", 59}};
    return r;
}

// "auto" takes index 0, so address n sits at index n + 1: selectedIndex 4 opens the list on
// address 3.
ChoiceRequest Addresses(int selectedIndex) {
    ChoiceRequest r;
    r.dialog = ChoiceDialogKind::CardAddress;
    r.caption = "Choose card address";
    r.entries.push_back({"auto", 255});
    for (int i = 0; i <= 15; ++i) r.entries.push_back({std::to_string(i), i});
    r.selectedIndex = selectedIndex;
    return r;
}

// Reads the rows from the control itself, in the order shown, so the tests see what the user sees
// and not what the request held.
std::vector<std::wstring> Rows(HWND list) {
    std::vector<std::wstring> rows;
    const int count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // CB_GETLBTEXT takes no buffer length, so an entry used in these tests must stay below 256
        // characters.
        wchar_t text[256] = {};
        ::SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        rows.push_back(text);
    }
    return rows;
}

// ShowChoiceDialog is modal and returns only once the dialog is closed. The keys therefore cannot
// be sent after the call: they are handed over beforehand as steps that run inside the dialog's
// message loop, and the last step of each script has to close the dialog.
class Win32ChoiceDialogs : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(owner.Handle()) << "no window without a display"; }

    ChoiceAnswer Choose(const ChoiceRequest& request, std::vector<Step> steps) {
        // The script must exist before the dialog is shown, since nothing in this function runs
        // again until the dialog is gone.
        DialogScript script(std::move(steps));
        ChoiceAnswer answer = ShowChoiceDialog(owner.Handle(), request);
        // An answer alone does not prove that the steps ran: a dialog that closed too early would
        // also return one. Steps left over fail the test here, and the message says whether the
        // dialog had to be left open.
        EXPECT_TRUE(script.Finished())
            << request.caption << (script.LeftOpen() ? ": left open" : "");
        return answer;
    }

    test::OwnerWindow owner;
};

TEST_F(Win32ChoiceDialogs, EachWayOfClosingAnswers) {
    // With nothing selected the first press picks the first row, so three presses reach the third
    // row (59) and two the second (14).
    const Step down = [](HWND) { PressKey(VK_DOWN); };
    // ok and hasSelection are separate: Enter on an untouched device list is OK without a
    // selection, while Alt+C on the address list is a cancel that still carries the selected 255.
    struct Case {
        const char* name;
        ChoiceRequest request;
        std::vector<Step> steps;
        bool ok;
        bool hasSelection;
        int number;
    };
    const std::vector<Case> cases = {
        // Enter with nothing selected is OK; the caller asks again.
        {"Enter, nothing selected", Devices(), {[](HWND) { PressKey(VK_RETURN); }}, true, false, 0},
        {"ESC", Devices(), {[](HWND) { PressKey(VK_ESCAPE); }}, false, false, 0},
        {"close box",
         Devices(),
         {[](HWND d) { ::PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
         false,
         false,
         0},
        {"Alt+C", Addresses(0), {[](HWND) { PressAlt(L'c'); }}, false, true, 255},
        {"Alt+O", Addresses(0), {[](HWND) { PressAlt(L'o'); }}, true, true, 255},
        // Sorted: alpha, Orla 8 keypad (14), Orla 8 keypad (59), Zeta.
        {"third row of the sorted list",
         Devices(),
         {down, down, down, [](HWND) { PressKey(VK_RETURN); }},
         true,
         true,
         59},
        {"second row of the sorted list",
         Devices(),
         {down, down, [](HWND) { PressKey(VK_RETURN); }},
         true,
         true,
         14},
        {"address list opened on auto",
         Addresses(0),
         {[](HWND) { PressKey(VK_RETURN); }},
         true,
         true,
         255},
        {"address list opened on 3",
         Addresses(4),
         {[](HWND) { PressKey(VK_RETURN); }},
         true,
         true,
         3},
        {"address list, one down from 3",
         Addresses(4),
         {down, [](HWND) { PressKey(VK_RETURN); }},
         true,
         true,
         4},
    };
    // Each row opens a dialog of its own, so no selection carries over from the row before.
    for (const Case& c : cases) {
        const ChoiceAnswer a = Choose(c.request, c.steps);
        EXPECT_EQ(a.ok, c.ok) << c.name;
        EXPECT_EQ(a.hasSelection, c.hasSelection) << c.name;
        // Without a selection the number means nothing, so it is not compared.
        if (c.hasSelection) {
            EXPECT_EQ(a.number, c.number) << c.name;
        }
    }
}

TEST_F(Win32ChoiceDialogs, TheChoiceDialogShowsItsTextsSortedListAndPlaces) {
    // The checks sit in a step and would be skipped without a sound if the step never ran; this
    // flag makes that a failure. Capturing by reference is fine because Choose returns only after
    // the dialog has closed.
    bool looked = false;
    Choose(Devices(), {[&](HWND d) {
               looked = true;
               EXPECT_EQ(test::TextOf(d), L"Choose device");
               RECT client{};
               ::GetClientRect(d, &client);
               // The client area is measured rather than the window, so the system's border and
               // caption sizes do not matter.
               EXPECT_EQ(client.right, 488);
               EXPECT_EQ(client.bottom, 210);
               HWND list = ::GetDlgItem(d, kChoiceListId);
               EXPECT_EQ(::GetFocus(), list);
               EXPECT_EQ(Rows(list), (std::vector<std::wstring>{L"alpha", L"Orla 8 keypad",
                                                                L"Orla 8 keypad", L"Zeta"}));
               // CB_ERR is the combo box's answer for "no row selected".
               EXPECT_EQ(::SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);
               EXPECT_EQ(test::TextOf(::GetDlgItem(d, kChoiceInfoId)),
                         L"Unknown program in file. Please choose device to continue.");
               EXPECT_EQ(test::TextOf(::GetDlgItem(d, IDOK)), L"&Ok");
               EXPECT_EQ(test::TextOf(::GetDlgItem(d, IDCANCEL)), L"&Cancel");
               // The default button is the one Enter presses while the focus is in the list.
               EXPECT_TRUE(::GetWindowLongW(::GetDlgItem(d, IDOK), GWL_STYLE) & BS_DEFPUSHBUTTON);
               // Modal: the owner takes no input meanwhile.
               EXPECT_FALSE(::IsWindowEnabled(owner.Handle()));
               struct Place {
                   int id;
                   RECT rect;
               };
               // Left, top, right, bottom: OK is 88 wide and Cancel 121, both 25 high, and both
               // are centred in the 488 wide dialog (200 + 44 = 244).
               for (const Place& p :
                    {Place{kChoiceInfoId, {12, 16, 476, 65}}, Place{IDOK, {200, 128, 288, 153}},
                     Place{IDCANCEL, {183, 168, 304, 193}}}) {
                   const RECT r = test::PlaceOf(::GetDlgItem(d, p.id));
                   EXPECT_TRUE(::EqualRect(&r, &p.rect)) << p.id << ": " << r.left << ',' << r.top
                                                         << ',' << r.right << ',' << r.bottom;
               }
               // The closed list's field; the dropped list below it shows 12 entries.
               const RECT field = test::PlaceOf(list);
               // Only three sides are compared; 12 on the left and 488 - 476 = 12 on the right are
               // the same margins as those of the text above.
               EXPECT_EQ(field.left, 12);
               EXPECT_EQ(field.top, 88);
               EXPECT_EQ(field.right, 476);
               PressKey(VK_ESCAPE);
           }});
    EXPECT_TRUE(looked);
    // The owner was disabled during the dialog and must take input again afterwards, or the
    // program's window would stay dead.
    EXPECT_TRUE(::IsWindowEnabled(owner.Handle()));
}

TEST_F(Win32ChoiceDialogs, TheAddressDialogKeepsItsOrderAndPlaces) {
    Choose(Addresses(0), {[&](HWND d) {
               RECT client{};
               ::GetClientRect(d, &client);
               EXPECT_EQ(client.right, 256);
               EXPECT_EQ(client.bottom, 174);
               HWND list = ::GetDlgItem(d, kChoiceListId);
               const std::vector<std::wstring> rows = Rows(list);
               // "auto" and the addresses 0 to 15 make 17 rows. This is an ASSERT because the
               // lines below index into the rows; it leaves only this step.
               ASSERT_EQ(rows.size(), 17u);
               EXPECT_EQ(rows[0], L"auto");
               EXPECT_EQ(rows[1], L"0");
               // Unsorted order shows at both ends: a text sort would put "auto" last and "10"
               // right after "1".
               EXPECT_EQ(rows[16], L"15");
               EXPECT_EQ(::GetFocus(), list);
               // The address request carries no info text, and its dialog has no such control at
               // all, not just an empty one.
               EXPECT_EQ(::GetDlgItem(d, kChoiceInfoId), nullptr);
               const RECT ok = test::PlaceOf(::GetDlgItem(d, IDOK));
               const RECT cancel = test::PlaceOf(::GetDlgItem(d, IDCANCEL));
               const RECT field = test::PlaceOf(list);
               EXPECT_EQ(ok.left, 84);
               EXPECT_EQ(ok.top, 88);
               EXPECT_EQ(cancel.left, 68);
               EXPECT_EQ(cancel.bottom, 153);
               EXPECT_EQ(field.left, 56);
               EXPECT_EQ(field.top, 40);
               PressKey(VK_ESCAPE);
           }});
}

TEST_F(Win32ChoiceDialogs, TheFocusGoesBackToTheListWhenTheDialogIsActivatedAgain) {
    // Three steps: move the focus away to Cancel, send the messages of losing and regaining
    // activation, then look. The messages are sent by hand, so no other window has to come to the
    // front.
    Choose(Devices(), {[](HWND d) { ::SetFocus(::GetDlgItem(d, IDCANCEL)); },
                       [](HWND d) {
                           ::SendMessageW(d, WM_ACTIVATE, WA_INACTIVE, 0);
                           ::SendMessageW(d, WM_ACTIVATE, WA_ACTIVE, 0);
                       },
                       [](HWND d) {
                           // Without the dialog's own handling the focus would still be on Cancel,
                           // where Enter would cancel instead of taking the chosen entry.
                           EXPECT_EQ(::GetFocus(), ::GetDlgItem(d, kChoiceListId));
                           PressKey(VK_ESCAPE);
                       }});
}

}  // namespace
}  // namespace isp::win32app
