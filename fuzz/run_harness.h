// What the run-replies fuzz target and its seed recorder share: the set-up
// that the first two input bytes choose, a loaded program for each kind and
// device, a window that shows nothing, and the run's steps in their order.
//
// Input: byte 0 = kind (bits 0-2) and device (bits 3-6), byte 1 = first
// step (bits 0-1), slow mode (bit 2), unattended (bit 3), FULLAUTODEFAULT
// (bit 4) and the module version a skipped handshake found (bits 5-6); then
// one reply per write of the tool: a length byte and that many bytes, where
// a length of 255 continues with another length byte for the same write.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "fuzz_operator.h"
#include "fuzz_state.h"
#include "package/block_signature.h"
#include "package/package_reader.h"
#include "package/package_writer.h"
#include "package/sample_image.h"
#include "run/run_steps.h"

namespace isp::fuzz {

inline constexpr ImageKind kRunKinds[8] = {
    ImageKind::Kind32K,  ImageKind::Kind64K,   ImageKind::Kind28K,    ImageKind::Kind56K,
    ImageKind::Kind120K, ImageKind::Kind25408, ImageKind::Kind137351, ImageKind::Kind512K};
// Devices with a path of their own: HexFrames (24), the fixed speed change
// (21, 49), bus cards (14, 15), the module update (40), the speed raise (1, 2,
// 7, 12), the block compared only when verifying (6, 57), the version
// conflicts (44, 45) and a plain one (4, 13).
inline constexpr uint8_t kRunDevices[16] = {4, 24, 21, 49, 14, 40, 1,  2,
                                            6, 7,  12, 15, 44, 45, 57, 13};
inline constexpr const char* kModuleVersions[4] = {"000", "103", "106", "109"};

struct RunSetup {
    int kindIndex = 0;
    int deviceIndex = 0;
    int firstStep = 0;  // 0 handshake, 1 version check, 2 programming phase
    bool slowMode = false;
    bool autoMode = false;
    bool fullAutoDefault = false;
    int moduleVersion = 0;

    ImageKind Kind() const { return kRunKinds[kindIndex]; }
    uint8_t Device() const { return kRunDevices[deviceIndex]; }

    static RunSetup Decode(uint8_t a, uint8_t b) {
        RunSetup s;
        s.kindIndex = a & 7;
        s.deviceIndex = (a >> 3) & 15;
        s.firstStep = (b & 3) == 3 ? 0 : b & 3;
        s.slowMode = b & 4;
        s.autoMode = b & 8;
        s.fullAutoDefault = b & 16;
        s.moduleVersion = (b >> 5) & 3;
        return s;
    }
    Bytes Encode() const {
        const uint8_t a = static_cast<uint8_t>(kindIndex | deviceIndex << 3);
        const uint8_t b = static_cast<uint8_t>(firstStep | slowMode << 2 | autoMode << 3 |
                                               fullAutoDefault << 4 | moduleVersion << 5);
        return Bytes{static_cast<char>(a), static_cast<char>(b)};
    }
};

// The program a run of the set-up has loaded: erased memory (0xFF, so that
// the programming phase writes few blocks) with a header naming the device,
// and for the signed kinds its signature table, loaded by the real reader.
// Built once per kind and device; the state keeps an empty image and the
// program's bytes are kept beside it (see ReusedPackageState).
struct LoadedProgram {
    PackageState state;
    std::vector<uint8_t> program;

    // The one reused state, reset to this program as loaded.
    PackageState& Reused() const { return ReusedPackageState(state, program); }

    static const LoadedProgram& For(ImageKind kind, uint8_t device) {
        static std::map<std::pair<ImageKind, uint8_t>, std::unique_ptr<LoadedProgram>> cache;
        std::unique_ptr<LoadedProgram>& slot = cache[{kind, device}];
        if (slot) return *slot;
        Bytes image(ProgramLength(kind), '\xFF');
        PlaceHeader(image, kind, HeaderType3(device, "1.05 2008-11-20"));
        if (KindHasSignatureTable(kind))
            FillSignatureTable(kind, reinterpret_cast<uint8_t*>(&image[0]), image.size());
        PackageEnvironment env;
        env.executablePath = "run-replies";
        env.packageBytes = std::make_shared<const Bytes>(BuildPackage({image}));
        FuzzOperator op(device);  // the legacy kinds ask for the device
        slot = std::make_unique<LoadedProgram>();
        slot->state.ProgramIndex = 1;
        if (OpenFile(slot->state, env, op, "", 0) != LoadResult::Loaded) std::abort();
        slot->state.DeviceCode = device;
        const auto& loaded = slot->state.ProgramImage;
        slot->program.assign(loaded.begin(), loaded.begin() + image.size());
        std::vector<uint8_t>().swap(slot->state.ProgramImage);
        return *slot;
    }
};

// A window that shows nothing; only the slow-mode box steers the run.
class QuietWindow : public RunWindow {
  public:
    explicit QuietWindow(bool slow) : slow_(slow) {}
    void AllDisable(bool) override {}
    void DisableWindow() override {}
    bool ManualProgramSelect() const override { return false; }
    bool DoNotScan() const override { return true; }
    bool SlowMode() const override { return slow_; }
    bool RestartBox() const override { return false; }
    bool ChoosePort(bool) override { return false; }
    void PortDialogCancelled() override {}
    void SetPortPanel(const std::string&) override {}
    void ShowTaskbarWindow() override {}
    void ShowLoadedProgram() override {}
    void QuitApplication() override {}

