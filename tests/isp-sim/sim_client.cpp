/*
 * Speaks the host side of the boot-loader protocol for the tests. Client frames commands and reads
 * answers through a Line, which is either a ModelLine, driving a DeviceModel on a simulated clock,
 * or a PtyLine, using a terminal path in real time. The session functions build on Client:
 * Handshake comes first after the prompt, then RaiseSpeed where the device has one, then Compare
 * or WritePhase. They share the Client's link state, which Sync sets up anew, and return an empty
 * string on success or a short text naming the step that failed.
 */
#include "sim_client.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "config/settings.h"
#include "package/block_signature.h"
#include "package/checksum16.h"

namespace isp::sim::test {

// --- ModelLine -------------------------------------------------------------------

ModelLine::ModelLine(DeviceModel& model, uint32_t baud) : model_(model) {
    tool_.baud = baud;
    model_.Start(now_);
}

// Brings the model up to now_ and moves the output that is due into rx_. Emissions not yet due
// stay in pending_, and the loop stops at the first of them, so bytes keep the order in which the
// model sent them.
void ModelLine::Collect() {
    model_.Advance(now_);
    for (Emission& e : model_.TakeOutput()) pending_.push_back(std::move(e));
    while (!pending_.empty() && pending_.front().atUs <= now_) {
        const Emission& e = pending_.front();
        for (char c : e.bytes) {
            uint8_t b = static_cast<uint8_t>(c);
            // The speeds are compared on delivery, so a byte is garbled by the speed the tool has
            // when it arrives, not the one it had when it sent the command.
            if (!SameSpeed(e.baud, tool_.baud)) b = GarbleByte(b);
            rx_.push_back(b);
        }
        pending_.pop_front();
    }
}

void ModelLine::Write(const Bytes& bytes) {
    // The whole string reaches the model at one instant of the simulated clock; writing does not
    // move now_.
    for (char c : bytes) model_.Receive(static_cast<uint8_t>(c), tool_, now_);
    Collect();
}

// Waits without sleeping: the clock jumps to the next event of the model or the next pending
// emission, whichever is earlier. With nothing due before the deadline it moves exactly to the
// deadline, so a failed read of 1200 ms costs 1,200,000 us of simulated time.
bool ModelLine::Read(uint8_t& byte, int timeoutMs) {
    const uint64_t deadline = now_ + static_cast<uint64_t>(timeoutMs) * 1000;
    for (;;) {
        Collect();
        if (!rx_.empty()) {
            byte = rx_.front();
            rx_.pop_front();
            return true;
        }
        uint64_t next = model_.NextDue();
        if (!pending_.empty()) next = std::min(next, pending_.front().atUs);
        if (next > deadline) {
            now_ = deadline;
            Collect();
            if (rx_.empty()) return false;
            // Something arrived exactly at the deadline; the next pass takes it from rx_.
            continue;
        }
        // An event already in the past must not turn the clock back.
        now_ = std::max(now_, next);
    }
}

void ModelLine::SetSpeed(uint32_t baud, char parity) {
    // Bytes already due are collected first, so that they are judged by the old speed and not the
    // new one.
    Collect();
    tool_.baud = baud;
    tool_.parity = parity;
}

void ModelLine::Pause(int ms) {
    const uint64_t until = now_ + static_cast<uint64_t>(ms) * 1000;
    while (now_ < until) {
        uint64_t next = std::min(model_.NextDue(), until);
        if (!pending_.empty()) next = std::min(next, pending_.front().atUs);
        // Stops at each event on the way instead of jumping to the end, so output is collected
        // when it falls due. The step of at least 1 us keeps the loop moving when the next event
        // is not later than now_.
        now_ = std::max(now_ + 1, next);
        Collect();
    }
}

// --- PtyLine ---------------------------------------------------------------------

PtyLine::PtyLine(const std::string& path) : path_(path) {
    // O_NONBLOCK makes read and write return at once, which leaves the waiting to poll and its
    // time limits. O_NOCTTY keeps the pseudo-terminal from becoming the test program's controlling
    // terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

PtyLine::~PtyLine() {
    if (fd_ >= 0) ::close(fd_);
}

void PtyLine::Write(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            // Nothing was taken, so wait up to 100 ms for room and try again from the same
            // position.
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 100);
        }
    }
}

