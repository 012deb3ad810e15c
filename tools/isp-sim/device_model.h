// The emulated device: its running firmware (the ways into ISP mode and the
// default-restore texts) and the modes it goes through between the firmware
// and its boot loader, with its memory.  It puts together the boot loader and
// its host, the faults it can be told to show, its clock and what it sends.
// It is pure logic driven by bytes and a clock in microseconds; the
// pseudo-terminal server and the tests drive it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "boot_loader.h"
#include "boot_loader_host.h"
#include "device_output.h"
#include "device_profile.h"
#include "event_scheduler.h"
#include "fault_injection.h"
#include "hex_frame_codec.h"
#include "line_settings.h"
#include "sim_options.h"

namespace isp::sim {

enum class DeviceMode {
    Firmware,      // the running firmware
    PowerOn,       // just switched on: the boot loader's window before the firmware
    GreetingWait,  // codes 53-55: greeting sent, awaiting the answer
    Exchange,      // the key exchange of entry
    Boot,          // the boot loader
};

class DeviceModel : private BootLoaderHost::Restarts {
  public:
    explicit DeviceModel(SimOptions options);
    // Its parts hold references to one another and to its members, which a
    // copy would leave pointing into the original.
    DeviceModel(const DeviceModel&) = delete;
    DeviceModel& operator=(const DeviceModel&) = delete;

    // The device is switched on for the first time: it runs its firmware
    // (code 64 and codes without an entry sit in the boot loader).
    void Start(uint64_t nowUs);
    // One byte from the tool, sent with the tool's line settings.
    void Receive(uint8_t byte, const LineSettings& tool, uint64_t nowUs);
    // Fires what is due (boot-loader start, repeated greetings, ...).
    void Advance(uint64_t nowUs) { clock_.Advance(nowUs); }
    // When Advance next has something to do; UINT64_MAX when nothing.
    uint64_t NextDue() const { return clock_.NextDue(); }
    // The bytes to send, in order.
    std::deque<Emission> TakeOutput() { return output_.Take(); }
    // Decoded events for the trace.
    std::vector<std::string> TakeNotes();

    // Whether the firmware is whole: false from an erase of its memory until
    // the restart command that ends a run.  A device that is switched on
    // without a whole firmware stays in its boot loader.
    bool FirmwareWhole() const { return host_.FirmwareWhole(); }

    // Power off and on again (RestartMode), and the operator's service function.
    void PowerCycle(uint64_t nowUs);
    void ServiceFunction(uint64_t nowUs);

    // The memory in image layout (the kind's program length).
    const Bytes& Memory() const { return memory_; }
    // Code 40: the module area (32,768 bytes) that takes an ISP-module update
    // payload; empty for every other device.
    const Bytes& ModuleArea() const { return moduleArea_; }
    // Preloads memory from an image file's bytes; false when longer than the
    // largest image.
    bool LoadMemory(const Bytes& image);

    DeviceMode Mode() const { return mode_; }
    uint32_t ListenBaud() const;
    char ListenParity() const;
    uint32_t CommandCount() const { return host_.CommandCount(); }
    uint32_t DefaultRestores() const { return defaultRestores_; }
    const BootLoader& Loader() const { return boot_; }
    // The device's own time so far: starting its boot loader, working on
    // commands (erase, block writes, blank check; with wire pacing only) and
    // the delays before its firmware's answers.
    uint64_t DeviceUs() const { return output_.DeviceUs(); }

  private:
    // BootLoaderHost::Restarts
    void RestartFirmware() override;
    void RestartBootLoader() override;

    void Note(const std::string& text) { notes_.push_back(text); }
    void EnterFirmware();
    void EnterBoot(uint32_t baud, bool sendPrompt);
    void StartingBootLoader();  // counts the boot loader's start time
    void OfferBootLoader();     // "?" until the tool speaks (or greets)
    void PowerOnWithoutFirmware();
    void StartExchange(uint32_t baud);
    void FirmwareByte(uint8_t byte);
    void ExchangeByte(uint8_t byte);
    void GreetingByte(uint8_t byte);
    void Deliver(uint8_t byte);  // after the HexFrame layer
    bool HeardEndsWith(const Bytes& tail) const;
    void SendGreeting(int left);
    void SendQuestionMarks(int left);
    uint8_t NextRandom();

    SimOptions options_;
    DeviceProfile profile_;
    Bytes memory_;
    Bytes moduleArea_;
    std::vector<std::string> notes_;
    EventScheduler clock_;
    FaultInjector faults_;
    DeviceOutput output_;
    BootLoaderHost host_;
    BootLoader boot_;
    DeviceMode mode_ = DeviceMode::Firmware;
    uint32_t firmwareBaud_ = 0;
    uint32_t clockHz_ = 0;

    Bytes heard_;            // recent firmware input
    bool garbled_ = false;   // the last byte came at a wrong speed (noted once)
    bool offering_ = false;  // the restarted boot loader repeats "?" until it hears the tool
    bool offerUntilGreeted_ = false;  // ... or, without a whole firmware, until greeted
    bool code7Armed_ = false;
    bool modemReady_ = false;
    HexFrameReceiver hexIn_;
    Bytes greetingAnswer_;
    bool exchangeKeyed_ = false;  // the challenge came; awaiting "????????"
    Bytes challenge_;             // codes 53-55: the greeting with its challenge

    uint32_t defaultRestores_ = 0;
    uint32_t randomState_ = 0x1234567u;
};

}  // namespace isp::sim
