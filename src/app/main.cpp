// isp: writes firmware into the devices through a serial port.
#include "app/app_entry.h"

int main(int argc, char** argv) {
    return isp::RunIsp(argc, argv);
}