bool PtyLine::Read(uint8_t& byte, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        char c;
        // Reading comes before the look at the clock, so a byte that is already there is returned
        // even with a timeout of 0. The deadline is fixed at the start, and an early return from
        // poll does not extend it.
        if (::read(fd_, &c, 1) == 1) {
            byte = static_cast<uint8_t>(c);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
}

void PtyLine::SetSpeed(uint32_t baud, char parity) {
    // The path is opened anew, so fd_ changes here and is negative if that open fails; the
    // settings are applied to the new descriptor.
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0) SetLineSettings(fd_, LineSettings{baud, parity});
}

void PtyLine::Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// --- Client ------------------------------------------------------------------------

Bytes Hex(const std::string& spaced) {
    // Takes two digits at a time and skips spaces between pairs, so "F3 FF" and "F3FF" give the
    // same two bytes. The text must consist of whole pairs of hex digits.
    Bytes out;
    std::size_t i = 0;
    while (i < spaced.size()) {
        if (spaced[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(std::strtol(spaced.substr(i, 2).c_str(), nullptr, 16)));
        i += 2;
    }
    return out;
}

Client::Client(Line& line) : link(config::Settings().keyStepConstant), line_(line) {}

// Builds 00 00, the length, the command, two checksum bytes and 00 69. The length goes out
// unscrambled, the command and checksum scrambled, while the checksum itself runs over the plain
// length and command. The length is a single byte, so a command may have at most 255 bytes.
Bytes Client::Frame(const Bytes& command) {
    Bytes out("\0\0", 2);
    auto put = [&](uint8_t b) {
        out.push_back(static_cast<char>(b));
        // A zero in the body is followed by 55, so neither the opening 00 00 nor the closing 00 69
        // can appear inside the frame. The test is made on the byte as sent, after scrambling.
        if (b == 0) out.push_back('\x55');
    };
    Checksum16 sum(49, 247);
    put(static_cast<uint8_t>(command.size()));
    sum.Step(static_cast<uint8_t>(command.size()));
    for (char c : command) {
        put(link.ScrambleByte(static_cast<uint8_t>(c)));
        sum.Step(static_cast<uint8_t>(c));
    }
    const uint8_t a = sum.a, b = sum.b;
    put(link.ScrambleByte(a));
    put(link.ScrambleByte(b));
    out += Bytes("\0\x69", 2);
    return out;
}

// A refusal, another byte and a timeout all give false. One byte is read; whatever follows it
// stays on the line for the next read.
bool Client::Exec(const Bytes& command, int timeoutMs) {
    Send(command);
    uint8_t b = 0;
    return line_.Read(b, timeoutMs) && b == '+';
}

// Starts the link with a new key. The key travels low byte first, so 0x12345678 is sent as C4 78
// 56 34 12, with scrambling switched off for that command. Scrambling is on afterwards even if the
// command failed; another Sync switches it off again before it sends.
bool Client::Sync(uint32_t newKey) {
    link.scrambling = false;
    for (int i = 0; i < 3; ++i) line_.Write(Hex("00 00 01 00 BA"));
    link.key = newKey;
    Bytes c4 = Hex("C4");
    for (int i = 0; i < 4; ++i) c4.push_back(static_cast<char>(newKey >> (8 * i)));
    const bool ok = Exec(c4);
    link.scrambling = true;
    return ok;
}

// The timeout applies to each byte, not to the whole answer. A short result means the line went
// quiet, so callers check the size.
Bytes Client::ReadBytes(std::size_t n, int timeoutMs) {
    Bytes out;
    uint8_t b;
    while (out.size() < n && line_.Read(b, timeoutMs)) out.push_back(static_cast<char>(b));
    return out;
}

// Reads until the line has been quiet for timeoutMs, so that time is spent even after a complete
// answer.
Bytes Client::ReadAll(int timeoutMs) {
    Bytes out;
    uint8_t b;
    while (line_.Read(b, timeoutMs)) out.push_back(static_cast<char>(b));
    return out;
}

Bytes Client::Greet() {
    // Plain text without a frame; the three ready texts that Handshake knows are 9 characters
    // long.
    line_.Write("Start ISP mode\r\n");
    return ReadBytes(9);
}

bool Client::AwaitPrompt(int timeoutMs) {
    uint8_t b = 0;
    // Other bytes before the "?" are dropped, and each of them starts the timeout again.
    while (line_.Read(b, timeoutMs))
        if (b == '?') return true;
    return false;
}

// --- A whole session ------------------------------------------------------------------

namespace {

struct KindRow {
    ImageKind kind;
    // Indexes of 128-byte blocks in the image, end not included: Kind137351 runs from 20 to 1039,
    // image bytes 2560 to 133119.
    uint32_t first, end;
    int addressBytes;
    bool highFirst;
};

KindRow RowOf(ImageKind kind) {
    switch (kind) {
        case ImageKind::Kind64K:
            return {kind, 0, 512, 2, false};
        case ImageKind::Kind28K:
            return {kind, 0, 224, 2, false};
        case ImageKind::Kind56K:
            return {kind, 0, 448, 2, false};
        case ImageKind::Kind120K:
            return {kind, 0, 960, 3, false};
        case ImageKind::Kind512K:
            return {kind, 0, 4096, 3, false};
        case ImageKind::Kind25408:
            return {kind, 0, 192, 3, true};
        case ImageKind::Kind137351:
            return {kind, 20, 1040, 3, true};
        default:
            return {kind, 0, 256, 2, false};
    }
}

// Turns a block index into the address bytes the device expects. Block 0 of Kind28K is 0x8000,
// sent as 00 80; block 20 of Kind137351 is 0x8A00, sent high byte first as 00 8A 00. From block
// 1024 on, Kind137351 starts again at 0x4000.
Bytes AddressOf(ImageKind kind, uint32_t i) {
    const KindRow r = RowOf(kind);
    uint32_t a = 128 * i;
    if (kind == ImageKind::Kind28K) a += 0x8000;
    if (kind == ImageKind::Kind56K) a += 0x1000;
    if (kind == ImageKind::Kind137351) a = i >= 1024 ? 128 * (i - 1024) + 0x4000 : a + 0x8000;
    Bytes out;
    for (int k = 0; k < r.addressBytes; ++k)
        out.push_back(static_cast<char>(a >> (8 * (r.highFirst ? r.addressBytes - 1 - k : k))));
    return out;
}

}  // namespace

Bytes SampleImage(ImageKind kind, uint32_t seed) {
    Bytes image(ProgramLength(kind), '\xFF');
    const KindRow r = RowOf(kind);
    // A generator in wrapping 32-bit arithmetic: the same kind and seed give the same image in
    // every run. The signature table is filled last because it signs the finished blocks.
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = r.first; i < r.end; ++i) {
        if (i % 7 == 3) continue;  // some blocks stay erased
        for (uint32_t k = 0; k < 128; ++k) {
            x = x * 1103515245u + 12345u;
            image[128 * i + k] = static_cast<char>(x >> 16);
        }
    }
    if (KindHasSignatureTable(kind))
        FillSignatureTable(kind, reinterpret_cast<uint8_t*>(&image[0]), image.size());
    return image;
}

