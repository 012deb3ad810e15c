// Writes the seed corpus of the fuzz targets into a folder (fuzz/corpus):
//   fuzz_corpus_maker DIR
// Packages come from the real writer, frames from the real link layer, and
// the device replies of run_replies are recorded from isp-sim's boot loader
// answering a real run, then replayed once to check that they lead the run
// to the same end.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "boot_loader.h"
#include "capture_line.h"
#include "device_profile.h"
#include "hex_frame_codec.h"
#include "protocol/block_address.h"
#include "protocol/command_table.h"
#include "protocol/hex_frame.h"
#include "protocol/isp_link.h"
#include "run_harness.h"

using namespace isp;

namespace {

// Set once by main before the first seed is made. Put builds every path from it.
std::string outDir;
// Goes up only after a file passed its stream check, so the total main prints counts files really
// written.
int written = 0;

// Each target gets its own folder under outDir. The result of mkdir is not looked at, because on a
// second run the folder is already there; if it could not be made, opening the file fails and the
// check below ends the program. A seed of the same name is replaced, but seeds that are no longer
// made stay in the folder.
void Put(const std::string& target, const std::string& name, const Bytes& content) {
    const std::string dir = outDir + "/" + target;
    ::mkdir(dir.c_str(), 0755);
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A stream that failed to open stays failed through the write, so this one test covers both
    // cases.
    if (!out) {
        std::cerr << "cannot write " << dir << "/" << name << "\n";
        std::exit(1);
    }
    ++written;
}

// The filler must come first, since it makes the whole image and the header then overwrites its
// own place in it. Both calls need the same kind, which decides the length and where the header
// goes.
Bytes Image(ImageKind kind, uint32_t seed, const Bytes& header) {
    Bytes image = FillerImage(kind, seed);
    PlaceHeader(image, kind, header);
    return image;
}

// --- package_reader and program_identity ------------------------------------

void PackageSeeds() {
    // Four bytes that take the place of the executable in front of the package, so the links do
    // not start at offset 0 of the input.
    const Bytes base = "base";
    const Bytes panel = Image(ImageKind::Kind28K, 1, HeaderType3(4, "1.05 2008-11-20"));
    const Bytes keypad = Image(ImageKind::Kind25408, 2, HeaderType1("1.02"));
    // An image without a placed header, for the identification that goes by checksum. The checksum
    // 0 asked for here matches the two zero bytes that start the legacy_32k seed below: the target
    // reads them as kind index 0 (32K) and as checksum 0x0000.
    Bytes legacy = FillerImage(ImageKind::Kind32K, 3);
    ForceLegacyChecksum(legacy, 0);
    Put("package_reader", "one_28k", base + BuildPackage({panel}));
    Put("package_reader", "two_28k_25408", base + BuildPackage({panel, keypad}));
    Put("package_reader", "legacy_32k", base + BuildPackage({legacy}));
    Put("package_reader", "no_programs", base + BuildPackage({}));
    Put("package_reader", "short", "bad");

    // Kind selector and checksum, dialog answer, then the header bytes.
    Put("program_identity", "type3_28k", Bytes("\x02\x04", 2) + HeaderType3(4, "1.05 2008-11-20"));
    // The target takes the first byte modulo 8 as the index into its kinds, so 3 picks 56K; the
    // second byte, 9, is the operator's choice. Together they are also the legacy checksum,
    // 0x0309.
    Put("program_identity", "type1_56k", Bytes("\x03\x09", 2) + HeaderType1("1.02"));
    Put("program_identity", "type2_25408", Bytes("\x05\x02", 2) + HeaderType2("2.00 2009-01-01"));
    // For a kind without a header place the target puts the input 192 bytes before the program's
    // end, so a tail of exactly 192 bytes fills the program to its last byte.
    Put("program_identity", "legacy_32k",
        Bytes("\x00\x00", 2) + legacy.substr(legacy.size() - 192));
}

// --- hex_frame_receiver -----------------------------------------------------

void HexFrameSeeds() {
    Put("hex_frame_receiver", "ack", BuildIncomingHexFrame("+"));
    Bytes header = HeaderType3(24, "1.05 2008-11-20");
    Put("hex_frame_receiver", "header_reply", BuildIncomingHexFrame(header + '\x0D'));
    // The literal is split because a hex escape takes every hex digit that follows: "\x00f" would
    // be the single byte 0x0F. The length 4 is needed because the text starts with a zero byte,
    // where a plain C string would end.
    Put("hex_frame_receiver", "noise_then_frame",
        Bytes("\x00"
              "fl0",
              4) +
            "junk" + BuildIncomingHexFrame("ISP READY"));
    Bytes bad = BuildIncomingHexFrame("v1.09");
    // Changes the last byte but one in every case: '0' becomes '1' and anything else becomes '0'.
    // Writing a fixed digit could leave the frame as it was.
    bad[bad.size() - 2] = bad[bad.size() - 2] == '0' ? '1' : '0';
    Put("hex_frame_receiver", "bad_check", bad);
}

// --- command_line -----------------------------------------------------------

void CommandLineSeeds() {
    // Arguments are separated by zero bytes, so these texts need their length spelled out, or they
    // would end at the first zero: "7", the zero and "FULLAUTO" make 1 + 1 + 8 = 10. A new
    // argument that starts with a digit from 0 to 7 must not follow \0 directly in the literal, as
    // the octal escape would swallow it.
    const std::pair<const char*, Bytes> lines[] = {
        {"port", "7"},
        {"fullauto", Bytes("7\0FULLAUTO", 10)},
        {"hex_autodefault", Bytes("$1F\0autodefault", 15)},
        {"signed_auto", Bytes(" +12\0AUTO", 9)},
        {"restart_only", "rst"},
        {"out_of_range", Bytes("257\0FULLAUTODEFAULT", 19)},
        {"three_arguments", Bytes("3\0AUTO\0x", 8)},
    };
    for (const auto& [name, text] : lines) Put("command_line", name, text);
}

// --- sim_frame_receiver -----------------------------------------------------

// The bytes the tool's link layer puts on the line for command, with the
// scrambler in the given state (which it advances).
Bytes ToolFrame(uint8_t device, ImageKind kind, LinkScrambler& scrambler, const Bytes& command) {
    fuzz::FuzzOperator op(0);
    fuzz::CaptureLine line;
    LinkState state;
    // The scrambler is copied in here and back out after the send, so frames made one after the
    // other continue one key sequence, as they would on one link.
    state.scrambler = scrambler;
    const LinkContext context{device, kind};
    IspLink link(op, line, state, context, std::string());
    link.SendCommand(command);
    scrambler = state.scrambler;
    return line.written;
}

// Takes ints so that values above 0x7F can stand in the braces without a cast; as chars they would
// be narrowing errors where char is signed. Each value keeps its low eight bits.
Bytes Command(std::initializer_list<int> bytes) {
    Bytes c;
    for (int b : bytes) c += static_cast<char>(b);
    return c;
}

// A framed-mode seed: the option byte, mode 1, then control, length, command.
Bytes FramedSeed(uint8_t options, const std::vector<Bytes>& commands) {
    Bytes seed{static_cast<char>(options), '\x01'};
    // A single byte holds the length, so a command may have at most 255 bytes. A one-byte command
    // becomes 00 01 and the opcode.
    for (const Bytes& c : commands) seed += Bytes(1, '\0') + static_cast<char>(c.size()) + c;
    return seed;
}

// The command must hold its opcode already, since the first byte decides whether 128 data bytes
// follow the address. For other opcodes fill is ignored, which is why the read checks pass 0.
Bytes WithBlock(Bytes command, ImageKind kind, uint32_t block, char fill) {
    command += BlockAddressBytes(kind, block);
    if (command[0] == static_cast<char>(opcode::kWriteBlock)) command += Bytes(128, fill);
    return command;
}

void SimSeeds() {
    using namespace opcode;
    // Option byte: kind index (bits 0-2), device index (bits 3-4: 4, 24, 40, 49).
    const ImageKind k28 = ImageKind::Kind28K, k137 = ImageKind::Kind137351,
                    k254 = ImageKind::Kind25408, k32 = ImageKind::Kind32K;
    Put("sim_frame_receiver", "28k",
        FramedSeed(2, {Command({kModuleVersion}), Command({kOptionPrepare1, 0x56}),
                       Command({kOptionPrepare2, 0xAE}), Command({kReadOptions}),
                       Command({kReadHeader}), Command({kTimingFixed, 0x08}), Command({kErase}),
                       Command({kBlankCheck}), WithBlock(Command({kWriteBlock}), k28, 0, '\x12'),
                       WithBlock(Command({kReadBlockCheck}), k28, 0, 0), Command({kRestart})}));
    Put("sim_frame_receiver", "137351_options",
        FramedSeed(6, {Command({kOptionBytesPrepare, 0x83, 0x22, 0xBD, 0x06, 0x13, 0x24}),
                       Command({kOptionBytesPrepare, 0x16, 0x41, 0x83, 0x14, 0x20, 0xCC}),
                       Command({kReadOptions}), Command({kProtection, 0xAA}),
                       Command({kWriteOptionBytes, 1, 0xFE, 2, 0xFD, 3, 0xFC, 4, 0xFB, 5, 0xFA, 6,
                                0xF9, 7, 0xF8}),
                       WithBlock(Command({kReadBlockCheck}), k137, 20, 0), Command({kVerified})}));
    Put("sim_frame_receiver", "25408_keys",
        FramedSeed(5, {Command({kKeyFirst, 0x16, 0x53, 0x33, 0x02}),
                       Command({kKeySecond, 0xBC, 0xFD, 0x01, 0xFF}), Command({kErase}),
                       WithBlock(Command({kWriteBlock}), k254, 1, '\0'),
                       WithBlock(Command({kReadBlockCheck}), k254, 1, 0)}));
    // The option byte is 0x50: kind index 0 (32K), device index 2 (device 40), and 0x40, a bit
    // outside both fields.
    Put("sim_frame_receiver", "module_update_32k",
        FramedSeed(0x40 | 2 << 3 | 0,
                   {Command({kHandOverKey, 1, 2, 3, 4}), Command({kErase}),
                    WithBlock(Command({kWriteBlock}), k32, 0, '\x55'),
                    WithBlock(Command({kReadBlockCheck}), k32, 0, 0), Command({kRestart})}));
    Put("sim_frame_receiver", "hexframe_28k",
        FramedSeed(1 << 3 | 2, {Command({kModuleVersion}), Command({kReadHeader}),
                                WithBlock(Command({kReadBlockCheck}), k28, 3, 0)}));

    // Raw mode: the greeting, a resynchronisation and the tool's frames.
    LinkScrambler scrambler(config::Settings().keyStepConstant);
    Bytes raw{'\x02', '\x02'};
    raw += ResyncPacket();
    raw += ToolFrame(4, k28, scrambler, Command({kModuleVersion}));
    raw += ToolFrame(4, k28, scrambler, Command({kHandOverKey, 9, 8, 7, 6}));
    // The key is the four bytes just handed over, 9 8 7 6, taken lowest first: 0x06070809. It is
    // set by hand between the two frames, so the hand-over goes out under the old state and the
    // header request under the new key.
    scrambler.key = 0x06070809;
    scrambler.scrambling = true;
    raw += ToolFrame(4, k28, scrambler, Command({kReadHeader}));
    Put("sim_frame_receiver", "raw_28k", raw);
}

// --- run_replies ------------------------------------------------------------

// A line with isp-sim's boot loader behind it that keeps every reply in the
// run_replies input format.  It answers on the same writes as ReplyLine.
class SimLine : public fuzz::CountedLine, public sim::BootHost {
  public:
    // Holds one entry for each exchange, also for those that got no answer. RunSeed puts the two
    // setup bytes in front of it to make the seed.
    Bytes record;

