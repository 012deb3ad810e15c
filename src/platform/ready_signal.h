// A wait handle that is always ready, for a pump that must not sleep: the
// link hands it over while its receive ring still holds bytes.
#pragma once

namespace isp::platform {

class ReadySignal {
  public:
    ReadySignal() = default;
    ~ReadySignal();
    ReadySignal(const ReadySignal&) = delete;
    ReadySignal& operator=(const ReadySignal&) = delete;

    // The handle, made on first use; -1 when the system refused it (the pump
    // then sleeps its few milliseconds).
    int Handle();

  private:
    int handles_[2] = {-1, -1};
};

}  // namespace isp::platform