// Sends the timing command of the kinds that have one; the others succeed without sending
// anything. Kind28K and Kind56K use a fixed value and ignore count.
std::string Timing(Client& c, ImageKind kind, uint16_t count) {
    switch (kind) {
        case ImageKind::Kind25408:
        case ImageKind::Kind120K:
        case ImageKind::Kind137351:
        case ImageKind::Kind512K:
            return "";
        case ImageKind::Kind28K:
        case ImageKind::Kind56K:
            return c.Exec(Hex("5A 08")) ? "" : "timing";
        default: {
            // The value counts up to 65536 and is sent low byte first: count 5 gives 65526 =
            // 0xFFF6, sent as F6 FF, and 15000 gives 0x8AD0. A count above 32768 would wrap.
            const uint16_t t = static_cast<uint16_t>(65536 - 2 * count);
            Bytes cmd = Hex("8A");
            cmd.push_back(static_cast<char>(t & 0xFF));
            cmd.push_back(static_cast<char>(t >> 8));
            return c.Exec(cmd) ? "" : "timing";
        }
    }
}

std::string Handshake(Client& c, ImageKind kind, std::string& moduleVersion) {
    const auto& s = config::Settings();
    const bool legacy = kind == ImageKind::Kind32K || kind == ImageKind::Kind64K;
    const Bytes ready = c.Greet();
    const char* want =
        kind == ImageKind::Kind512K || kind == ImageKind::Kind25408 || kind == ImageKind::Kind120K
            ? "ISP-Ready"
        : legacy ? "ISP ready"
                 : "ISP READY";
    if (ready != want) return "ready text \"" + ready + "\"";
    if (!c.Sync(0x12345678)) return "no link";
    c.Send("Y");
    const Bytes y = c.ReadBytes(6);
    // These two answers count as version "000"; both are shorter than six bytes, so the read ends
    // by its timeout.
    if (y == "-" || y == Hex("31 30 33 94")) {
        moduleVersion = "000";
    } else {
        uint8_t sum = 0;
        for (std::size_t i = 0; i < 5 && i < y.size(); ++i)
            sum = static_cast<uint8_t>(sum + ByteAt(y, i));
        // A version answer is "v", digit, ".", two digits and the sum of those five bytes: "v1.08"
        // is followed by 3D and becomes "108". Fixed three-character strings let the comparisons
        // below work as text.
        if (y.size() != 6 || y[0] != 'v' || y[2] != '.' || ByteAt(y, 5) != sum)
            return "no module version";
        moduleVersion = y.substr(1, 1) + y.substr(3, 2);
    }
    if (legacy && moduleVersion >= "103") {
        Bytes d = Hex("11 22 33 44 55 66 77");
        uint8_t sum = 0;
        for (char ch : d) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(ch));
        const uint8_t key =
            kind == ImageKind::Kind64K ? s.keyConstantKind64K : s.keyConstantKind32K;
        // The eighth byte brings the sum of all eight to the kind's key constant, modulo 256. The
        // first seven add up to 476, or DC in one byte, so it is the constant minus DC. "T" then
        // repeats the eight bytes complemented.
        d.push_back(static_cast<char>(key - sum));
        Bytes t;
        for (char ch : d) t.push_back(static_cast<char>(ch ^ 0xFF));
        if (!c.Exec("(" + d) || !c.Exec("T" + t)) return "key command refused";
    }
    if (kind == ImageKind::Kind28K || kind == ImageKind::Kind56K) {
        if (!c.Exec(Hex("38 56")) || !c.Exec(Hex("36 AE"))) return "option registers refused";
        c.Send("5");
        const Bytes r = c.ReadBytes(3);
        // The registers are read back after writing; the middle one may show A6 instead of AE,
        // which differ in bit 3.
        if (r.size() != 3 || ByteAt(r, 0) != 0x05 || ByteAt(r, 2) != 0x82 ||
            (ByteAt(r, 1) != 0xAE && ByteAt(r, 1) != 0xA6))
            return "option registers";
    }
    // The device's version.
    auto readHeader = [&c]() {
        c.Send("W");
        const Bytes w = c.ReadBytes(65);
        uint8_t check = 13;
        for (std::size_t i = 0; i < 64 && i < w.size(); ++i)
            check = static_cast<uint8_t>(check + ByteAt(w, i));
        return w.size() == 65 && ByteAt(w, 64) == check;
    };
    if (!legacy) return readHeader() ? "" : "header";
    if (moduleVersion >= "106") {
        const std::string t = Timing(c, kind, 5);
        if (!t.empty()) return t;
        if (!readHeader()) return "header";
    }
    const std::string t = Timing(c, kind, 5);
    if (!t.empty()) return t;
    c.Send(Hex("4C 80 FF"));
    const Bytes r = c.ReadBytes(4);
    // This fails when neither pair is byte and complement; Compare asks for both.
    if (r.size() != 4 ||
        (ByteAt(r, 2) != (ByteAt(r, 0) ^ 0xFF) && ByteAt(r, 3) != (ByteAt(r, 1) ^ 0xFF)))
        return "legacy checksum";
    return "";
}

