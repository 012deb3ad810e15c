// The one interface through which the core (package, serial, isp, run) reaches
// the operator and the platform: the status log, questions, choice dialogs,
// the message pump and the clock.  The Qt front end implements it for the
// real window; tests use a scripted implementation on virtual time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace isp {

// One entry of a choice list: the text shown and the number attached to it.
struct ChoiceEntry {
    std::string text;
    int number = 0;
};

enum class ChoiceDialogKind {
    Choice,       // the device / program choice dialog (sorted list)
    CardAddress,  // the card address dialog (list kept in the given order)
};

// One showing of a modal choice dialog, filled by the caller.
struct ChoiceRequest {
    ChoiceDialogKind dialog = ChoiceDialogKind::Choice;
    std::string caption;
    std::string info;                  // explanation text; unused by the card address dialog
    std::vector<ChoiceEntry> entries;  // in the order added
    int selectedIndex = -1;            // index into entries selected at start, -1 = none
    std::string okCaption = "&Ok";
    std::string cancelCaption = "&Cancel";
};

// Milliseconds from now to deadlineTick on the wrapping tick count; 0 once
// it has passed.
inline int MsUntil(uint32_t deadlineTick, uint32_t now) {
    const int32_t left = static_cast<int32_t>(deadlineTick - now);
    return left > 0 ? left : 0;
}

struct ChoiceAnswer {
    bool ok = false;            // closed with OK (Enter or the OK button)
    bool hasSelection = false;  // an entry was selected when it closed
    int number = 0;             // the number attached to the selected entry
};

class Operator {
  public:
    virtual ~Operator() = default;

    // Status log of the main window.
    virtual void ClearLog() = 0;
    virtual void AddLine(const std::string& text) = 0;
    virtual void SetStatus(const std::string& text, int width) = 0;
    virtual void ShowProgress(int32_t position, int32_t total, int32_t minimumStep) = 0;

    // Message box: information only (OK, returns false) or a Yes/No question
    // (returns true exactly for Yes).
    virtual bool AskOperator(const std::string& text, bool informationOnly) = 0;

    // Shows a choice dialog once, modally, and reports how it was closed.
    virtual ChoiceAnswer Choose(const ChoiceRequest& request) = 0;

    // Lets the window process its pending messages.  May sleep a few
    // milliseconds, but returns at once when wakeFd (if >= 0) becomes readable
    // or a window event arrives, so polling loops neither spin nor lag.
    virtual void ProcessMessages(int wakeFd) = 0;

    // A wait whose end the caller knows: nothing it waits for can change
    // before the tick count reaches deadlineTick unless wakeFd (if >= 0)
    // becomes readable or the operator stops the run.  May sleep that long
    // in one piece, and returns no later than the deadline.  A front end that
    // keeps its own rhythm gives one pass of the pump, as ProcessMessages.
    virtual void WaitUntil(int wakeFd, uint32_t deadlineTick) {
        (void)deadlineTick;
        ProcessMessages(wakeFd);
    }

    // A frame has just gone out on the port: its reply cannot begin before
    // the frame has crossed the line and the device has answered, so this
    // is the moment for work that would otherwise delay reading the reply.
    virtual void LineSent() {}

    // A text for standard error, beside the log: the line a script that
    // started the program reads when an unattended run cannot begin.  The
    // front ends on a real machine write it there (MachineOperator); other
    // operators drop it.
    virtual void WriteError(const std::string& text) { (void)text; }

    // Millisecond tick count (wraps modulo 2^32), a blocking pause, and a
    // uniform random number in 0 .. range-1 (0 when range is 0).
    virtual uint32_t TickCount() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    virtual uint32_t Random(uint32_t range) = 0;
};

}  // namespace isp
