// The name of a group, read from the group file itself rather than through the
// C library's name service, which a statically linked program cannot load.
#pragma once

#include <string>

namespace isp::serial {

// The name of group gid in groupFile (the /etc/group form: name:password:gid:
// members, one group a line); empty when the file is missing or names no such
// group.
std::string GroupNameFromFile(unsigned gid, const std::string& groupFile = "/etc/group");

// How a sentence names group gid: its name where the group file has one,
// otherwise its number, which usermod accepts as well.
std::string GroupLabel(unsigned gid, const std::string& groupFile = "/etc/group");

}  // namespace isp::serial
