// What a choice dialog shows and answers, without a window: the rows of its
// list in the order shown (sorted or as given), the row selected at start,
// and the answer a closed dialog gives.  The Qt and the Win32 dialogs both
// draw these rows and ask this for their answer.
#pragma once

#include <string>
#include <vector>

#include "platform/operator.h"

namespace isp {

struct ChoiceList {
    std::vector<ChoiceEntry> rows;  // in the order the list shows them
    int selectedRow = -1;           // row selected at start, -1 = none
};

// The list of a request.  Sorted (the device and program choice): by text
// without regard to case (Latin-1 letters included), entries with the same
// text in the order they were added.  Otherwise (the card address list) in
// the given order.  The request's selected entry becomes the row it lands on.
ChoiceList ChoiceRows(const ChoiceRequest& request, bool sorted);

// True when Latin-1 text a comes before b in a sorted list.
bool ChoiceTextBefore(const std::string& a, const std::string& b);

// The answer of a dialog closed with OK (ok) or Cancel while `row` was
// selected (-1 or a row outside the list = nothing selected).
ChoiceAnswer ChoiceAnswerOf(const ChoiceList& list, bool ok, int row);

}  // namespace isp
