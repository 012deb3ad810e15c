/*
 * Looks up a group's name by scanning a group file from the top, and the first well-formed line
 * with the wanted number wins. GroupLabel turns the lookup's empty result into the decimal number,
 * so a missing file and an unknown group both still give a usable label.
 */
#include "posix/group_names.h"

#include <fstream>

namespace isp::serial {

std::string GroupNameFromFile(unsigned gid, const std::string& groupFile) {
    std::ifstream in(groupFile);
    const std::string wanted = std::to_string(gid);
    std::string line;
    while (std::getline(in, line)) {
        // name:password:gid:members; comments, NIS inclusions and damaged
        // lines name nothing.
        const std::size_t first = line.find(':');
        if (first == 0 || first == std::string::npos) continue;
        if (line[0] == '#' || line[0] == '+' || line[0] == '-') continue;
        const std::size_t second = line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::size_t third = line.find(':', second + 1);
        // The number is compared as text: in "dialout:x:20:ann" second is 9 and third is 12, so
        // two characters are compared with "20".
        if (line.compare(second + 1,
                         third == std::string::npos ? std::string::npos : third - second - 1,
                         wanted) == 0)
            return line.substr(0, first);
    }
    return std::string();
}

std::string GroupLabel(unsigned gid, const std::string& groupFile) {
    std::string name = GroupNameFromFile(gid, groupFile);
    return name.empty() ? std::to_string(gid) : name;
}

}  // namespace isp::serial
