// The window's message boxes and choice dialogs as questions on a terminal:
// a Yes/No question answered "y" or "n", a list chosen by its number, an
// information that waits for Enter.  End of input or a stop key answers No
// and cancels a choice.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/operator.h"

namespace isp::cli {

// "Continue ? [y/N] ": true for y or yes, false for n, no or an empty
// answer (any case); anything else is asked again.
bool AskYesNo(Console& console, const std::string& question);

// Shows the text and waits for Enter (or the end of input).
void ShowInformation(Console& console, const std::string& text);

// The entries as the dialog shows them: the choice dialog sorted by text
// (equal texts keep their order), the card address dialog as given.
std::vector<ChoiceEntry> ShownEntries(const ChoiceRequest& request);

// The dialog as a list: the choice dialog numbered from 1, the card address
// dialog by the entries' own texts (auto, 0 ... 15).  An empty answer takes
// the entry selected at start, or asks again when there is none (as OK with
// nothing selected does); a key that names no entry is asked again.
ChoiceAnswer ChooseFromList(Console& console, const ChoiceRequest& request);

// One port of the port list.
struct ListedPort {
    std::string name;       // COM7
    std::string path;       // the device it opens
    bool available = true;  // it opened in the scan (or the scan was skipped)
};

// The port dialog as a list: "0 none", the ports numbered from 1 (those that
// did not open marked and refused), and the options Slow mode and Restart,
// switched by "s" and "r".  A number or Enter (the port chosen so far,
// none at first) confirms it: the result is true and chosen is 0 for none
// or the port's number in the list.  End of input or a stop key cancels:
// false.
bool ChoosePortFromList(Console& console, const std::vector<ListedPort>& ports, bool& slowMode,
                        bool& restart, int& chosen);

// The text of a dialog's caption without its accelerator marks ("&Ok": "Ok").
std::string WithoutAccelerators(const std::string& caption);

}  // namespace isp::cli
