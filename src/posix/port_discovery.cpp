#include "serial/port_discovery.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>

#include "posix/tty_names.h"

namespace isp::serial {

namespace {

std::vector<std::string> DirectoryEntries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A tty with no hardware behind it: not bound to a device, or an 8250 slot
// whose UART type the kernel found to be unknown (0).
bool IsPlaceholder(const std::string& ttyDir) {
    if (!Exists(ttyDir + "/device")) return true;
    std::ifstream type(ttyDir + "/type");
    int value = -1;
    return type >> value && value == 0;
}

}  // namespace

std::vector<std::string> DiscoverPorts(const PortEnvironment& env) {
    if (!env.portDir.empty()) return DirectoryEntries(env.portDir);
    std::vector<std::string> names;
    for (const std::string& tty : DirectoryEntries(env.sysTtyDir))
        if (!IsPlaceholder(env.sysTtyDir + "/" + tty)) names.push_back(ListedNameOf(tty));
    return names;
}

}  // namespace isp::serial