    // memory: what the device's memory holds at the start, in image layout
    // (all 0xFF: erased, so the erased program counts as the same).
    SimLine(ImageKind kind, uint8_t device, bool greeted, const Bytes& memory)
        : memory_(memory),
          moduleArea_(device == sim::kUpdatableDevice ? sim::kModuleAreaSize : 0, '\xFF'),
          options_(Options(kind, device)),
          loader_(options_, memory_, moduleArea_, sim::ProfileFor(device, 1).clockHz) {
        loader_.Reset(greeted);
    }

    bool Open(uint16_t, char) override { return true; }
    void Close() override {}
    bool ReadByte(uint8_t& byte) override {
        if (readAt_ == pending_.size()) return false;
        byte = static_cast<uint8_t>(pending_[readAt_++]);
        ++bytesRead_;
        return true;
    }
    void Write(const Bytes& data) override { Exchange(data); }
    void Queue(const Bytes& data) override { added_ += data; }
    // Queued bytes go out as one exchange. A Flush with nothing queued must not make one, because
    // it would add an empty reply to the record and shift all later replies against the writes.
    void Flush() override {
        if (!added_.empty()) Exchange(added_);
        added_.clear();
    }
    // Skips what is unread; the next Exchange erases it. The record keeps those bytes, so a replay
    // meets them again.
    void Drain(uint16_t) override { readAt_ = pending_.size(); }
    bool Cts() override { return false; }
    void SetDtr() override {}
    void ClearDtr() override {}
    void SetRts() override {}
    void ClearRts() override {}
    std::string ChosenPort() const override { return "COM1"; }
    void SetChosenPort(const std::string&) override {}
    int WaitHandle() const override { return -1; }
    uint32_t BaudRate() const override { return 115200; }