  private:
    bool slow_;
};

// A serial line that counts the bytes the tool took from it.
class CountedLine : public SerialLine {
  public:
    uint64_t BytesRead() const { return bytesRead_; }

  protected:
    uint64_t bytesRead_ = 0;
};

// Virtual time for a run: a reply arrives at once and is taken in no time,
// but every look at the clock that follows nothing taken (no byte from the
// line, none from the link's receive ring) finds 60 ms passed, more than the
// link's smallest counted step, so a silent wait runs out after a few dozen
// polls and nothing ever sleeps.
class RunOperator : public FuzzOperator {
  public:
    static constexpr uint32_t kStepMs = 60;
    RunOperator(uint8_t answer, const CountedLine& line, const LinkState& link)
        : FuzzOperator(answer), line_(line), link_(link) {}
    uint32_t TickCount() override {
        const uint64_t taken = line_.BytesRead() + link_.RxReadIndex;
        if (taken == seen_) now_ += kStepMs;
        seen_ = taken;
        return now_;
    }
    void Sleep(uint32_t ms) override { now_ += ms; }

  private:
    const CountedLine& line_;
    const LinkState& link_;
    uint64_t seen_ = 0;
    uint32_t now_ = 0;
};

// A serial line that answers each write of the tool with the next reply of
// the input.  After the last reply, or kMaxWrites writes, it stays silent,
// so every wait of the run runs out and the run ends.
class ReplyLine : public CountedLine {
  public:
    static constexpr int kMaxWrites = 4096;

    ReplyLine(const uint8_t* data, std::size_t size) : input_(data), end_(data + size) {}

    bool Open(uint16_t, char) override { return open_ = true; }
    void Close() override { open_ = false; }
    // The link polls the line 65,536 times after every failed command, and
    // most inputs end in one: this poll is kept to one comparison, without
    // coverage or UBSan checks (it has no branch worth guiding on).
    __attribute__((no_sanitize("coverage", "undefined"))) bool ReadByte(uint8_t& byte) override {
        if (next_ == last_) return false;
        byte = *next_++;
        ++bytesRead_;
        return true;
    }
    void Write(const Bytes&) override { Answer(); }
    void Queue(const Bytes&) override { added_ = true; }
    void Flush() override {
        if (added_) Answer();
        added_ = false;
    }
    void Drain(uint16_t) override { next_ = last_; }
    bool Silent() const override { return next_ == last_; }
    bool Cts() override { return false; }
    void SetDtr() override {}
    void ClearDtr() override {}
    void SetRts() override {}
    void ClearRts() override {}
    std::string ChosenPort() const override { return port_; }
    void SetChosenPort(const std::string& name) override { port_ = name; }
    int WaitHandle() const override { return -1; }
    uint32_t BaudRate() const override { return open_ ? 115200 : 0; }

  private:
    // The reply joins what is still unread of the earlier ones.
    void Answer() {
        if (++writes_ > kMaxWrites) return;
        pending_.erase(pending_.begin(), pending_.begin() + (next_ - pending_.data()));
        std::size_t n = 0;
        do {
            if (input_ == end_) break;
            n = *input_++;
            const std::size_t take = std::min<std::size_t>(n, end_ - input_);
            pending_.insert(pending_.end(), input_, input_ + take);
            input_ += take;
        } while (n == 255);
        next_ = pending_.data();
        last_ = next_ + pending_.size();
    }

    const uint8_t* input_;  // the next reply of the input
    const uint8_t* end_;
    std::vector<uint8_t> pending_;  // the replies the line holds; read up to next_
    const uint8_t* next_ = nullptr;
    const uint8_t* last_ = nullptr;
    bool added_ = false;
    bool open_ = true;
    int writes_ = 0;
    std::string port_;
};

// Everything one run over a serial line needs, set up as the set-up says
// and as the skipped steps would have left it.
struct RunBench {
    RunOperator op;
    LinkState linkState;
    PackageState& package;
    PackageEnvironment env;
    SessionState session;
    RunState run;
    QuietWindow window;
    RunContext rc;

    RunBench(const RunSetup& s, CountedLine& line)
        : op(s.Device(), line, linkState),
          package(LoadedProgram::For(s.Kind(), s.Device()).Reused()),
          window(s.slowMode),
          rc(op, line, linkState, package, env, session, run, window, std::string()) {
        env.executablePath = "run-replies";
        session.SessionResult = 3;
        session.AutoMode = s.autoMode;
        session.FullAuto = s.fullAutoDefault;
        session.RestoreDefaults = s.fullAutoDefault;
        if (s.firstStep > 0) {
            run.ModuleVersion = kModuleVersions[s.moduleVersion];
            linkState.DoubleTiming = true;
            session.SessionResult = 4;
        }
        line.SetChosenPort("COM1");
    }

    // The steps from the chosen one on, as the run strings them together.
    StepEnd Run(int firstStep) {
        StepEnd end = StepEnd::Next;
        if (firstStep <= 0) end = Handshake(rc);
        if (end == StepEnd::Next && firstStep <= 1) end = VersionCheck(rc);
        if (end == StepEnd::Next) end = ProgramPhase(rc);
        return end;
    }
};

}  // namespace isp::fuzz
