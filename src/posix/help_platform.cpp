/*
 * Supplies the Linux passages of the help text as one constant object that is built on the first
 * call and shared by reference afterwards.
 */
#include "platform/help_platform.h"

namespace isp {

const HelpPlatform& ThisSystemsHelp() {
    // Adjacent literals join into one string, and only a comma starts the next of the four
    // initializers, so a lost comma would merge two passages. In the name table COM40 is
    // /dev/ttyUSB7, because that range counts from COM33.
    static const HelpPlatform help{
        "  Alone, it starts a run at once on that port,\n"
        "       asking its questions.  On Linux the names mean:\n"
        "         COM1 ... COM32     /dev/ttyS0 ... /dev/ttyS31\n"
        "         COM33 ... COM64    /dev/ttyUSB0 ... /dev/ttyUSB31\n"
        "         COM65 ... COM96    /dev/ttyACM0 ... /dev/ttyACM31\n"
        "         COM97 ... COM256   no device (unless ISP_PORT_DIR holds the name)\n",
        "  ISP_PORT_DIR     a folder whose entries (COM7, ...: links to a device or a\n"
        "                   pseudo-terminal) replace the machine's ports\n",
        "  QT_QPA_PLATFORM  offscreen: run the window without a display (chosen by\n"
        "                   itself when neither DISPLAY nor WAYLAND_DISPLAY is set)\n",
        "\n"
        "Sleep and shut-down: isp-cli takes no lock of its own.  So that the PC neither\n"
        "sleeps nor shuts down in the middle of a write, run it under systemd-inhibit:\n"
        "  systemd-inhibit --what=sleep:shutdown --mode=block \\\n"
        "      --why=\"Programming a device\" isp-cli 3 AUTO\n"};
    return help;
}

}  // namespace isp
