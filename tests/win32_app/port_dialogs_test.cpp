// The port dialog over a port list of the test's own (a registry key under
// HKEY_CURRENT_USER stands in for the machine's list; none of its ports
// exists, so a scan finds none that opens): the buttons and their places,
// choosing by click and by key, the options, what persists between
// showings, the scan, and a list that scrolls.
#include <gtest/gtest.h>

#include <random>

#include "scripted_operator.h"
#include "win32_app/port_dialog.h"
#include "win32_dialogs_driver.h"

namespace isp::win32app {
namespace {

using test::DialogScript;
using test::PressAlt;
using test::PressKey;
using test::Step;

class Win32PortDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(owner.Handle()) << "no window without a display";
        // The random number gives each test a key of its own, so runs at the same time do not see
        // each other's ports.
        parent_ = L"Software\\isp-test-" + std::to_wstring(std::random_device{}());
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, (parent_ + L"\\SERIALCOMM").c_str(), 0,
                                    nullptr, 0, KEY_WRITE, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped early, and then key_ may still be null. The handle
        // is closed before the tree is deleted.
        if (key_) ::RegCloseKey(key_);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, parent_.c_str());
    }

    // Lists the ports (registry values in the given order) and makes the dialog.
    std::unique_ptr<PortDialog> Dialog(const std::vector<std::wstring>& ports) {
        // The value names count from 0 at each call, so a second call in one test writes over the
        // first list. That is harmless where the same ports are given again, but a shorter list
        // would leave old entries behind.
        int n = 0;
        for (const std::wstring& port : ports) {
            // The size stored with each value is in bytes and includes the closing null: COM10
            // takes (5 + 1) * 2 = 12.
            const std::wstring value = L"\\Device\\Serial" + std::to_wstring(n++);
            ::RegSetValueExW(key_, value.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(port.c_str()),
                             static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
        }
        // Everything but the place of the port list is taken from the process as it is.
        serial::PortEnvironment env = serial::PortEnvironment::FromProcess();
        env.portListRegistryKey =
            "HKCU\\" + std::string(parent_.begin(), parent_.end()) + "\\SERIALCOMM";
        return std::make_unique<PortDialog>(op, env);
    }

    bool Show(PortDialog& dialog, bool skipScan, std::vector<Step> steps) {
        // Made before the dialog is shown, since Show returns only after a step has closed it. The
        // result is true for OK and false for Cancel.
        DialogScript script(std::move(steps));
        const bool ok = dialog.Show(owner.Handle(), skipScan);
        EXPECT_TRUE(script.Finished()) << (script.LeftOpen() ? "left open" : "not shown");
        return ok;
    }

    static HWND Button(HWND dialog, int i) {
        // The radio buttons are children of the list and not of the dialog, hence the two lookups.
        // Index 0 is "none", the ports follow from 1, and an index past the end gives null.
        return ::GetDlgItem(::GetDlgItem(dialog, kPortListId), kPortButtonId + i);
    }
    static bool Checked(HWND button) {
        return ::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }

    ::isp::test::ScriptedOperator op;
    test::OwnerWindow owner;
    std::wstring parent_;
    HKEY key_ = nullptr;
};

