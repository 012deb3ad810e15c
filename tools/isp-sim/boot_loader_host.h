// The device around the boot loader (its BootHost): it queues the boot
// loader's replies after the device's work and the faults placed on them,
// keeps the boot loader's line speed, counts the commands and places the
// faults on them, and keeps whether the firmware is whole.  The restarts
// change the device's mode and are passed on to the device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "boot_loader.h"
#include "device_output.h"
#include "event_scheduler.h"
#include "fault_injection.h"
#include "platform/bytes.h"

namespace isp::sim {

class BootLoaderHost : public BootHost {
  public:
    // The device's side of the boot loader's restarts.
    class Restarts {
      public:
        virtual void RestartFirmware() = 0;
        virtual void RestartBootLoader() = 0;

      protected:
        ~Restarts() = default;
    };

    // Everything given must outlive the host.  wirePaced: the device's work
    // takes time (--wire).
    BootLoaderHost(bool wirePaced, const EventScheduler& clock, DeviceOutput& output,
                   FaultInjector& faults, std::vector<std::string>& notes, Restarts& restarts);

    // The boot loader's line speed: the device sets it when its boot loader
    // starts, the boot loader changes it with ChangeSpeed.
    uint32_t LineSpeed() const { return speed_; }
    void SetLineSpeed(uint32_t baud) { speed_ = baud; }
    // False from an erase of the firmware until the restart command.
    bool FirmwareWhole() const { return firmwareWhole_; }
    // The commands decoded so far.
    uint32_t CommandCount() const { return commands_; }

    // BootHost
    void Send(const Bytes& bytes, uint32_t busyUs, bool follows) override;
    void ChangeSpeed(uint32_t baud) override;
    void RestartFirmware() override { restarts_.RestartFirmware(); }
    void RestartBootLoader() override { restarts_.RestartBootLoader(); }
    Fate CommandReceived(const Bytes& command) override;
    void Note(const std::string& text) override { notes_.push_back(text); }
    void FirmwareErased() override;
    void FirmwareRestarted() override;

  private:
    bool wirePaced_;
    const EventScheduler& clock_;
    DeviceOutput& output_;
    FaultInjector& faults_;
    std::vector<std::string>& notes_;
    Restarts& restarts_;
    uint32_t speed_ = 0;
    bool firmwareWhole_ = true;
    uint32_t commands_ = 0;
};

}  // namespace isp::sim
