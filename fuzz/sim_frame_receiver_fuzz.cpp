// Feeds isp-sim's boot loader (and, for the HexFrame device, isp-sim's
// HexFrame receiver in front of it) with line bytes from the input.
//
// Byte 0 picks the emulated device: kind (bits 0-2), device (bits 3-4:
// 4, 24 HexFrames, 40 updatable module, 49), module version format
// (bits 5-6) and a protected start (bit 7).  Byte 1 bit 0 picks the mode:
//   raw:    the rest of the input is the line, after the greeting when bit 1
//           is set;
//   framed: the greeting, then commands framed by the tool's own link layer
//           (IspLink::SendCommand, with the boot loader's current key):
//           per command a control byte (bits 0-1 the command's fate: answer,
//           answer, NAK, mute; bit 2 resynchronise first; bit 3 garble the
//           line first), a length byte and the command.
// Bit 2 of byte 1 starts with a link key from the next four bytes, as after
// the key exchange of entry.  In framed mode every command the tool frames
// must reach the boot loader exactly as it was sent, and for the HexFrame
// device every reply must come back through the tool's receiver intact.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "boot_loader.h"
#include "capture_line.h"
#include "device_profile.h"
#include "fuzz_operator.h"
#include "hex_frame_codec.h"
#include "protocol/command_table.h"
#include "protocol/hex_frame.h"
#include "protocol/isp_link.h"

using namespace isp;

namespace {

const ImageKind kKinds[8] = {ImageKind::Kind32K,    ImageKind::Kind64K,  ImageKind::Kind28K,
                             ImageKind::Kind56K,    ImageKind::Kind120K, ImageKind::Kind25408,
                             ImageKind::Kind137351, ImageKind::Kind512K};
const int kDevices[4] = {4, 24, sim::kUpdatableDevice, 49};
const char kGreeting[] = "Start ISP mode\r\n";
// The sim's HexFrame receiver holds at most this many bytes of one frame.
constexpr std::size_t kSimHexFrameLimit = 1024;

// The device around the boot loader: it keeps the replies and the commands
// that arrived, answers each command as the input says, and notes restarts.
class Host : public sim::BootHost {
  public:
    Fate fate = Fate::Answer;
    std::vector<Bytes> commands;
    Bytes replies;
    bool restarted = false;

    void Send(const Bytes& bytes, uint32_t, bool) override {
        if (replies.size() < 65536) replies += bytes;
    }
    void ChangeSpeed(uint32_t) override {}
    void RestartFirmware() override { restarted = true; }
    void RestartBootLoader() override { restarted = true; }
    Fate CommandReceived(const Bytes& command) override {
        commands.push_back(command);
        return fate;
    }
    void Note(const std::string&) override {}
};

// The device's memory and module area, erased; the storage is kept from
// input to input (a fresh 512 KiB memory would cost more than the input).
Bytes& Erased(Bytes& storage, std::size_t size) {
    storage.assign(size, '\xFF');
    return storage;
}

struct Device {
    sim::SimOptions options;
    Bytes& memory;
    Bytes& moduleArea;
    sim::BootLoader loader;
    sim::HexFrameReceiver hexIn;
    Host host;

    explicit Device(const sim::SimOptions& o)
        : options(o),
          memory(Erased(memoryStorage, ProgramLength(EffectiveKind(o.kind)))),
          moduleArea(Erased(moduleStorage,
                            o.deviceCode == sim::kUpdatableDevice ? sim::kModuleAreaSize : 0)),
          loader(options, memory, moduleArea, sim::ProfileFor(o.deviceCode, 1).clockHz) {}

    static Bytes memoryStorage, moduleStorage;

    bool HexFrames() const { return options.deviceCode == kHexFrameDevice; }

    // Bytes from the line, unwrapped first for the HexFrame device.
    void Line(const Bytes& bytes) {
        for (char c : bytes) {
            const uint8_t b = static_cast<uint8_t>(c);
            if (!HexFrames()) {
                Take(b);
                continue;
            }
            Bytes data;
            if (hexIn.Feed(b, data))
                for (char d : data) Take(static_cast<uint8_t>(d));
        }
    }

