// isp.exe: the window program on Windows, writing firmware into the devices
// through a serial port.
#include "shell/help_text.h"
#include "win32_app/window_application.h"

int main(int argc, char** argv) {
    if (isp::AnswerHelpOrVersion(argc, argv, isp::FrontEnd::Window)) return 0;
    return isp::win32app::RunWindowProgram(argc, argv);
}
