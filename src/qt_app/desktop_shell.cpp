#include "qt_app/desktop_shell.h"

#include <QGuiApplication>
#include <QWidget>

namespace isp {

void HideTaskbarEntry(QWidget*) {}

void ShowTaskbarEntryAndRaise(QWidget* window) {
    // Off screen there is no front to bring it to.
    if (!window->isVisible() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    window->raise();
    window->activateWindow();
}

}  // namespace isp
