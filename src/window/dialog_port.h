// The port dialog of either drawing of the window, as the window's rules and
// the run see it: the chosen port kept by the dialog's port list, and the
// dialog shown when the run needs a port.  Each drawing implements
// PortDialogControls with the calls into its own dialog.
#pragma once

#include <string>

#include "platform/serial_line.h"
#include "shell/port_choice.h"
#include "window/window_run_host.h"

namespace isp {

// The calls the window program makes into a drawing's port dialog.
class PortDialogControls {
  public:
    virtual ~PortDialogControls() = default;
    // The port everything talks through, kept by the dialog's port list.
    virtual SerialLine& Port() = 0;
    // Lists the ports (each one tested unless skipScan) and shows the dialog
    // "Choose port" modally over the main window; true when it was confirmed.
    virtual bool ShowModal(bool skipScan) = 0;
    virtual bool SlowMode() const = 0;
    virtual bool RestartBox() const = 0;
    // Unticks "&Slow mode" and "&Restart".
    virtual void UntickOptions() = 0;
    // Checks "&none" and empties the chosen port.
    virtual void ForgetPort() = 0;
};

// The chosen port and the dialog, both through the dialog's controls.
class DialogPort : public PortChoice, public PortDialogView {
  public:
    explicit DialogPort(PortDialogControls& dialog) : dialog_(dialog) {}

    // PortChoice
    std::string ChosenPort() const override { return dialog_.Port().ChosenPort(); }
    void SetChosenPort(const std::string& name) override { dialog_.Port().SetChosenPort(name); }
    void ClosePort() override { dialog_.Port().Close(); }
    // PortChoice and PortDialogView: "&none" checked, the port forgotten.
    void ForgetPort() override { dialog_.ForgetPort(); }

    // PortDialogView
    bool Show(bool skipScan) override { return dialog_.ShowModal(skipScan); }
    bool SlowMode() const override { return dialog_.SlowMode(); }
    bool RestartBox() const override { return dialog_.RestartBox(); }
    void ClearOptions() override { dialog_.UntickOptions(); }

  private:
    PortDialogControls& dialog_;
};

}  // namespace isp
