// isp-pack: builds, lists and unpacks the program packages that the isp
// program carries behind its executable.
#include <iostream>
#include <string>
#include <vector>

#include "pack_commands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return isp::pack::Run(args, std::cout, std::cerr);
}