    void Take(uint8_t b) {
        loader.Feed(b, host);
        if (host.restarted) {  // back in the firmware: the tool greets it again
            host.restarted = false;
            loader.Reset(false);
        }
    }

    // A packet as the tool puts it on the line.
    void Packet(const Bytes& packet) { Line(HexFrames() ? BuildHexFrame(packet) : packet); }
    void Greet() { Packet(kGreeting); }
};

Bytes Device::memoryStorage, Device::moduleStorage;

sim::SimOptions OptionsFrom(uint8_t b) {
    sim::SimOptions o;
    o.kind = kKinds[b & 7];
    o.deviceCode = kDevices[(b >> 3) & 3];
    switch ((b >> 5) & 3) {
        case 0:
            o.moduleVersion = "109";
            break;
        case 1:
            o.moduleVersion = "103";
            break;
        case 2:
            o.moduleFormat = sim::ModuleFormat::Old;
            break;
        default:
            o.moduleFormat = sim::ModuleFormat::Dash;
            break;
    }
    o.protectedStart = b & 0x80;
    return o;
}

// The replies of the HexFrame device travel in frames of at most 128 bytes;
// the tool's receiver must give back exactly what was wrapped.
void CheckReplyFrames(const Bytes& replies) {
    HexFrameReceiver receiver;
    for (std::size_t at = 0; at < replies.size(); at += 128) {
        const Bytes part = replies.substr(at, 128);
        const Bytes frame = sim::WrapAnswerFrame(part);
        Bytes data;
        bool complete = false;
        for (char c : frame) complete = receiver.Accept(static_cast<uint8_t>(c), data);
        if (!complete || data != part) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    Device device(OptionsFrom(data[0]));
    const uint8_t mode = data[1];
    const uint8_t* p = data + 2;
    const uint8_t* end = data + size;
    if ((mode & 4) && end - p >= 4) {
        device.loader.SetLinkKey(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
                                 static_cast<uint32_t>(p[3]) << 24);
        p += 4;
    }

    if (!(mode & 1)) {
        if (mode & 2) device.Greet();
        device.Line(Bytes(reinterpret_cast<const char*>(p), end - p));
        if (device.HexFrames()) CheckReplyFrames(device.host.replies);
        return 0;
    }

    fuzz::FuzzOperator op(0);
    fuzz::CaptureLine line;
    LinkState linkState;
    const LinkContext context{static_cast<uint8_t>(device.options.deviceCode), device.options.kind};
    IspLink link(op, line, linkState, context, std::string());
    device.Greet();
    while (end - p >= 2) {
        const uint8_t control = *p++;
        const std::size_t length = *p++;
        const std::size_t n = std::min<std::size_t>(length, end - p);
        const Bytes command(reinterpret_cast<const char*>(p), n);
        p += n;

        if (control & 8) device.loader.Garbled();
        if (control & 4) device.Packet(ResyncPacket());
        if (!device.loader.Greeted()) device.Greet();
        const bool ready = device.loader.Greeted();

        static const sim::BootHost::Fate kFates[4] = {
            sim::BootHost::Fate::Answer, sim::BootHost::Fate::Answer, sim::BootHost::Fate::Nak,
            sim::BootHost::Fate::Mute};
        device.host.fate = kFates[control & 3];
        device.host.commands.clear();
        device.host.replies.clear();
        linkState.scrambler = device.loader.Scrambler();
        line.written.clear();
        link.SendCommand(command);
        device.Line(line.written);

        const bool fits = !device.HexFrames() || line.written.size() <= kSimHexFrameLimit;
        if (ready && fits && !command.empty()) {
            if (device.host.commands.size() != 1 || device.host.commands[0] != command)
                std::abort();
        }
        if (device.HexFrames()) CheckReplyFrames(device.host.replies);
    }
    return 0;
}
