// The tool-bar button: its icons from the program's resources, the state
// and the picture set independently, clicks only while enabled, the hint.
#include <gtest/gtest.h>
#include <windows.h>
// The common controls' header needs the Windows types before it.
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "win32_app/image_button.h"
#include "win32_app/resource_ids.h"
#include "window/icon_file.h"
#include "window_controls_test_support.h"

namespace isp::win32app {
namespace {

// Works on the resources of the test program itself, with no button window made.
TEST(ImageButtonResources, EveryPictureAndTheApplicationIconAreThirtyOnePixelIcons) {
    std::vector<std::wstring> names = {kApplicationIcon};
    // Widens each name one character at a time, which gives the right wide text only for plain
    // ASCII names.
    for (const char* name : kToolBarIcons) names.emplace_back(name, name + std::strlen(name));
    for (const std::wstring& name : names) {
        // With a width and height of 0 and no LR_DEFAULTSIZE, LoadImageW takes the size stored in
        // the resource. The 31 checked below is therefore the picture's own size and not the
        // result of stretching.
        auto* icon = static_cast<HICON>(
            ::LoadImageW(::GetModuleHandleW(nullptr), name.c_str(), IMAGE_ICON, 0, 0, 0));
        ASSERT_TRUE(icon) << std::string(name.begin(), name.end());
        ICONINFO info{};
        // GetIconInfo makes two new bitmaps that belong to the caller, so they are deleted below
        // apart from the icon.
        ASSERT_TRUE(::GetIconInfo(icon, &info));
        // Zeroed first: if the icon had no colour bitmap, GetObjectW would fill nothing and the
        // size checks would fail on 0.
        BITMAP colour{};
        ::GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, 31);
        EXPECT_EQ(colour.bmHeight, 31);
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        ::DestroyIcon(icon);
    }
}

class ImageButtonTest : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test's body from running, so the tests can use both handles
    // without checking them.
    void SetUp() override {
        ASSERT_TRUE(parent.Handle()) << test::kNoWindowHelp;
        ASSERT_TRUE(button.Create(parent.Handle(), 48, 8));
        button.onClick = [this] { ++clicks; };
    }
    // SendMessageW returns after the button has handled the message, so a test sees the effect on
    // its next line without a message loop. The point counts from the button's own corner, not
    // from its place at 48, 8 in the parent.
    void Press(int x, int y) {
        ::SendMessageW(button.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    }
    void Release(int x, int y) {
        ::SendMessageW(button.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    // The parent is declared before the button, so the button is destroyed first, while its parent
    // still exists.
    test::ParentWindow parent;
    ImageButton button;
    int clicks = 0;
};

TEST_F(ImageButtonTest, StateAndPictureAreSetIndependently) {
    struct Case {
        bool enable;
        const char* name;
        bool found;
        const char* picture;  // the picture shown afterwards
    };
    // The rows run on one button and build on each other. In the third, the unknown name gives
    // false and still disables the button, while the picture stays "ii_PROG" from the second row.
    const Case cases[] = {
        {false, "IA_stop", true, "IA_stop"},  // disabled, yet the active picture
        {true, "ii_PROG", true, "ii_PROG"},   // names in any case
        {false, "IA_nothing", false, "ii_PROG"}, {true, "", false, "ii_PROG"},
        {true, "IA_prog", true, "IA_prog"},
    };
    for (const Case& c : cases) {
        const bool found = c.enable ? button.ShowEnabled(c.name) : button.ShowDisabled(c.name);
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(button.IsEnabled(), c.enable) << c.name;
        EXPECT_EQ(button.PictureName(), c.picture) << c.name;
    }
}

TEST_F(ImageButtonTest, ClickOnlyWhenPressedAndReleasedInsideWhileEnabled) {
    struct Case {
        const char* what;
        bool enabled;
        POINT press, release;
        bool disableBetween;
        int clicks;
    };
    // The button covers 0 to 30 in both directions, so 30, 30 is the last point inside and x = 31
    // the first outside. The y of -1 travels as 0xFFFF in the message and has to be read back as a
    // signed number.
    const Case cases[] = {
        {"enabled, inside", true, {15, 15}, {30, 30}, false, 1},
        {"disabled", false, {15, 15}, {15, 15}, false, 0},
        {"released outside", true, {15, 15}, {31, 15}, false, 0},
        {"released above", true, {15, 15}, {15, -1}, false, 0},
        {"disabled while pressed", true, {0, 0}, {0, 0}, true, 0},
    };
    for (const Case& c : cases) {
        clicks = 0;
        c.enabled ? button.ShowEnabled("IA_prog") : button.ShowDisabled("II_prog");
        Press(c.press.x, c.press.y);
        // Disabling between press and release must drop the click already begun.
        if (c.disableBetween) button.ShowDisabled("II_prog");
        Release(c.release.x, c.release.y);
        EXPECT_EQ(clicks, c.clicks) << c.what;
        // A button that kept the mouse capture would go on receiving mouse messages meant for
        // other windows.
        EXPECT_NE(::GetCapture(), button.Handle()) << c.what;
    }
    // A release without a press is no click.
    button.ShowEnabled("IA_prog");
    clicks = 0;
    // The last case left the button disabled, so it was enabled again above; the missing click is
    // then due to the missing press alone.
    Release(15, 15);
    EXPECT_EQ(clicks, 0);
}

// The picture the button paints is the icon file over the button face.
TEST_F(ImageButtonTest, PaintsTheNamedPictureOverTheButtonFace) {
    const uint32_t face = test::PixelOf(::GetSysColor(COLOR_BTNFACE));
    const auto expected = [&](const char* file) {
        std::ifstream in(std::string(ISP_ICON_DIR) + "/" + file + ".ico", std::ios::binary);
        // The extra parentheses around the first argument keep this from being read as the
        // declaration of a function.
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        IconImage icon;
        EXPECT_TRUE(DecodeIcon(bytes, icon)) << file;
        std::vector<uint32_t> pixels;
        for (uint32_t argb : icon.argb) {
            const uint32_t a = argb >> 24;
            uint32_t p = 0;
            for (int shift : {16, 8, 0}) {
                const uint32_t s = (argb >> shift) & 0xFF, d = (face >> shift) & 0xFF;
                // Blends one channel by its alpha; the 127 rounds to the nearest value. With s =
                // 200, a = 128 and d = 240 the sum is 25600 + 30480 + 127 = 56207, and divided by
                // 255 that gives 220, where without the 127 it would be 219.
                p |= ((s * a + d * (255 - a) + 127) / 255) << shift;
            }
            pixels.push_back(p);
        }
        return pixels;
    };
    // Allows a difference of 2 in each colour channel, as the painted blend may round otherwise
    // than the one above. The top byte is not compared.
    const auto Alike = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            for (int shift : {16, 8, 0})
                if (std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                             static_cast<int>((b[i] >> shift) & 0xFF)) > 2)
                    return false;
        return true;
    };
    const int n = ImageButton::kSize;
    ASSERT_TRUE(button.ShowEnabled("IA_prog"));
    EXPECT_TRUE(Alike(test::Painted(button.Handle(), n, n), expected("IA_PROG")));
    ASSERT_TRUE(button.ShowDisabled("II_prog"));
    const std::vector<uint32_t> inactive = test::Painted(button.Handle(), n, n);
    EXPECT_TRUE(Alike(inactive, expected("II_PROG")));
    // Shows that the two pictures differ by more than the tolerance, so the matches above tell
    // them apart.
    EXPECT_FALSE(Alike(inactive, expected("IA_PROG")));
    // A missing picture leaves the shown one.
    EXPECT_FALSE(button.ShowEnabled("IA_nothing"));
    // Both sides were painted by the button, so here they must be equal to the bit.
    EXPECT_EQ(test::Painted(button.Handle(), n, n), inactive);
}

TEST_F(ImageButtonTest, HintIsReplacedInPlaceAndShowsOnAnInactiveButton) {
    button.SetHint("Program (Ctrl+P)");
    button.SetHint("Stop (ESC)");
    HWND tooltip = nullptr;
    // The tooltip belongs to the parent's thread: find it by its owner.
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM found) {
            wchar_t name[64] = {};
            ::GetClassNameW(hwnd, name, 64);
            // The callback captures nothing, as a Windows callback must, and hands its find back
            // through the LPARAM.
            if (std::wstring(name) == TOOLTIPS_CLASSW) *reinterpret_cast<HWND*>(found) = hwnd;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tooltip));
    ASSERT_TRUE(tooltip);
    // Two hints were set, so a count of 1 shows that the second replaced the first and was not
    // added beside it.
    EXPECT_EQ(::SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
    wchar_t text[80] = {};
    TOOLINFOW tool{};
    // This size leaves out the structure's last, reserved member, which older common controls do
    // not accept.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    ASSERT_TRUE(::SendMessageW(tooltip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)));
    EXPECT_EQ(tool.uId, reinterpret_cast<UINT_PTR>(button.Handle()));
    // The buffer is set after the enumeration, which has filled in the window and id by which
    // TTM_GETTEXTW finds the tool.
    tool.lpszText = text;
    ::SendMessageW(tooltip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::wstring(text), L"Stop (ESC)");
    // The mouse still reaches an inactive button, so its hint shows there.
    button.ShowDisabled("II_stop");
    EXPECT_TRUE(::IsWindowEnabled(button.Handle()));
}

}  // namespace
}  // namespace isp::win32app
