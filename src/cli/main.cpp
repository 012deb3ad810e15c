// isp-cli: writes firmware into the devices through a serial port, without a
// window.
#include "app/help_text.h"
#include "cli/cli_app.h"

int main(int argc, char** argv) {
    if (isp::AnswerHelpOrVersion(argc, argv, isp::FrontEnd::Console)) return 0;
    return isp::cli::RunIspCli(argc, argv);
}
