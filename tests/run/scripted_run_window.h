// A window for run tests: the check boxes as plain flags, the port dialog as
// a scripted answer, and a record of what the run did to the window.
#pragma once

#include <string>
#include <vector>

#include "platform/serial_line.h"
#include "run/run_window.h"

namespace isp::test {

class ScriptedRunWindow : public RunWindow {
  public:
    explicit ScriptedRunWindow(SerialLine& line) : line_(line) {}

    bool manual = false, doNotScan = false, slow = false, restart = false;

    // The port dialog's answer: confirmed with this port ("" = "&none"), or cancelled.
    bool portConfirmed = true;
    std::string portToChoose = "COM1";
    int portDialogs = 0;
    bool lastSkipScan = false;

    std::vector<std::string> events;  // "AllDisable(1)", "DisableWindow", "Quit", ...
    std::string portPanel;
    int programsShown = 0;  // loads the label was brought up to date after
    bool quitRequested = false;

    void AllDisable(bool stopToo) override {
        events.push_back(stopToo ? "AllDisable(1)" : "AllDisable(0)");
    }
    void DisableWindow() override { events.push_back("DisableWindow"); }
    bool ManualProgramSelect() const override { return manual; }
    bool DoNotScan() const override { return doNotScan; }
    bool SlowMode() const override { return slow; }
    bool RestartBox() const override { return restart; }
    bool ChoosePort(bool skipScan) override {
        ++portDialogs;
        lastSkipScan = skipScan;
        if (portConfirmed) line_.SetChosenPort(portToChoose);
        return portConfirmed;
    }
    void PortDialogCancelled() override {
        events.push_back("PortDialogCancelled");
        slow = restart = manual = false;
        line_.SetChosenPort("");
    }
    void ShowLoadedProgram() override { ++programsShown; }
    void SetPortPanel(const std::string& text) override { portPanel = text; }
    void ShowTaskbarWindow() override { events.push_back("ShowTaskbarWindow"); }
    void QuitApplication() override {
        quitRequested = true;
        events.push_back("Quit");
    }

  private:
    SerialLine& line_;
};

}  // namespace isp::test
