// isp-cli: writes firmware into the devices through a serial port, without a
// window.
#include "console_app/console_application.h"
#include "shell/help_text.h"
#include "station_app/port_list.h"
#include "station_app/station_run.h"

int main(int argc, char** argv) {
    if (isp::AnswerHelpOrVersion(argc, argv, isp::FrontEnd::Console)) return 0;
    // A list of ports is a station: one run per port, all at once.
    if (argc > 1 && isp::station::IsPortList(argv[1]))
        return isp::station::RunStationFromCommandLine(argc, argv);
    return isp::cli::RunIspCli(argc, argv);
}
