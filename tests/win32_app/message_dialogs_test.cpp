// The message boxes: which key gives which answer, the title, the Latin-1
// text, and the owner disabled while the box is open.
#include <gtest/gtest.h>

#include "win32_app/message_boxes.h"
#include "win32_dialogs_driver.h"

namespace isp::win32app {
namespace {

using test::Step;

TEST(Win32MessageBoxes, KeysGiveTheirAnswers) {
    test::OwnerWindow owner;
    ASSERT_TRUE(owner.Handle()) << "no window without a display";
    struct Case {
        const char* name;
        bool informationOnly;
        Step key;
        bool answer;
    };
    // An information box gives false even on Enter, so true always stands for a Yes. In a
    // question, Enter alone takes Yes, and one Tab moves on to No.
    const std::vector<Case> cases = {
        {"information, Enter", true, [](HWND) { test::PressKey(VK_RETURN); }, false},
        {"question, Enter takes Yes", false, [](HWND) { test::PressKey(VK_RETURN); }, true},
        {"question, N", false, [](HWND) { test::TypeChar(L'n'); }, false},
        {"question, Tab to No and Enter", false,
         [](HWND) {
             test::PressKey(VK_TAB);
             test::PressKey(VK_RETURN);
         },
         false},
        {"question, Y", false, [](HWND) { test::TypeChar(L'y'); }, true},
    };
    for (const Case& c : cases) {
        std::wstring title, text;
        bool ownerEnabled = true;
        // The script has to exist before the box opens, because AskQuestion does not return until
        // the box is closed. Its first step reads the open box, the second presses the key that
        // ends it.
        test::DialogScript script({[&](HWND box) {
                                       title = test::TextOf(box);
                                       // 0xFFFF is the id Windows gives the text control of a
                                       // message box.
                                       text = test::TextOf(::GetDlgItem(box, 0xFFFF));
                                       ownerEnabled = ::IsWindowEnabled(owner.Handle());
                                   },
                                   c.key});
        const bool answer =
            AskQuestion(owner.Handle(), "ISP - Version", "Continue ? \xB0\xE9", c.informationOnly);
        EXPECT_TRUE(script.Finished()) << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(title, L"ISP - Version") << c.name;
        // In Latin-1 a byte's value is its code point, so B0 and E9 become U+00B0 and U+00E9. Read
        // as UTF-8 the two bytes would not be valid text.
        EXPECT_EQ(text, L"Continue ? \u00B0\u00E9") << c.name;
        // It started as true, so this also fails if the first step never ran.
        EXPECT_FALSE(ownerEnabled) << c.name;
    }
}

// ESC, the close box and Alt+F4 are the box's own answers, not Windows':
// a plain Yes/No box of Windows ignores them (and wine's gives Cancel), so
// the answer codes themselves are checked.
TEST(Win32MessageBoxes, EscAndTheCloseBoxAnswerNoOrClose) {
    test::OwnerWindow owner;
    ASSERT_TRUE(owner.Handle()) << "no window without a display";
    const Step esc = [](HWND) { test::PressKey(VK_ESCAPE); };
    // Posted and not sent, so the step is over before the box starts to close.
    const Step closeBox = [](HWND box) { ::PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); };
    const Step close = [](HWND box) { ::PostMessageW(box, WM_CLOSE, 0, 0); };
    struct Case {
        const char* name;
        bool informationOnly;
        Step key;
        int answer;
    };
    // No and OK are the answers that start nothing: IDNO for a question, IDOK where OK is the one
    // button.
    const std::vector<Case> cases = {
        {"question, ESC", false, esc, IDNO},
        {"question, close box", false, closeBox, IDNO},
        {"question, close", false, close, IDNO},
        {"information, ESC", true, esc, IDOK},
        {"information, close box", true, closeBox, IDOK},
    };
    for (const Case& c : cases) {
        bool closeOffered = false;
        test::DialogScript script({[&](HWND box) {
                                       // The system menu's Close is there and enabled.
                                       const UINT state = ::GetMenuState(
                                           ::GetSystemMenu(box, FALSE), SC_CLOSE, MF_BYCOMMAND);
                                       // GetMenuState gives -1 when the menu has no such item, so
                                       // this tells a missing Close from one that is there but
                                       // greyed.
                                       closeOffered = state != static_cast<UINT>(-1) &&
                                                      !(state & (MF_GRAYED | MF_DISABLED));
                                   },
                                   c.key});
        const int answer = ShowMessageBox(owner.Handle(), "ISP", "Continue ?", c.informationOnly);
        EXPECT_TRUE(script.Finished()) << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_TRUE(closeOffered) << c.name;
    }
}

}  // namespace
}  // namespace isp::win32app
