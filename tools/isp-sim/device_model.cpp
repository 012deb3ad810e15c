/*
 * Plays the emulated device as a state machine driven by timers and by the bytes of the tool.
 * Receive, PowerCycle and ServiceFunction first advance the clock, so timers already due act
 * before the event is judged. Receive drops bytes sent at a wrong speed, and Deliver hands the
 * rest to the firmware matcher, the greeting, the key exchange or the boot loader, as the mode
 * demands. Entry codes, service functions, power cycles and restarts change the mode, and pending
 * timers are cancelled with it, since they belong to the mode being left.
 */
#include "device_model.h"

#include <algorithm>
#include <limits>

#include "config/settings.h"
#include "protocol/hex_text.h"

namespace isp::sim {

namespace {

constexpr uint64_t kMs = 1000;
constexpr uint64_t kBootStartUs = 30 * kMs;   // from the accepted code to the "?"
constexpr uint64_t kCardAnswerUs = 10 * kMs;  // a bus card's answer time
constexpr uint64_t kRepeatUs = 400 * kMs;     // "????????" repeats while nobody answers
constexpr uint64_t kGreetingRepeatUs = 1000 * kMs;
// The boot loader that restarts by itself after a module update repeats its
// "?" this often; far longer than the tool takes from a "?" to its greeting,
// so a second "?" never lands before the greeting.
constexpr uint64_t kOfferRepeatUs = 1000 * kMs;

Bytes Lower(const std::string& s) {
    Bytes out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// The module area stays empty except on device code 40. options_ and profile_ feed later
// initializers, so they must be declared before the members that use them.
DeviceModel::DeviceModel(SimOptions options)
    : options_(std::move(options)),
      profile_(ProfileFor(options_.deviceCode, options_.answersCode)),
      memory_(ProgramLength(EffectiveKind(options_.kind)), '\xFF'),
      moduleArea_(options_.deviceCode == kUpdatableDevice ? kModuleAreaSize : 0, '\xFF'),
      faults_(options_.faults, notes_),
      output_(clock_, faults_, profile_.style == EntryStyle::HexCode),
      host_(options_.wire, clock_, output_, faults_, notes_, *this),
      boot_(options_, memory_, moduleArea_,
            options_.clockHz ? options_.clockHz : profile_.clockHz) {
    firmwareBaud_ = options_.firmwareBaud ? options_.firmwareBaud : profile_.firmwareBaud;
    clockHz_ = options_.clockHz ? options_.clockHz : profile_.clockHz;
}

// A xorshift generator: the same starting state gives the same challenges and keys in every run.
// The state must not be zero, since shifts and exclusive-ors would leave it zero.
uint8_t DeviceModel::NextRandom() {
    randomState_ ^= randomState_ << 13;
    randomState_ ^= randomState_ >> 17;
    randomState_ ^= randomState_ << 5;
    return static_cast<uint8_t>(randomState_ >> 7);
}

// The size of memory_ does not change here: a shorter image leaves the tail as it was, and a
// longer one, up to kProgramImageSize, is cut to fit.
bool DeviceModel::LoadMemory(const Bytes& image) {
    if (image.size() > kProgramImageSize) return false;
    memory_.replace(0, std::min(image.size(), memory_.size()), image.substr(0, memory_.size()));
    return true;
}

void DeviceModel::Start(uint64_t nowUs) {
    clock_.SetNow(nowUs);
    output_.Start(nowUs);
    if (profile_.style == EntryStyle::None)
        EnterBoot(profile_.bootBaud, false);
    else
        EnterFirmware();
}

uint32_t DeviceModel::ListenBaud() const {
    switch (mode_) {
        case DeviceMode::Firmware:
        case DeviceMode::GreetingWait:
            return firmwareBaud_;
        case DeviceMode::Exchange:
            return profile_.exchangeBaud;
        case DeviceMode::PowerOn:
            return profile_.restartBaud;
        case DeviceMode::Boot:
            break;
    }
    return host_.LineSpeed();
}

char DeviceModel::ListenParity() const {
    return mode_ == DeviceMode::Firmware ? profile_.firmwareParity : 'N';
}

std::vector<std::string> DeviceModel::TakeNotes() {
    std::vector<std::string> out;
    out.swap(notes_);
    return out;
}

// --- Boot loader restarts ----------------------------------------------------

void DeviceModel::RestartFirmware() {
    if (!host_.FirmwareWhole()) {
        Note("restart without a whole firmware");
        // This clears the old session's state and timers first, because PowerOnWithoutFirmware
        // does not reset the boot loader itself.
        EnterFirmware();
        PowerOnWithoutFirmware();
        return;
    }
    Note("restart: running firmware");
    EnterFirmware();
}

// A device whose update ended early has no firmware to run: at power-on its
// boot loader starts and stays, and offers itself until the tool greets it
// (the key-exchange devices offer their exchange without end), whatever the
// boot window.
void DeviceModel::PowerOnWithoutFirmware() {
    Note("power on without a whole firmware: the boot loader stays");
    if (profile_.powerOnKeyExchange) {
        clock_.CancelPending();
        mode_ = DeviceMode::PowerOn;
        exchangeKeyed_ = false;
        boot_.SetLinkKey(config::Settings().keyExchangeStartKey);
        // In effect without end: at 400 ms each, this count lasts about 27 years. No boot window
        // is scheduled here either.
        SendQuestionMarks(std::numeric_limits<int>::max());
        return;
    }
    EnterBoot(profile_.restartBaud, false);
    // EnterBoot clears both offer flags, so they are set after it.
    offering_ = true;
    offerUntilGreeted_ = true;
    StartingBootLoader();
    clock_.After(kBootStartUs, [this] { OfferBootLoader(); });
}

void DeviceModel::RestartBootLoader() {
    Note("restart: the new boot loader offers itself");
    EnterFirmware();  // resets the boot loader and the firmware's listening
    EnterBoot(profile_.restartBaud, false);
    // offerUntilGreeted_ stays false here, so the first byte that arrives ends the offer.
    offering_ = true;
    StartingBootLoader();
    clock_.After(kBootStartUs, [this] { OfferBootLoader(); });
}

// Only books the start-up time with the output; the wait itself comes from the timer each caller
// sets.
void DeviceModel::StartingBootLoader() {
    output_.AddDeviceTime(kBootStartUs);
}

void DeviceModel::OfferBootLoader() {
    output_.Emit("?", host_.LineSpeed(), 'N', 0);
    clock_.After(kOfferRepeatUs, [this] { OfferBootLoader(); });
}

// --- Modes --------------------------------------------------------------------

void DeviceModel::EnterFirmware() {
    // Timers of the mode being left, such as a late prompt or the end of the boot window, must not
    // fire in the firmware.
    clock_.CancelPending();
    mode_ = DeviceMode::Firmware;
    heard_.clear();
    code7Armed_ = false;
    modemReady_ = false;
    offering_ = offerUntilGreeted_ = false;
    hexIn_.Reset();
    boot_.Reset(false);
}

// Leaves the receiver and link key of boot_ untouched, so a caller that needs a fresh boot loader
// resets it. Without the prompt, the caller makes its own offer or the device stays silent.
void DeviceModel::EnterBoot(uint32_t baud, bool sendPrompt) {
    clock_.CancelPending();
    mode_ = DeviceMode::Boot;
    host_.SetLineSpeed(baud);
    offering_ = offerUntilGreeted_ = false;
    hexIn_.Reset();
    Note("boot loader at " + std::to_string(baud));
    if (!sendPrompt) return;
    StartingBootLoader();
    clock_.After(kBootStartUs, [this] { output_.Emit("?", host_.LineSpeed(), 'N', 0); });
}

void DeviceModel::StartExchange(uint32_t baud) {
    clock_.CancelPending();
    mode_ = DeviceMode::Exchange;
    exchangeKeyed_ = false;
    boot_.Reset(false);
    // The key must follow Reset, which drops the link key.
    boot_.SetLinkKey(config::Settings().keyExchangeStartKey);
    (void)baud;
    SendQuestionMarks(20);
}

void DeviceModel::SendQuestionMarks(int left) {
    output_.Emit("????????", profile_.exchangeBaud, 'N', 0);
    // Code 51 also offers its plain boot loader at its restart speed.
    if (mode_ == DeviceMode::PowerOn && profile_.restartBaud != profile_.exchangeBaud)
        clock_.After(kRepeatUs / 2, [this] { output_.Emit("?", profile_.restartBaud, 'N', 0); });
    if (left > 1) clock_.After(kRepeatUs, [this, left] { SendQuestionMarks(left - 1); });
}

void DeviceModel::PowerCycle(uint64_t nowUs) {
    Advance(nowUs);
    Note("power cycle");
    EnterFirmware();
    // A device that fell silent at a place starts afresh; a mute counted over
    // the session, and a device that never wakes, stay as they are.
    faults_.OnPowerCycle();
    if (!host_.FirmwareWhole() && profile_.style != EntryStyle::None) {
        PowerOnWithoutFirmware();
        return;
    }
    switch (profile_.style) {
        case EntryStyle::None:
            EnterBoot(profile_.bootBaud, false);
            return;
        case EntryStyle::NoAnswer:
            return;
        case EntryStyle::Code:
            if (options_.deviceCode == 3 || options_.deviceCode == 8) return;
            break;
        default:
            break;
    }
    clock_.CancelPending();
    mode_ = DeviceMode::PowerOn;
    if (profile_.powerOnKeyExchange) {
        exchangeKeyed_ = false;
        boot_.SetLinkKey(config::Settings().keyExchangeStartKey);
        // Enough offers to fill the window, the first at once: 1000 ms gives 1000 / 400 + 1 = 3
        // offers, at 0, 400 and 800 ms.
        SendQuestionMarks(static_cast<int>(options_.bootWindowMs * kMs / kRepeatUs) + 1);
    } else {
        StartingBootLoader();
        // Uses the profile's speed, because the host gets this speed only when Deliver sees the
        // first byte.
        clock_.After(kBootStartUs, [this] { output_.Emit("?", profile_.restartBaud, 'N', 0); });
    }
    // Set after the CancelPending above, which would remove it. A byte that reaches Deliver or a
    // valid challenge cancels it, and the device then no longer falls back to the firmware.
    clock_.After(options_.bootWindowMs * kMs, [this] {
        Note("boot window over");
        EnterFirmware();
    });
}

void DeviceModel::ServiceFunction(uint64_t nowUs) {
    Advance(nowUs);
    if (mode_ != DeviceMode::Firmware) {
        Note("service function ignored outside the firmware");
        return;
    }
    if (profile_.style == EntryStyle::Service) {
        Note("service function: boot loader");
        EnterBoot(profile_.bootBaud, true);
    } else if (profile_.style == EntryStyle::Greeting) {
        Note("service function 09: greeting");
        clock_.CancelPending();
        mode_ = DeviceMode::GreetingWait;
        const auto& g = config::Settings().greeting53to55;
        Bytes x;
        for (int i = 0; i < 8; ++i) x.push_back(static_cast<char>(NextRandom()));
        // The answer the tool must give: the word in lower case and the
        // challenge transformed by the installation's seed, addend and passes.
        Bytes y = x;
        // k runs on over all bytes and passes and is not set back to the seed. With k 0x05, a byte
        // 0x12 becomes 0x21 by the nibble swap and 0x26 by the addition; the next k is 0xD9 plus
        // the addend.
        uint8_t k = g.seed;
        for (int pass = 0; pass < g.passes; ++pass)
            for (auto& ch : y) {
                uint8_t v = static_cast<uint8_t>(ch);
                v = static_cast<uint8_t>((v << 4) | (v >> 4));
                v = static_cast<uint8_t>(v + k);
                ch = static_cast<char>(v);
                k = static_cast<uint8_t>((v ^ 0xFF) + g.addend);
            }
        // GreetingByte compares a window of 12 bytes: 8 of challenge and the carriage return leave
        // room for a word of three characters.
        greetingAnswer_ = Lower(g.greetingWord) + y + "\r";
        heard_.clear();
        challenge_ = g.greetingWord + x + "\r";
        SendGreeting(10);
    } else {
        Note("service function: nothing happens on this device");
    }
}

void DeviceModel::SendGreeting(int left) {
    output_.Emit(challenge_, firmwareBaud_, 'N', 0);
    if (left > 1) clock_.After(kGreetingRepeatUs, [this, left] { SendGreeting(left - 1); });
}

// --- Input ----------------------------------------------------------------------

void DeviceModel::Receive(uint8_t byte, const LineSettings& tool, uint64_t nowUs) {
    Advance(nowUs);
    if (!faults_.OnToolByte(byte)) return;
    auto heardAt = [&tool](uint32_t baud) {
        return SameSpeed(tool.baud, baud) ||
               (tool.previousBaud && SameSpeed(tool.previousBaud, baud));
    };
    // At power-on these devices listen at two speeds: bytes at the exchange speed go to the key
    // exchange, and those at the restart speed go on to the plain boot loader.
    if (mode_ == DeviceMode::PowerOn && profile_.powerOnKeyExchange &&
        heardAt(profile_.exchangeBaud)) {
        ExchangeByte(byte);
        return;
    }
    // Parity is not compared: a pseudo-terminal always reports 8 bits without
    // parity, whatever the tool asked for.
    if (!heardAt(ListenBaud())) {
        // Noted once per run of garbled bytes. What was collected so far is dropped, so that
        // pieces from before and after the gap cannot join into a code or frame.
        if (!garbled_) Note("garbled input (line speed)");
        garbled_ = true;
        heard_.clear();
        boot_.Garbled();
        hexIn_.Reset();
        return;
    }
    garbled_ = false;
    if (profile_.style == EntryStyle::HexCode) {
        Bytes data;
        if (!hexIn_.Feed(byte, data)) return;
        for (char c : data) Deliver(static_cast<uint8_t>(c));
        return;
    }
    Deliver(byte);
}

void DeviceModel::Deliver(uint8_t byte) {
    switch (mode_) {
        case DeviceMode::Firmware:
            FirmwareByte(byte);
            return;
        case DeviceMode::GreetingWait:
            GreetingByte(byte);
            return;
        case DeviceMode::Exchange:
            ExchangeByte(byte);
            return;
        case DeviceMode::PowerOn:
            clock_.CancelPending();  // someone answers: no more repeats, no return to the firmware
            // The host answers at its own speed, so it must be set before Feed can cause a reply.
            host_.SetLineSpeed(profile_.restartBaud);
            if (!faults_.OnFrameByte(byte, boot_)) return;
            boot_.Feed(byte, host_);
            if (boot_.Greeted()) {
                mode_ = DeviceMode::Boot;
                host_.SetLineSpeed(profile_.restartBaud);
            }
            return;
        case DeviceMode::Boot:
            if (offering_ && !offerUntilGreeted_) {
                offering_ = false;
                clock_.CancelPending();  // the tool is there: no more "?"
                Note("boot loader found by the tool");
            }
            if (!faults_.OnFrameByte(byte, boot_)) return;
            boot_.Feed(byte, host_);
            // Without a whole firmware, bytes before the greeting (an entry
            // code sent in restart mode) do not end the offer.
            if (offering_ && offerUntilGreeted_ && boot_.Greeted()) {
                offering_ = offerUntilGreeted_ = false;
                clock_.CancelPending();
                Note("boot loader greeted by the tool");
            }
            return;
    }
}

bool DeviceModel::HeardEndsWith(const Bytes& tail) const {
    return !tail.empty() && heard_.size() >= tail.size() &&
           heard_.compare(heard_.size() - tail.size(), tail.size(), tail) == 0;
}

// heard_ slides over the input, so bytes before the answer do no harm. The match needs the whole
// window to equal the answer.
void DeviceModel::GreetingByte(uint8_t byte) {
    heard_.push_back(static_cast<char>(byte));
    if (heard_.size() > 12) heard_.erase(0, heard_.size() - 12);
    if (heard_ == greetingAnswer_) {
        Note("greeting answered");
        heard_.clear();
        StartExchange(profile_.exchangeBaud);
    }
}

void DeviceModel::ExchangeByte(uint8_t byte) {
    Bytes command;
    if (!boot_.FeedFrameOnly(byte, command)) return;
    if (!exchangeKeyed_) {
        if (command.size() != 8 || command.compare(4, 4, "????") != 0) {
            Note("key exchange: not a challenge");
            return;
        }
        uint32_t key = 0;
        for (int i = 0; i < 4; ++i) key = key << 8 | NextRandom();
        Bytes reply = command.substr(0, 4);
        // The key goes out low byte first: 0x11223344 is sent as 44 33 22 11, while the note shows
        // it high byte first.
        for (int i = 0; i < 4; ++i) reply.push_back(static_cast<char>(key >> (8 * i)));
        Note("key exchange: challenge, new key " + HexByte(key >> 24) + HexByte(key >> 16) +
             HexByte(key >> 8) + HexByte(key));
        clock_.CancelPending();
        // Coming from PowerOn, this keeps ListenBaud at the exchange speed and routes later bytes
        // straight to this method.
        mode_ = DeviceMode::Exchange;
        exchangeKeyed_ = true;
        output_.Emit(reply, profile_.exchangeBaud, 'N', 0);
        // Frames are decoded with the new key from here on, so the confirmation must be scrambled
        // with it.
        boot_.SetLinkKey(key);
        return;
    }
    if (command != "????????") {
        Note("key exchange: wrong confirmation");
        return;
    }
    Note("key exchange: confirmed");
    // Read before Reset, which would drop it.
    const uint32_t key = boot_.Scrambler().key;
    EnterBoot(profile_.exchangeBaud, true);
    boot_.Reset(false);
    boot_.SetLinkKey(key);  // the boot loader keeps the agreed key until a resync
}

void DeviceModel::FirmwareByte(uint8_t byte) {
    heard_.push_back(static_cast<char>(byte));
    // A prefix with its speed word must fit into these 64 bytes to be found.
    if (heard_.size() > 64) heard_.erase(0, heard_.size() - 64);

    if (IsGsmModule(options_.deviceCode)) {
        if (HeardEndsWith("$029D\r\n")) {
            Note("default restore: found");
            output_.Emit("$8295\r\n", firmwareBaud_, 'N', 5 * kMs);
        } else if (HeardEndsWith("$0FFF009D\r\n")) {
            ++defaultRestores_;
            Note("default restore: settings restored");
            output_.Emit("$8F00\r\n", firmwareBaud_, 'N', 300 * kMs);
        }
    }

    const DeviceProfile& p = profile_;
    // Zero stands for a speed word that gives no known speed: the device stays in the firmware and
    // heard_ is kept. NoAnswer devices enter the boot loader without a "?".
    auto accept = [&](uint32_t baud) {
        if (baud == 0) {
            Note("entry code with an unknown speed word");
            return;
        }
        Note("entry code accepted");
        heard_.clear();
        EnterBoot(baud, p.style != EntryStyle::NoAnswer);
    };
    switch (p.style) {
        case EntryStyle::BusCard: {
            const Bytes address(1, static_cast<char>(options_.cardAddress));
            if (HeardEndsWith(address + p.command)) {
                Note("bus card addressed");
                heard_.clear();
                output_.Emit(address + p.acknowledge, firmwareBaud_, 'E', kCardAnswerUs);
                const uint32_t boot = p.bootBaud;
                // The mode changes only when the answer is due, 10 ms after the command; the "?"
                // follows 30 ms later, 40 ms after the command.
                clock_.After(kCardAnswerUs, [this, boot] { EnterBoot(boot, true); });
            }
            return;
        }
        case EntryStyle::Request7: {
            const auto& c7 = config::Settings().code7;
            if (HeardEndsWith(c7.request)) {
                Note("code 7 request answered");
                code7Armed_ = true;
                output_.Emit(c7.expectedAnswer, firmwareBaud_, 'N', 5 * kMs);
                return;
            }
            // The command counts only after the request was answered. It is nine bytes: the stem,
            // the speed word in bytes 6 and 7, low byte first, and the check in byte 8.
            if (!code7Armed_ || heard_.size() < 9) return;
            const Bytes cmd = heard_.substr(heard_.size() - 9);
            if (cmd.compare(0, c7.commandStem.size(), c7.commandStem) != 0) return;
            // Runs from byte 7 down to byte 1; byte 0 is left out. One step with c 0x81, addend
            // 0x10 and byte 0x20: c is rotated to 0x03, then becomes 0x33.
            uint8_t c = c7.checkSeed;
            for (int i = 8; i >= 2; --i) {
                c = static_cast<uint8_t>((c << 1) | (c >> 7));
                c = static_cast<uint8_t>(c + c7.checkAddend +
                                         ByteAt(cmd, static_cast<std::size_t>(i - 1)));
            }
            if (c != ByteAt(cmd, 8)) {
                Note("code 7 command with a wrong check byte");
                return;
            }
            accept(SpeedFromWord(static_cast<uint16_t>(ByteAt(cmd, 6) | ByteAt(cmd, 7) << 8),
                                 clockHz_));
            return;
        }
        case EntryStyle::Modem11:
            if (HeardEndsWith("ate0\r")) {
                modemReady_ = true;
                output_.Emit("\r\nOK\r\n", firmwareBaud_, 'N', 5 * kMs);
                return;
            }
            if (!modemReady_) return;
            break;
        case EntryStyle::Service:
        case EntryStyle::KeyExchange:
        case EntryStyle::Greeting:
        case EntryStyle::None:
            return;
        default:
            break;
    }
    // The match comes with the last byte of the speed word: the prefix must start exactly need
    // bytes before the end. An empty prefix means no entry code.
    const std::size_t need = p.prefix.size() + static_cast<std::size_t>(p.speedWordBytes);
    if (p.prefix.empty() || heard_.size() < need ||
        heard_.compare(heard_.size() - need, p.prefix.size(), p.prefix) != 0)
        return;
    if (p.speedWordBytes == 0) return accept(p.bootBaud);
    // Bytes 0x12 0x34 give 0x1234 when the high byte comes first and 0x3412 otherwise.
    const uint8_t b0 = ByteAt(heard_, heard_.size() - 2), b1 = ByteAt(heard_, heard_.size() - 1);
    const uint16_t word = p.speedWordHighFirst ? static_cast<uint16_t>(b0 << 8 | b1)
                                               : static_cast<uint16_t>(b1 << 8 | b0);
    accept(SpeedFromWord(word, clockHz_));
}

}  // namespace isp::sim
