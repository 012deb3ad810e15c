/*
 * Turns the boot loader's replies, speed changes and decoded commands into timed output, trace
 * notes and fault checks. A reply passes through the fault injector first, which may delay it, put
 * noise before it, alter it or empty it, and then goes to the output at the current line speed.
 * The commands are numbered as they are decoded, and that number reaches both the trace and the
 * faults.
 */
#include "boot_loader_host.h"

#include <algorithm>

namespace isp::sim {

BootLoaderHost::BootLoaderHost(bool wirePaced, const EventScheduler& clock, DeviceOutput& output,
                               FaultInjector& faults, std::vector<std::string>& notes,
                               Restarts& restarts)
    : wirePaced_(wirePaced),
      clock_(clock),
      output_(output),
      faults_(faults),
      notes_(notes),
      restarts_(restarts) {}

void BootLoaderHost::Send(const Bytes& bytes, uint32_t busyUs, bool follows) {
    // The device works one thing at a time: its work starts once the previous
    // reply has been queued.
    const uint64_t workUs = (wirePaced_ ? busyUs : 0) + faults_.ReplyDelayUs(follows);
    output_.AddDeviceTime(workUs);
    const uint64_t at = std::max(clock_.Now(), output_.LastEmitUs()) + workUs;
    const Bytes noise = faults_.TakeNoiseBeforeReply(follows);
    if (!noise.empty()) output_.EmitAt(noise, speed_, 'N', at);
    // A copy, since the injector may change or empty the reply; an emptied one sends nothing.
    Bytes reply = bytes;
    faults_.OnReplyStart(reply, follows);
    if (!reply.empty()) output_.EmitAt(reply, speed_, 'N', at);
}

void BootLoaderHost::ChangeSpeed(uint32_t baud) {
    Note("line speed " + std::to_string(baud));
    speed_ = baud;
}

BootHost::Fate BootLoaderHost::CommandReceived(const Bytes& command) {
    ++commands_;
    Note("command " + std::to_string(commands_) + ": " + CommandName(command));
    return faults_.OnCommand(ByteAt(command, 0), commands_);
}

void BootLoaderHost::FirmwareErased() {
    if (firmwareWhole_) Note("firmware erased: not whole until a restart command");
    firmwareWhole_ = false;
}

void BootLoaderHost::FirmwareRestarted() {
    if (!firmwareWhole_) Note("restart command: the firmware counts as whole");
    firmwareWhole_ = true;
}

}  // namespace isp::sim