    // Delay and timing play no part: the answer is only collected, and Exchange hands it to the
    // reading side as a whole.
    void Send(const Bytes& bytes, uint32_t, bool) override { reply_ += bytes; }
    void ChangeSpeed(uint32_t) override {}
    void RestartFirmware() override {}
    void RestartBootLoader() override {}
    Fate CommandReceived(const Bytes&) override { return Fate::Answer; }
    void Note(const std::string&) override {}

  private:
    static sim::SimOptions Options(ImageKind kind, uint8_t device) {
        sim::SimOptions o;
        o.kind = kind;
        o.deviceCode = device;
        return o;
    }

    // Runs the boot loader on one write of the tool and has its full answer ready on return. The
    // loader calls back into Send, which fills reply_, so reply_ must be cleared before the first
    // byte is fed. The answer then goes to the record and to the bytes ReadByte gives out.
    void Exchange(const Bytes& data) {
        reply_.clear();
        for (char c : data) {
            Bytes unwrapped;
            // A HexFrame device's loader sees only the contents of completed frames. hexIn_
            // outlives the call, so a frame may be spread over several writes.
            if (options_.deviceCode != kHexFrameDevice)
                loader_.Feed(static_cast<uint8_t>(c), *this);
            else if (hexIn_.Feed(static_cast<uint8_t>(c), unwrapped))
                for (char d : unwrapped) loader_.Feed(static_cast<uint8_t>(d), *this);
        }
        Bytes wire = reply_;
        if (options_.deviceCode == kHexFrameDevice) {
            wire.clear();
            // Each frame carries at most 128 bytes: an answer of 300 goes out as frames of 128,
            // 128 and 44. An empty answer gives no frame.
            for (std::size_t i = 0; i < reply_.size(); i += 128)
                wire += sim::WrapAnswerFrame(reply_.substr(i, 128));
        }
        // Length bytes; 255 continues the same reply.
        Bytes rest = wire;
        // A reply of 300 bytes is stored as 255, 255 bytes, 45, 45 bytes. One of exactly 255 needs
        // a closing length of 0, or the next reply would be read as its continuation; hence >= and
        // the unconditional entry after the loop.
        while (rest.size() >= 255) {
            record += '\xFF' + rest.substr(0, 255);
            rest.erase(0, 255);
        }
        record += static_cast<char>(rest.size()) + rest;
        // Drops only what was read or drained. Unread bytes of earlier replies stay in front of
        // the new ones.
        pending_.erase(0, readAt_);
        readAt_ = 0;
        pending_ += wire;
    }

