// isp-cli: writes firmware into the devices through a serial port, without a
// window.
#include <cstdio>
#include <cstring>

#include "app/help_text.h"
#include "cli/cli_app.h"

int main(int argc, char** argv) {
    // Only these two exact command lines are answered here; every other one
    // keeps its meaning for the run.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(isp::HelpText(isp::FrontEnd::Console).c_str(), stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(isp::VersionText(isp::FrontEnd::Console).c_str(), stdout);
        return 0;
    }
    return isp::cli::RunIspCli(argc, argv);
}
