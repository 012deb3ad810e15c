// Places and sizes (pixels) of the dialogs' controls, the same for the Qt and
// the Win32 dialogs.
#pragma once

namespace isp {

struct DialogBox {
    int x, y, width, height;
};

// The choice dialog ChoiceDialog (device or program) and the card address dialog
// CardAddressDialog; the address dialog has no information text.
struct ChoiceDialogLayout {
    int clientWidth, clientHeight;
    DialogBox info, list, ok, cancel;
    bool hasInfo;
};

constexpr ChoiceDialogLayout kChoiceLayout = {
    488, 210, {12, 16, 464, 49}, {12, 88, 464, 21}, {200, 128, 88, 25}, {183, 168, 121, 25}, true};
constexpr ChoiceDialogLayout kAddressLayout = {
    256, 174, {}, {56, 40, 144, 21}, {84, 88, 88, 25}, {68, 128, 121, 25}, false};

// The choice dialogs' lists drop down 12 entries of 13 pixels.
constexpr int kChoiceVisibleEntries = 12;
constexpr int kChoiceEntryHeight = 13;

// The port dialog PortDialog and its port list.
struct PortDialogLayout {
    static constexpr int kClientWidth = 272;
    static constexpr int kClientHeight = 142;
    static constexpr DialogBox kPortList = {14, 8, 98, 124};
    static constexpr DialogBox kSlowMode = {128, 16, 137, 17};
    static constexpr DialogBox kRestart = {128, 33, 137, 17};
    static constexpr DialogBox kOk = {152, 77, 72, 25};
    static constexpr DialogBox kCancel = {136, 107, 104, 25};

    // Button i of the list (0 = "&none") in the list's scrolled content; the
    // content ends a margin below the last button.
    static constexpr int kButtonLeft = 8;
    static constexpr int kButtonTop = 8;
    static constexpr int kButtonStep = 18;
    static constexpr int kButtonWidth = 64;
    static constexpr int kButtonHeight = 17;
    static constexpr int kScrollMargin = 8;

    static constexpr int ButtonTop(int i) { return kButtonTop + kButtonStep * i; }
    static constexpr int ContentHeight(int portCount) {
        return ButtonTop(portCount) + kButtonHeight + kScrollMargin;
    }
};

}  // namespace isp