    // Members are initialised in this order, and loader_ is built from the memories and options_,
    // so it must stay below them.
    Bytes memory_, moduleArea_;
    sim::SimOptions options_;
    sim::BootLoader loader_;
    sim::HexFrameReceiver hexIn_;
    Bytes reply_, added_, pending_;
    std::size_t readAt_ = 0;
};

// A device memory of the kind filled with fill, with a program header in it
// when one is given.
Bytes DeviceMemory(int kindIndex, char fill, const Bytes& header = Bytes()) {
    const ImageKind kind = fuzz::kRunKinds[kindIndex];
    Bytes memory(ProgramLength(kind), fill);
    if (!header.empty()) PlaceHeader(memory, kind, header);
    return memory;
}

// Records a run against the simulated boot loader, then replays the resulting input and writes it
// only if both runs agree. The step is passed to Run as well as stored in the setup, and a run
// that starts after step 0 begins with a loader that has already been greeted.
void RunSeed(const std::string& name, int kindIndex, int deviceIndex, int firstStep, bool autoMode,
             const Bytes& memory) {
    fuzz::RunSetup s;
    s.kindIndex = kindIndex;
    s.deviceIndex = deviceIndex;
    s.firstStep = firstStep;
    s.autoMode = autoMode;
    s.moduleVersion = 3;  // "109", as isp-sim's module tells it

    SimLine sim(s.Kind(), s.Device(), firstStep > 0, memory);
    fuzz::RunBench recorded(s, sim);
    const StepEnd end = recorded.Run(firstStep);
    const Bytes input = s.Encode() + sim.record;

    // The first two bytes are the encoded setup and the rest are replies. Decoding the setup from
    // the input, instead of reusing s, checks those two bytes too.
    fuzz::ReplyLine replay(reinterpret_cast<const uint8_t*>(input.data() + 2), input.size() - 2);
    fuzz::RunBench replayed(fuzz::RunSetup::Decode(input[0], input[1]), replay);
    // Compares how the run ended, the session result and the number of blocks written. A
    // difference stops the whole program before this seed is written; seeds written earlier stay.
    if (replayed.Run(firstStep) != end ||
        replayed.session.SessionResult != recorded.session.SessionResult ||
        replayed.rc.report.blocksWritten != recorded.rc.report.blocksWritten) {
        std::cerr << name << ": the replay ends elsewhere than the recorded run\n";
        std::exit(1);
    }
    std::cout << name << ": " << input.size() << " bytes, result " << recorded.session.SessionResult
              << ", blocks written " << recorded.rc.report.blocksWritten << ", end "
              << static_cast<int>(end) << " " << recorded.rc.report.reason << "\n";
    Put("run_replies", name, input);
}

void RunSeeds() {
    // Kind index: 32K, 64K, 28K, 56K, 120K, 25408, 137351, 512K.
    // Device index: 4, 24, 21, 49, 14, 40, 1, 2, 6, 7, 12, 15, 44, 45, 57, 13.
    // The device memory holds zeros unless said otherwise: an unknown
    // program, which the run replaces.
    RunSeed("28k_full", 2, 0, 0, true, DeviceMemory(2, 0));
    RunSeed("hexframe_28k_full", 2, 1, 0, true, DeviceMemory(2, 0));
    RunSeed("137351_full", 6, 0, 0, true, DeviceMemory(6, 0));
    RunSeed("32k_legacy_full", 0, 0, 0, true, DeviceMemory(0, 0));
    // Kind index 3 is 56K and device index 3 is device 49.
    RunSeed("56k_speed_change", 3, 3, 0, true, DeviceMemory(3, 0));
    // Kind index 5 is 25408 and device index 6 is device 1; the run starts at step 1.
    RunSeed("25408_from_version_check", 5, 6, 1, true, DeviceMemory(5, 0));
    RunSeed("25408_same", 5, 6, 1, true, DeviceMemory(5, '\xFF'));
    RunSeed("120k_declined", 4, 9, 0, false, DeviceMemory(4, 0));
    RunSeed("28k_program_phase", 2, 0, 2, true, DeviceMemory(2, 0));
    // Versions the version check decides on: the file holds 1.05 for device 4.
    RunSeed("28k_device_older", 2, 0, 1, true,
            DeviceMemory(2, 0, HeaderType3(4, "1.00 2007-01-01")));
    RunSeed("28k_device_newer", 2, 0, 1, true,
            DeviceMemory(2, 0, HeaderType3(4, "2.00 2010-01-01")));
    // The header in the device's memory names device 2, while the run's device, index 0, is device
    // 4.
    RunSeed("28k_other_device", 2, 0, 1, true,
            DeviceMemory(2, 0, HeaderType3(2, "1.05 2008-11-20")));
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong call returns 2, while a failed write or replay exits with 1.
    if (argc != 2) {
        std::cerr << "usage: fuzz_corpus_maker DIR\n";
        return 2;
    }
    // Must come before the seed functions, which write below it. mkdir makes one level only, so
    // the parent of DIR has to exist.
    outDir = argv[1];
    ::mkdir(outDir.c_str(), 0755);
    PackageSeeds();
    HexFrameSeeds();
    CommandLineSeeds();
    SimSeeds();
    RunSeeds();
    std::cout << written << " seeds in " << outDir << "\n";
    return 0;
}
