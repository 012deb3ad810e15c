// A window drawing that only records what the behaviour showed in it.
#pragma once

#include <map>
#include <string>

#include "window/window_view.h"

namespace isp {

// Setters overwrite, so a test sees the last value shown, while the log and the holds are appended
// to and message passes and quits are counted. The fields are public so that tests can also play
// the user, by ticking a box or disabling the window directly.
class ScriptedView : public WindowView {
  public:
    struct ButtonLook {
        bool enabled = true;
        bool visible = true;
        std::string icon;
        std::string hint;
    };
    struct BoxLook {
        bool visible = true;
        bool checked = false;
        std::string text;
    };

    // Visibility and hint are left as they were, since they have setters of their own.
    void ShowButton(WindowButton b, bool enabled, const std::string& icon) override {
        buttons[b].enabled = enabled;
        buttons[b].icon = icon;
    }
    void SetButtonVisible(WindowButton b, bool visible) override { buttons[b].visible = visible; }
    void SetButtonHint(WindowButton b, const std::string& hint) override { buttons[b].hint = hint; }
    void SetCheckBoxText(WindowCheckBox c, const std::string& text) override {
        boxes[c].text = text;
    }
    void SetCheckBoxVisible(WindowCheckBox c, bool visible) override { boxes[c].visible = visible; }
    bool CheckBoxChecked(WindowCheckBox c) const override {
        // Uses find because indexing would insert an entry, which a const method cannot do; a box
        // never touched counts as unchecked.
        auto it = boxes.find(c);
        return it != boxes.end() && it->second.checked;
    }
    void SetCheckBoxChecked(WindowCheckBox c, bool checked) override { boxes[c].checked = checked; }
    void SetTitle(const std::string& text) override { title = text; }
    void SetLabel(const std::string& text) override { label = text; }
    void SetPanel(int panel, const std::string& text) override { panels[panel] = text; }
    void LogInit() override {}
    void LogSetFontSize(int) override {}
    void LogClear() override {}
    void LogStatus(const std::string& text, int width) override {
        // Entries follow one another without a separator: "?" with width 4 adds "?/4".
        log += text + "/" + std::to_string(width);
    }
    void SetWindowEnabled(bool enabled) override { windowEnabled = enabled; }
    bool WindowEnabled() const override { return windowEnabled; }
    void ShowWindow() override {}
    PixelRect ScreenArea() const override { return screen; }
    PixelRect WindowFrame() const override { return frame; }
    // Only the position changes; the frame keeps its width and height.
    void MoveWindow(int left, int top) override {
        frame.left = left;
        frame.top = top;
    }
    // No messages are handled; the count lets a test see that the behaviour gave the window a
    // chance to redraw.
    void ProcessPendingMessages() override { ++passes; }
    void QuitMessageLoop() override { ++quits; }
    void HideTaskbarEntry() override {}
    void ShowTaskbarEntryAndRaise() override {}
    // Each hold taken (+) or given back (-), in order: "sleep+ shutdown+ ...".
    void HoldSleep(bool held) override { holds += held ? "sleep+ " : "sleep- "; }
    void HoldShutdown(bool held) override { holds += held ? "shutdown+ " : "shutdown- "; }

    std::map<WindowButton, ButtonLook> buttons;
    std::map<WindowCheckBox, BoxLook> boxes;
    std::string title, label, log;
    std::map<int, std::string> panels;
    bool windowEnabled = true;
    // With the frame below, this fixes the numbers of the placement test: (1024 - 662) / 2 gives a
    // left edge of 181.
    PixelRect screen{0, 0, 1024, 768};
    PixelRect frame{0, 0, 662, 321};
    int passes = 0;
    int quits = 0;
    // Grows for the life of the view, so a test clears it before the part it wants to judge.
    std::string holds;
};

}  // namespace isp