TEST_F(Win32PortDialog, ButtonsInListOrderWithTheirAcceleratorsAndPlaces) {
    // Given out of order on purpose: the dialog sorts by number, where sorting as text would put
    // COM10 before COM3.
    auto dialog = Dialog({L"COM10", L"COM3", L"COM1"});
    Show(*dialog, true, {[](HWND d) {
        EXPECT_EQ(test::TextOf(d), L"Choose port");
        RECT client{};
        ::GetClientRect(d, &client);
        EXPECT_EQ(client.right, 272);
        EXPECT_EQ(client.bottom, 142);
        // The accelerator is the last digit, so COM10 answers to 0 and does not clash with COM1.
        const std::vector<std::wstring> captions = {L"&none", L"COM&1", L"COM&3", L"COM1&0"};
        for (int i = 0; i < 4; ++i) {
            HWND b = Button(d, i);
            ASSERT_TRUE(b) << i;
            EXPECT_EQ(test::TextOf(b), captions[i]);
            const RECT r = test::PlaceOf(b);
            EXPECT_EQ(r.left, 8) << i;
            // The buttons are 17 high with a gap of 1, so the last one, i = 3, runs from 8 + 54 =
            // 62 to 79. These places count from the list's corner, not the dialog's.
            EXPECT_EQ(r.top, 8 + 18 * i) << i;
            EXPECT_EQ(r.right - r.left, 64) << i;
            EXPECT_EQ(r.bottom - r.top, 17) << i;
            EXPECT_TRUE(::IsWindowEnabled(b)) << i;
        }
        // "none" and three ports make four buttons, so there is no fifth.
        EXPECT_EQ(Button(d, 4), nullptr);
        EXPECT_TRUE(Checked(Button(d, 0)));
        EXPECT_EQ(::GetFocus(), Button(d, 0));
        struct Place {
            int id;
            const wchar_t* text;
            RECT rect;
        };
        // The rectangles are left, top, right, bottom: the OK button is 224 - 152 = 72 wide and
        // 102 - 77 = 25 high.
        for (const Place& p : {Place{kPortListId, L"", {14, 8, 112, 132}},
                               Place{kSlowModeId, L"&Slow mode", {128, 16, 265, 33}},
                               Place{kRestartId, L"&Restart", {128, 33, 265, 50}},
                               Place{IDOK, L"&Ok", {152, 77, 224, 102}},
                               Place{IDCANCEL, L"&Cancel", {136, 107, 240, 132}}}) {
            HWND control = ::GetDlgItem(d, p.id);
            const RECT r = test::PlaceOf(control);
            EXPECT_TRUE(::EqualRect(&r, &p.rect)) << p.id;
            EXPECT_EQ(test::TextOf(control), p.text);
        }
        // The owner must not take input while the dialog is open.
        EXPECT_FALSE(::IsWindowEnabled(d ? ::GetWindow(d, GW_OWNER) : nullptr));
        PressKey(VK_ESCAPE);
    }});
}

TEST_F(Win32PortDialog, ChoosingAPortOrNone) {
    // Index 2 is COM3 by its sorted place, after "none" and COM1, and not by its place in the
    // registry.
    const Step clickCom3 = [](HWND d) { ::SendMessageW(Button(d, 2), BM_CLICK, 0, 0); };
    const Step enter = [](HWND) { PressKey(VK_RETURN); };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool ok;
        const char* chosen;
    };
    const std::vector<Case> cases = {
        {"click and Enter", {clickCom3, enter}, true, "COM3"},
        {"click, then Alt+N for none", {clickCom3, [](HWND) { PressAlt(L'n'); }, enter}, true, ""},
        // The arrow keys move through the radio buttons and check them.
        {"Down from none", {[](HWND) { PressKey(VK_DOWN); }, enter}, true, "COM1"},
        {"the digit accelerator of COM10", {[](HWND) { PressAlt(L'0'); }, enter}, true, "COM10"},
        {"OK button",
         {clickCom3, [](HWND d) { ::SendMessageW(::GetDlgItem(d, IDOK), BM_CLICK, 0, 0); }},
         true,
         "COM3"},
        // Cancel leaves the choice as the buttons show it: the run then forgets it.
        {"ESC", {clickCom3, [](HWND) { PressKey(VK_ESCAPE); }}, false, "COM3"},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, because a dialog keeps its chosen port from one showing to
        // the next.
        auto dialog = Dialog({L"COM10", L"COM3", L"COM1"});
        EXPECT_EQ(Show(*dialog, true, c.steps), c.ok) << c.name;
        EXPECT_EQ(dialog->Port().ChosenPort(), c.chosen) << c.name;
    }
}

TEST_F(Win32PortDialog, OptionsAndTheCheckedPortPersistBetweenShowings) {
    auto dialog = Dialog({L"COM5", L"COM6"});
    // Four steps in turn: choose COM6, tick Slow mode, tick Restart, accept. The boxes are worked
    // by their accelerators.
    EXPECT_TRUE(Show(
        *dialog, true,
        {[](HWND d) { ::SendMessageW(Button(d, 2), BM_CLICK, 0, 0); }, [](HWND) { PressAlt(L's'); },
         [](HWND) { PressAlt(L'r'); }, [](HWND) { PressKey(VK_RETURN); }}));
    EXPECT_TRUE(dialog->SlowMode());
    EXPECT_TRUE(dialog->RestartBox());
    EXPECT_EQ(dialog->Port().ChosenPort(), "COM6");

    // Shown again: COM6 still checked and focused, the boxes still ticked.
    EXPECT_TRUE(Show(*dialog, true, {[](HWND d) {
        EXPECT_TRUE(Checked(Button(d, 2)));
        EXPECT_FALSE(Checked(Button(d, 0)));
        EXPECT_EQ(::GetFocus(), Button(d, 2));
        EXPECT_EQ(::IsDlgButtonChecked(d, kSlowModeId), BST_CHECKED);
        EXPECT_EQ(::IsDlgButtonChecked(d, kRestartId), BST_CHECKED);
        PressAlt(L'r');  // untick Restart only
        PressKey(VK_RETURN);
    }}));
    // Just one box was changed in the second showing, so this also shows that the two options are
    // kept apart.
    EXPECT_TRUE(dialog->SlowMode());
    EXPECT_FALSE(dialog->RestartBox());

    // As after a cancelled choice: none checked and focused, the boxes unticked.
    dialog->ForgetPort();
    // Forgetting the port does not stand for unticking the boxes: these are two calls, and the
    // showing below relies on both.
    dialog->UntickOptions();
    EXPECT_EQ(dialog->Port().ChosenPort(), "");
    EXPECT_FALSE(Show(*dialog, true, {[](HWND d) {
        EXPECT_TRUE(Checked(Button(d, 0)));
        EXPECT_FALSE(Checked(Button(d, 2)));
        EXPECT_EQ(::GetFocus(), Button(d, 0));
        EXPECT_EQ(::IsDlgButtonChecked(d, kSlowModeId), BST_UNCHECKED);
        PressKey(VK_ESCAPE);
    }}));
}

