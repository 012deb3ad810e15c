/*
 * Builds the help and version texts and prints them when one of them is the only argument.
 * HelpText starts with the wrapped usage line from Usage, then appends blocks in reading order,
 * choosing between window and console wording and inserting the pieces that ThisSystemsHelp
 * supplies. Several blocks end in the middle of a line and rely on the next one to finish it, so
 * their order and their line breaks belong together. The texts are plain literals: a change to the
 * command line rules has to be repeated here by hand.
 */
#include "shell/help_text.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "package/factory_marker.h"
#include "platform/help_platform.h"

namespace isp {

namespace {

// Used by the usage line and the version line; the OVERWRITE entry of the help spells "isp-cli"
// out itself, so a new name has to be changed there too.
const char* Name(FrontEnd frontEnd) {
    return frontEnd == FrontEnd::Window ? "isp" : "isp-cli";
}

// The usage line, wrapped under its first form where it would pass 80
// columns.
std::string Usage(const std::string& name) {
    constexpr std::size_t kColumns = 80;
    const std::string forms[] = {name + " RST", name + " OVERWRITE", name + " --help",
                                 name + " --version"};
    std::string text = "usage: " + name + " [PORT [MODE]]";
    std::size_t column = text.size();
    for (std::size_t i = 0; i < std::size(forms); ++i) {
        const std::string& form = forms[i];
        // A line that goes on below ends in " |": room is kept for it.
        const bool last = i + 1 == std::size(forms);
        // The 3 is the width of " | ". With "isp" the line grows from 24 columns to 34, 50, 63 and
        // 79, so everything fits on one line. With "isp-cli" it grows from 28 to 42 and 62;
        // "isp-cli --help" would reach 79, which is over the limit of 78 because the " |" after it
        // would end at column 81, so it moves to the next line.
        if (column + 3 + form.size() <= kColumns - (last ? 0 : 2)) {
            text += " | " + form;
            column += 3 + form.size();
        } else {
            text += " |\n       " + form;
            // The 7 is the indent just written, the width of "usage: ", which puts the form under
            // the first one.
            column = 7 + form.size();
        }
    }
    return text + "\n\n";
}

}  // namespace

std::string HelpText(FrontEnd frontEnd) {
    const std::string name = Name(frontEnd);
    const bool window = frontEnd == FrontEnd::Window;
    std::string text = Usage(name);
    if (window) {
        text +=
            "Writes the firmware carried behind this program into a device through a\n"
            "serial port.  Without arguments the window opens and nothing starts; press\n"
            "Program (Ctrl+P).  Every finished log line is also written to standard output.\n";
    } else {
        text +=
            "Writes the firmware carried behind this program into a device through a\n"
            "serial port, without a window.  The log goes to standard output; questions,\n"
            "lists to choose from and the progress line go to the terminal (standard\n"
            "error).  Without arguments it lists the programs it carries, asks for the\n"
            "port and runs once.  Ctrl+C stops a run; while the device is being written\n"
            "it only warns, and a second Ctrl+C abandons the device half-written.\n";
    }
    // The port range and the "$" prefix repeat what ParseCommandLine and ConvertInteger accept;
    // change them together.
    text +=
        "\n"
        "PORT   a port number from 1 to 256 (decimal, or hexadecimal after \"$\"): the\n"
        "       port named COM<PORT>.";
    // The text before this stops after "COM<PORT>." and the next block starts with "MODE" at the
    // left margin, so portNames has to bring the line break itself.
    text += ThisSystemsHelp().portNames;
    text +=
        "MODE   after PORT, in any case: an unattended run.  It asks nothing: a question\n"
        "       counts as No, a dialog as cancelled, the card address stays \"auto\",\n"
        "       and a wait for the operator ends after three minutes.";
    // Both branches go on in the line that "three minutes." left open, hence the two leading
    // spaces, and both end it with a line break.
    if (window) {
        text +=
            "  After a run that\n"
            "       finished (exit code 5 or 6), or after any run without a display, the\n"
            "       program ends.\n";
    } else {
        text +=
            "  The same holds\n"
            "       without MODE when standard input is not a terminal.\n";
    }
    // These are the words ParseCommandLine compares after converting to upper case. Any other word
    // leaves its startRun false, which is the "nothing starts" case below.
    text +=
        "         AUTO              the unattended run\n"
        "         FULLAUTO          also ends the program at once when no program can be\n"
        "                           loaded, the port does not open or the device does\n"
        "                           not enter ISP mode\n"
        "         AUTODEFAULT       also restores the device's default settings after\n"
        "                           programming, without asking\n"
        "         FULLAUTODEFAULT   FULLAUTO and AUTODEFAULT together\n"
        "       Any other word: nothing starts.\n"
        "RST        nothing starts; every run enters ISP mode by a restart of the\n"
        "           device, and the factory overwrite mode is on (see OVERWRITE)\n"
        "OVERWRITE  nothing starts; when the marker file holds the installation's\n"
        "           marker, every load takes the device last chosen in the dialog\n"
        "           instead of the program's own (factory overwrite mode)\n";
    // Only the console program gets the station entry. The first line added here still belongs to
    // OVERWRITE above and keeps its indent. A list such as "7,8" is no number for ConvertInteger,
    // so it cannot be taken for a single PORT.
    if (!window) {
        text += "           (isp-cli then runs once as without arguments)\n";
        text +=
            "PORTS [MODE] [--batches N] [--pause S] [--log-dir DIR]\n"
            "           a station: every port of the list (\"7,8,9,12\", \"7-10,12\") at\n"
            "           once, each by its own run of PORT MODE; without MODE as AUTO.  Each\n"
            "           line of a run is written with its port in front, and each run's\n"
            "           end with its result.  When all have ended, a summary; on a\n"
            "           terminal \"Next batch? [Enter/q]\" runs all ports again.\n"
            "           --batches N  runs N batches without asking\n"
            "           --pause S    waits S seconds between those batches\n"
            "           --log-dir DIR  one log file per unit in DIR\n"
            "           On a terminal a table, one row per port, replaces the lines.\n"
            "           Ctrl+C is passed to every port's run.\n";
    }
    text +=
        "--help     prints this text\n"
        "--version  prints the version\n"
        "\n"
        "Exit codes (how far the last run got):\n"
        "  0  nothing was run\n"
        "  1  no usable program\n"
        "  2  the port failed to open (FULLAUTO)\n"
        "  3  the device did not enter ISP mode\n"
        "  4  ISP mode was reached, then the run ended early\n"
        "  5  the device already holds the program\n"
        "  6  finished: the device was erased, programmed and verified\n";
    if (!window) {
        text +=
            "  A station's exit code is the lowest of its last batch's runs (a run that\n"
            "  crashed counts as 0), so 6 only when every port finished.\n";
        text += ThisSystemsHelp().consoleStaysOn;
    }
    text +=
        "\n"
        "Environment:\n";
    text += ThisSystemsHelp().portDirVariable;
    text +=
        "  ISP_TRACE        FILE: append every packet sent and byte received, with time\n"
        "                   stamps and line speed, to FILE\n"
        "  ISP_MARKER_FILE  the factory marker file of OVERWRITE and RST\n"
        "                   (default ";
    // Inserted from the constant between "(default " and ")", so the help follows a changed
    // default path.
    text += kDefaultMarkerFile;
    text +=
        ")\n"
        "  ISP_REPORT       FILE: append one JSON line per run to FILE\n"
        "  ISP_EVENTS       FILE or FIFO: one JSON line per change of the log\n";
    if (window) text += ThisSystemsHelp().windowVariables;
    return text;
}

std::string VersionText(FrontEnd frontEnd) {
    // The literals around ISP_VERSION are joined at compile time, so the macro has to expand to a
    // string literal, not a number.
    return std::string(Name(frontEnd)) + " " ISP_VERSION "\n";
}

bool AnswerHelpOrVersion(int argc, const char* const* argv, FrontEnd frontEnd) {
    // argc counts the program's own name, so exactly one argument is accepted; "--help" followed
    // by anything else returns false. The comparison below is case-sensitive, unlike that of the
    // mode words.
    if (argc != 2) return false;
    std::string answer;
    if (std::strcmp(argv[1], "--help") == 0) {
        answer = HelpText(frontEnd);
    } else if (std::strcmp(argv[1], "--version") == 0) {
        answer = VersionText(frontEnd);
    } else {
        return false;
    }
    std::fputs(answer.c_str(), stdout);
    return true;
}

}  // namespace isp
