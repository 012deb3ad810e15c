// The answers of --help and --version of the two front ends, given before
// anything else starts, so they work without a display, a terminal or Qt.
// Both take the same command line and give the same exit codes; they differ
// in what happens without arguments and after a run.
#pragma once

#include <string>

namespace isp {

enum class FrontEnd {
    Window,   // isp
    Console,  // isp-cli
};

std::string HelpText(FrontEnd frontEnd);
std::string VersionText(FrontEnd frontEnd);

// Answers the two exact command lines "--help" and "--version" on standard
// output; false for every other command line, which keeps its meaning for
// the run.
bool AnswerHelpOrVersion(int argc, const char* const* argv, FrontEnd frontEnd);

}  // namespace isp
