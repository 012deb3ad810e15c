// isp-cli: writes firmware into the devices through a serial port, without a
// window.
#include "console_app/console_application.h"
#include "shell/help_text.h"

int main(int argc, char** argv) {
    if (isp::AnswerHelpOrVersion(argc, argv, isp::FrontEnd::Console)) return 0;
    return isp::cli::RunIspCli(argc, argv);
}
