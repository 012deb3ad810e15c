#include "serial/port_lock.h"

namespace isp::serial {

// Windows opens a COM port for one program at a time by itself (the open
// asks for no sharing), so there is nothing more to take or give back.
bool PortLock::Acquire(int fd, const std::string&, const std::string&) {
    fd_ = fd;
    refusal_ = PortRefusal{};
    return true;
}

void PortLock::Release() {
    fd_ = -1;
}

}  // namespace isp::serial