TEST_F(Win32PortDialog, TheScanDisablesPortsThatDoNotOpen) {
    auto dialog = Dialog({L"COM231", L"COM232"});
    // The scanned showing comes first, so the second one also proves that ports disabled by a scan
    // are enabled again when the scan is skipped.
    for (bool skip : {false, true}) {
        Show(*dialog, skip, {[skip](HWND d) {
            // "none" stays open to choose even when the scan finds no port.
            EXPECT_TRUE(::IsWindowEnabled(Button(d, 0))) << skip;
            // The comparison with FALSE turns the BOOL into a bool, which must equal skip: enabled
            // exactly when nothing was scanned.
            EXPECT_EQ(::IsWindowEnabled(Button(d, 1)) != FALSE, skip);
            EXPECT_EQ(::IsWindowEnabled(Button(d, 2)) != FALSE, skip);
            PressKey(VK_ESCAPE);
        }});
    }
}

TEST_F(Win32PortDialog, ALongListScrollsToTheCheckedPort) {
    std::vector<std::wstring> ports;
    // With "none" that makes 13 buttons. The last would start at 8 + 18 * 12 = 224 and end at 241,
    // well past the list's height of 132 - 8 = 124, so the list has to scroll.
    for (int i = 1; i <= 12; ++i) ports.push_back(L"COM" + std::to_wstring(i));
    auto dialog = Dialog(ports);
    EXPECT_TRUE(Show(*dialog, true,
                     {[](HWND d) { ::SendMessageW(Button(d, 12), BM_CLICK, 0, 0); },
                      [](HWND) { PressKey(VK_RETURN); }}));
    EXPECT_EQ(dialog->Port().ChosenPort(), "COM12");
    // The first showing chose the last port; this one checks that the dialog opens already
    // scrolled to it.
    Show(*dialog, true, {[](HWND d) {
        HWND list = ::GetDlgItem(d, kPortListId);
        EXPECT_TRUE(::GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
        EXPECT_EQ(::GetFocus(), Button(d, 12));
        // The focused button shows whole inside the list.
        RECT client{};
        ::GetClientRect(list, &client);
        const RECT r = test::PlaceOf(Button(d, 12));
        // The button's place moves with the scrolling, so without it the top would be 224 and the
        // next check would fail.
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.bottom, client.bottom);
        PressKey(VK_ESCAPE);
    }});
}

TEST_F(Win32PortDialog, WithoutAListOnlyNoneIsOffered) {
    serial::PortEnvironment env = serial::PortEnvironment::FromProcess();
    // No test makes this key, so reading the list finds nothing.
    env.portListRegistryKey = "HKCU\\Software\\isp-test-no-such-key\\SERIALCOMM";
    PortDialog dialog(op, env);
    EXPECT_EQ(dialog.Port().PortCount, 0);
    // The scan is asked for here, so it has to cope with an empty list as well.
    EXPECT_TRUE(Show(dialog, false, {[](HWND d) {
                         EXPECT_TRUE(Button(d, 0));
                         EXPECT_EQ(Button(d, 1), nullptr);
                         PressKey(VK_RETURN);
                     }}));
    // OK with "none" checked is accepted and gives an empty port name, the same as when the user
    // picks "none" from a full list.
    EXPECT_EQ(dialog.Port().ChosenPort(), "");
}

}  // namespace
}  // namespace isp::win32app
