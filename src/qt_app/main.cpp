// isp: writes firmware into the devices through a serial port.
#include "qt_app/qt_application.h"
#include "shell/help_text.h"

int main(int argc, char** argv) {
    // Answered before Qt starts, so they work without a display.
    if (isp::AnswerHelpOrVersion(argc, argv, isp::FrontEnd::Window)) return 0;
    return isp::RunIsp(argc, argv);
}
