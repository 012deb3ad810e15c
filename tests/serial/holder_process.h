// A child process that holds a port the way another serial program would,
// under a program name of the test's choosing, until it is destroyed.
#pragma once

#include <sys/types.h>

#include <string>

namespace isp::test {

class HolderProcess {
  public:
    enum class Hold { kNothing, kOpen, kFlock, kExclusive };

    // Starts a child named program (as /proc/<pid>/comm shows it) that opens
    // devicePath and holds it as told (kNothing opens nothing, kOpen only
    // opens it).  ok() is false when the child could not take the port.
    HolderProcess(const std::string& program, Hold hold, const std::string& devicePath = {});
    ~HolderProcess();
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool ok() const { return ok_; }
    // Ends the child and waits for it; its locks go with it.
    void End();

  private:
    pid_t pid_ = -1;
    int done_ = -1;  // closing it tells the child to end
    bool ok_ = false;
};

}  // namespace isp::test
