// The Win32 port dialog as the window's rules and the run see it: the
// chosen port of its port list, and the dialog shown over the main window.
#pragma once

#include "shell/port_choice.h"
#include "win32_app/main_window.h"
#include "win32_app/port_dialog.h"
#include "window/window_run_host.h"

namespace isp::win32app {

class DialogPortChoice : public PortChoice {
  public:
    explicit DialogPortChoice(PortDialog& dialog) : dialog_(dialog) {}
    std::string ChosenPort() const override { return dialog_.Port().ChosenPort(); }
    void SetChosenPort(const std::string& name) override { dialog_.Port().SetChosenPort(name); }
    void ForgetPort() override { dialog_.ForgetPort(); }
    void ClosePort() override { dialog_.Port().Close(); }

  private:
    PortDialog& dialog_;
};

class DialogPortView : public PortDialogView {
  public:
    DialogPortView(PortDialog& dialog, MainWindow& owner) : dialog_(dialog), owner_(owner) {}
    bool Show(bool skipScan) override { return dialog_.Show(owner_.Handle(), skipScan); }
    bool SlowMode() const override { return dialog_.SlowMode(); }
    bool RestartBox() const override { return dialog_.RestartBox(); }
    void ClearOptions() override { dialog_.UntickOptions(); }
    void ForgetPort() override { dialog_.ForgetPort(); }

  private:
    PortDialog& dialog_;
    MainWindow& owner_;
};

}  // namespace isp::win32app
