// The two modal choice dialogs of the window: ChoiceDialog (device or program,
// an information text over a sorted list) and CardAddressDialog (card address, the
// list in the given order).  The request says which one, what it lists and
// what is selected at start; the answer says how it was closed and the
// number of the entry selected then.
#pragma once

#include <windows.h>

#include "platform/operator.h"

namespace isp::win32app {

// Control ids inside the dialogs (the buttons are IDOK and IDCANCEL).
constexpr int kChoiceListId = 100;
constexpr int kChoiceInfoId = 101;

ChoiceAnswer ShowChoiceDialog(HWND owner, const ChoiceRequest& request);

}  // namespace isp::win32app