std::string RaiseSpeed(Client& c, uint16_t word, uint32_t baud) {
    Bytes cmd = ":";
    cmd.push_back(static_cast<char>(word & 0xFF));
    cmd.push_back(static_cast<char>(word >> 8));
    if (!c.Exec(cmd)) return "speed raise";
    // The "+" is awaited at the old speed, so the line changes after it; a refusal leaves the
    // speed as it was.
    c.line().SetSpeed(baud);
    return "";
}

// A differing block clears equal but is no error, and the loop goes on so that a missing or
// malformed answer further on is still reported. The value of equal counts only when the returned
// text is empty.
std::string Compare(Client& c, ImageKind kind, const Bytes& image, bool& equal) {
    const KindRow r = RowOf(kind);
    const std::string t = Timing(c, kind, 5);
    if (!t.empty()) return t;
    equal = true;
    for (uint32_t i = r.first; i < r.end; ++i) {
        c.Send("L" + AddressOf(kind, i));
        const Bytes got = c.ReadBytes(4);
        if (got.size() != 4) return "no block check " + std::to_string(i);
        if (KindHasSignatureTable(kind)) {
            const Bytes t = image.substr(SignatureTableOffset(kind, i), 4);
            // The table stores a signature low byte first and the device sends it high byte first,
            // hence the crossed indexes.
            equal = equal && got[0] == t[3] && got[1] == t[2] && got[2] == t[1] && got[3] == t[0];
        } else {
            Checksum16 sum(155, 69);
            sum.Feed(reinterpret_cast<const uint8_t*>(image.data()) + 128 * i, 128);
            if (ByteAt(got, 2) != (ByteAt(got, 0) ^ 0xFF) ||
                ByteAt(got, 3) != (ByteAt(got, 1) ^ 0xFF))
                return "malformed block check " + std::to_string(i);
            equal = equal && ByteAt(got, 0) == sum.a && ByteAt(got, 1) == sum.b;
        }
    }
    return "";
}

