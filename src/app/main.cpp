// isp: writes firmware into the devices through a serial port.
#include <cstdio>
#include <cstring>

#include "app/app_entry.h"
#include "app/help_text.h"

int main(int argc, char** argv) {
    // Only these two exact command lines are answered here, before Qt starts;
    // every other one keeps its meaning for the run.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(isp::HelpText(isp::FrontEnd::Window).c_str(), stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(isp::VersionText(isp::FrontEnd::Window).c_str(), stdout);
        return 0;
    }
    return isp::RunIsp(argc, argv);
}
