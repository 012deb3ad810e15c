// Desktop features of the window that Linux desktops offer differently.
#pragma once

class QWidget;

namespace isp {

// Task bars on Linux list every top-level window by its title, and there is
// no portable way to take a mapped window off them; unmapping the window
// would also hide the log the operator watches.  So this does nothing.
void HideTaskbarEntry(QWidget* window);

// Brings the window back to the front and gives it the focus.
void ShowTaskbarEntryAndRaise(QWidget* window);

}  // namespace isp
