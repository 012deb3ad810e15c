// The emulated device: its running firmware (the ways into ISP mode and the
// default-restore texts), its boot loader, its memory and the faults it can
// be told to show.  It is pure logic driven by bytes and a clock in
// microseconds; the pseudo-terminal server and the tests drive it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "boot_loader.h"
#include "device_profile.h"
#include "hex_frame_codec.h"
#include "line_settings.h"
#include "sim_options.h"

namespace isp::sim {

// Bytes for the line, sent at baud/parity, not before atUs.
struct Emission {
    Bytes bytes;
    uint32_t baud = 0;
    char parity = 'N';
    uint64_t atUs = 0;
};

enum class DeviceMode {
    Firmware,      // the running firmware
    PowerOn,       // just switched on: the boot loader's window before the firmware
    GreetingWait,  // codes 53-55: greeting sent, awaiting the answer
    Exchange,      // the key exchange of entry
    Boot,          // the boot loader
};

class DeviceModel : private BootHost {
  public:
    explicit DeviceModel(SimOptions options);

    // The device is switched on for the first time: it runs its firmware
    // (code 64 and codes without an entry sit in the boot loader).
    void Start(uint64_t nowUs);
    // One byte from the tool, sent with the tool's line settings.
    void Receive(uint8_t byte, const LineSettings& tool, uint64_t nowUs);
    // Fires what is due (boot-loader start, repeated greetings, ...).
    void Advance(uint64_t nowUs);
    // When Advance next has something to do; UINT64_MAX when nothing.
    uint64_t NextDue() const;
    // The bytes to send, in order.
    std::deque<Emission> TakeOutput();
    // Decoded events for the trace.
    std::vector<std::string> TakeNotes();

    // Whether the firmware is whole: false from an erase of its memory until
    // the restart command that ends a run.  A device that is switched on
    // without a whole firmware stays in its boot loader.
    bool FirmwareWhole() const { return firmwareWhole_; }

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
    uint32_t CommandCount() const { return commands_; }
    uint32_t DefaultRestores() const { return defaultRestores_; }
    const BootLoader& Loader() const { return boot_; }
    // The device's own time so far: starting its boot loader, working on
    // commands (erase, block writes, blank check; with wire pacing only) and
    // the delays before its firmware's answers.
    uint64_t DeviceUs() const { return deviceUs_; }

  private:
    // BootHost
    void Send(const Bytes& bytes, uint32_t busyUs, bool follows) override;
    void ChangeSpeed(uint32_t baud) override;
    void RestartFirmware() override;
    void RestartBootLoader() override;
    Fate CommandReceived(const Bytes& command) override;
    void Note(const std::string& text) override;
    void FirmwareErased() override;
    void FirmwareRestarted() override;

    void Emit(const Bytes& bytes, uint32_t baud, char parity, uint64_t delayUs);
    void EmitAt(const Bytes& bytes, uint32_t baud, char parity, uint64_t atUs);
    void After(uint64_t delayUs, std::function<void()> action);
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
    // The faults placed on a command's frames: false when the byte is lost.
    bool PlacedRxFault(uint8_t& byte);
    // The faults placed on the first reply of the session (the entry).
    void EntryReplyFaults(Bytes& bytes, uint64_t& atUs);
    bool HeardEndsWith(const Bytes& tail) const;
    void SendGreeting(int left);
    void SendQuestionMarks(int left);

    SimOptions options_;
    DeviceProfile profile_;
    Bytes memory_;
    Bytes moduleArea_;
    BootLoader boot_;
    uint64_t now_ = 0;
    DeviceMode mode_ = DeviceMode::Firmware;
    uint32_t speed_ = 0;  // boot loader line speed
    uint32_t firmwareBaud_ = 0;
    uint32_t clockHz_ = 0;

    struct Timer {
        uint64_t due;
        uint64_t generation;
        std::function<void()> action;
    };
    std::vector<Timer> timers_;
    uint64_t generation_ = 0;  // bumped by every change of mode; stale timers are dropped

    std::deque<Emission> output_;
    uint64_t lastEmitUs_ = 0;
    uint64_t deviceUs_ = 0;
    std::vector<std::string> notes_;

    Bytes heard_;            // recent firmware input
    bool garbled_ = false;   // the last byte came at a wrong speed (noted once)
    bool offering_ = false;  // the restarted boot loader repeats "?" until it hears the tool
    bool offerUntilGreeted_ = false;  // ... or, without a whole firmware, until greeted
    bool firmwareWhole_ = true;       // false from an erase of the firmware to the next F4
    bool code7Armed_ = false;
    bool modemReady_ = false;
    HexFrameReceiver hexIn_;
    Bytes greetingAnswer_;
    bool exchangeKeyed_ = false;  // the challenge came; awaiting "????????"
    Bytes challenge_;             // codes 53-55: the greeting with its challenge

    // Faults.
    uint64_t rxBytes_ = 0, txBytes_ = 0;
    uint32_t commands_ = 0;
    std::map<uint8_t, uint32_t> framesHeard_;     // per opcode: frames whose opcode byte came
    std::map<uint8_t, uint32_t> commandsServed_;  // per opcode: commands decoded
    bool entryReplySent_ = false;                 // the first reply of the session went out
    bool deaf_ = false;                           // mute@entry: the device never wakes
    bool muted_ = false;                          // a placed mute took effect
    bool noisePending_ = false;
    bool dropReplyByte_ = false, corruptReplyByte_ = false;  // the next reply's first byte
    uint32_t extraDelayMs_ = 0;
    uint32_t defaultRestores_ = 0;
    uint32_t randomState_ = 0x1234567u;
    uint8_t NextRandom();
};

// What a byte sent at one speed looks like to a receiver at another: a byte
// with the high bit set, so never a "?" or "+".
uint8_t GarbleByte(uint8_t byte);

}  // namespace isp::sim