namespace {

constexpr std::size_t kOptionOffset = 137344;

// The option bytes of Kind137351 brought into line with the image.
std::string OptionBytes(Client& c, const Bytes& image, bool& restarted) {
    if (!c.Exec(Hex("31 83 22 BD 06 13 24")) || !c.Exec(Hex("31 16 41 83 14 20 CC")))
        return "option keys refused";
    // Each round reads the bytes afresh and makes at most one change. A protected device needs one
    // round to set AA, one to write the pairs and one to find them in order.
    for (int round = 0; round < 4; ++round) {
        c.Send("5");
        const Bytes o = c.ReadBytes(17);
        if (o.size() != 17) return "option bytes";
        Checksum16 sum(155, 69);
        for (std::size_t k = 0; k < 15; ++k) sum.Step(ByteAt(o, k));
        // The answer is the protection byte, seven pairs of byte and complement, and a checksum
        // over those 15 bytes.
        if (ByteAt(o, 15) != sum.a || ByteAt(o, 16) != sum.b) return "option byte check";
        if (ByteAt(o, 0) != 0xAA) {
            if (!c.Exec(Hex("34 AA"))) return "protection byte";
            continue;
        }
        bool inOrder = true;
        for (std::size_t k = 0; k < 7; ++k)
            inOrder = inOrder && ByteAt(o, 1 + 2 * k) == (ByteAt(o, 2 + 2 * k) ^ 0xFF) &&
                      o[1 + 2 * k] == image[kOptionOffset + k];
        if (inOrder) return "";
        Bytes write = "3";
        for (std::size_t k = 0; k < 7; ++k) {
            write.push_back(image[kOptionOffset + k]);
            write.push_back(static_cast<char>(image[kOptionOffset + k] ^ 0xFF));
        }
        if (!c.Exec(write)) return "option bytes refused";
        // Here o still holds the values from before the write. With an old first byte such as 07
        // the device is taken to have reset, so asking again is pointless and the caller must
        // enter the boot loader anew.
        if (ByteAt(o, 1) > 3) {
            restarted = true;
            return "";
        }
    }
    return "option bytes never in order";
}

}  // namespace

