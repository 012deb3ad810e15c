#include "platform/ready_signal.h"

#include <fcntl.h>
#include <unistd.h>

namespace isp::platform {

ReadySignal::~ReadySignal() {
    for (int fd : handles_)
        if (fd >= 0) ::close(fd);
}

// A pipe holding one unread byte is a descriptor that is always readable.
int ReadySignal::Handle() {
    if (handles_[0] < 0) {
        if (::pipe(handles_) != 0) return -1;
        for (int fd : handles_) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        const char one = 1;
        if (::write(handles_[1], &one, 1) != 1) return -1;
    }
    return handles_[0];
}

}  // namespace isp::platform
