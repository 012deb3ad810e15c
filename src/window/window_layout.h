// The main window's fixed layout and the texts it shows, as both drawings of
// it use them, and the small rules that turn state into those texts.
#pragma once

#include <string>

#include "window/window_view.h"

namespace isp::layout {

// The client area; the controls sit at fixed places in it.
constexpr int kClientWidth = 656;
constexpr int kClientHeight = 292;
constexpr PixelRect kLabel{128, 7, 520, 33};
constexpr PixelRect kOpenButton{8, 8, 31, 31};
constexpr PixelRect kProgramButton{48, 8, 31, 31};
constexpr PixelRect kStopButton{88, 8, 31, 31};
constexpr PixelRect kStatusLog{8, 52, 640, 208};
// The check boxes lie over the log's last lines; they show only while idle.
constexpr PixelRect kManualBox{8, 231, 233, 17};
constexpr PixelRect kDoNotScanBox{8, 248, 233, 17};
constexpr int kLabelFontPixels = 15;
constexpr int kWindowFontPixels = 11;
// The log's point size once the window has started.
constexpr int kLogFontPoints = 10;

constexpr const char* kCaption = "ISP";
constexpr const char* kManualText = "&Manual program select";
constexpr const char* kDoNotScanText = "Do &not scan COM ports";
constexpr const char* kOpenHint = "Open file (Ctrl+O)";
constexpr const char* kProgramHint = "Program (Ctrl+P)";
constexpr const char* kStopHint = "Stop (ESC)";

// Keys the window sees before its controls: Ctrl+P and ESC.
constexpr int kKeyProgram = 16;
constexpr int kKeyStop = 27;

}  // namespace isp::layout

namespace isp {

// Where the window goes: centred, 120 pixels above the centre, never off the
// screen's top or left edge.  Returns the window's top-left corner.
struct PixelPoint {
    int x = 0;
    int y = 0;
};
PixelPoint WindowPlacement(const PixelRect& screen, int windowWidth, int windowHeight);

// The title: the caption alone, or the caption, " - " and the log's text.
std::string WindowTitle(const std::string& caption, bool captionOnly, const std::string& tail);

// The program label's text: the package's "\r\n" line breaks become '\n'.
std::string LabelText(const std::string& packageText);

// Status bar panel 0.
std::string VersionPanelText();

}  // namespace isp