std::string WritePhase(Client& c, ImageKind kind, const Bytes& image, int deviceCode,
                       bool& restarted) {
    const KindRow r = RowOf(kind);
    restarted = false;
    if (kind == ImageKind::Kind137351) {
        const std::string o = OptionBytes(c, image, restarted);
        // With restarted set, an empty result means that the program has not been written yet; the
        // caller repeats entry, Handshake and WritePhase.
        if (!o.empty() || restarted) return o;
    }
    if (!c.Sync(0x0BADCAFE)) return "no link before erase";
    if (kind == ImageKind::Kind25408 || kind == ImageKind::Kind120K) {
        if (!c.Exec(Hex("28 16 53 33 02")) || !c.Exec(Hex("54 BC FD 01 FF"))) return "erase keys";
    } else if (kind == ImageKind::Kind512K) {
        if (!c.Exec(Hex("28 60")) || !c.Exec(Hex("54 D0"))) return "erase keys";
    }
    if (deviceCode == 49 && !c.Exec(Hex("1D 12"))) return "1D 12";
    std::string t = Timing(c, kind, 15000);
    if (!t.empty()) return t;
    // The longest acknowledge wait of any kind: the device's erase time is
    // checked against the tool's waits by memory_layout, not here.
    if (!c.Exec("k", 60000)) return "erase";
    // These two kinds are erased twice, the second time with their own timing value and a shorter
    // wait.
    if (kind == ImageKind::Kind32K || kind == ImageKind::Kind64K) {
        if (!(t = Timing(c, kind, 14000)).empty()) return t;
        if (!c.Exec("k", 1200)) return "second erase";
    }
    if (!(t = Timing(c, kind, 5)).empty()) return t;
    // The answer is a row of "." closed by "+"; the 1200 ms limit applies to the gap between
    // bytes, not to the whole check.
    c.Send(Hex("95"));
    for (;;) {
        uint8_t b;
        if (!c.line().Read(b, 1200)) return "blank check stopped";
        if (b == '+') break;
        if (b != '.') return "not blank";
    }
    if (!(t = Timing(c, kind, 56)).empty()) return t;
    for (uint32_t i = r.first; i < r.end; ++i) {
        const Bytes block = image.substr(128 * i, 128);
        // A blank block already matches the erased memory and is skipped, except for Kind137351,
        // which gets all its blocks.
        if (kind != ImageKind::Kind137351 && block == Bytes(128, '\xFF')) continue;
        if (!c.Exec("#" + AddressOf(kind, i) + block)) return "block " + std::to_string(i);
    }
    if (deviceCode == 49 && !c.Exec(Hex("1D 00"))) return "1D 00";
    bool equal = false;
    const std::string v = Compare(c, kind, image, equal);
    if (!v.empty()) return "verify: " + v;
    if (!equal) return "verify: the memory differs";
    // Sent after the verify has passed, so a failed write does not reach this step.
    if (kind == ImageKind::Kind137351 && !c.Exec("2")) return "finish option bytes";
    return "";
}

std::string ProgramAndVerify(Client& c, ImageKind kind, const Bytes& image, int deviceCode) {
    std::string version;
    std::string e = Handshake(c, kind, version);
    if (!e.empty()) return e;
    bool restarted = false;
    if (!(e = WritePhase(c, kind, image, deviceCode, restarted)).empty()) return e;
    // Nothing here can wake the device again, so a restart to lift the protection is reported as a
    // failure.
    if (restarted) return "unprotect restart";
    if (!c.Exec(Hex("F4"))) return "restart";
    return "";
}

}  // namespace isp::sim::test
