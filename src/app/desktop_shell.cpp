/*
 * Raises and activates a window that is already visible; hiding does nothing here.
 */
#include "app/desktop_shell.h"

#include <QWidget>

namespace isp {

void HideTaskbarEntry(QWidget*) {}

void ShowTaskbarEntryAndRaise(QWidget* window) {
    if (!window->isVisible()) return;
    window->raise();
    window->activateWindow();
}

}  // namespace isp
