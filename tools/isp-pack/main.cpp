// isp-pack: builds, lists and unpacks the program packages that the isp
// program carries behind its executable.
#include <iostream>
#include <string>
#include <vector>

#include "pack_commands.h"
#include "platform/arguments.h"

int main(int argc, char** argv) {
    std::vector<std::string> args = isp::platform::Arguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    return isp::pack::Run(args, std::cout, std::cerr);
}
