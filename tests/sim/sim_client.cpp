/*
 * Plays the programming tool's side of the boot-loader protocol against the emulated device. A
 * Client turns commands into frames and reads the answers through a Line, which is either a
 * ModelLine, calling the device model directly on a virtual clock, or a PtyLine, using a terminal
 * device in real time. ProgramAndVerify runs a whole session on top of it: greeting, link key,
 * keys of the kind, erase, blank check, writing, block checks and restart. Greet has to come
 * before Sync, and Sync before the other commands, because Sync sets the key their frames are
 * scrambled with. Each answer must be read completely before the next command, since nothing here
 * discards old bytes.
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

// Brings the model up to now_ and moves its output to rx_, but only what is due by then. The loop
// stops at the first emission still in the future, so pending_ has to be in time order.
void ModelLine::Collect() {
    model_.Advance(now_);
    for (Emission& e : model_.TakeOutput()) pending_.push_back(std::move(e));
    while (!pending_.empty() && pending_.front().atUs <= now_) {
        const Emission& e = pending_.front();
        for (char c : e.bytes) {
            uint8_t b = static_cast<uint8_t>(c);
            // Bytes sent at a speed the tool is not set to arrive damaged, not lost, so the reader
            // sees wrong values instead of silence.
            if (!SameSpeed(e.baud, tool_.baud)) b = GarbleByte(b);
            rx_.push_back(b);
        }
        pending_.pop_front();
    }
}

void ModelLine::Write(const Bytes& bytes) {
    // All bytes reach the model at the same instant; writing takes no virtual time.
    for (char c : bytes) model_.Receive(static_cast<uint8_t>(c), tool_, now_);
    Collect();
}

// Waits on the virtual clock: now_ jumps straight to the next event of the model or the next
// pending output, so a long timeout costs no real time. A byte already in rx_ is returned without
// moving the clock. On a timeout now_ stands at the deadline and byte is left as it was.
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
        // An event exactly at the deadline still counts. Past it, one last Collect runs at the
        // deadline, and a byte it brings in is returned by the next pass.
        if (next > deadline) {
            now_ = deadline;
            Collect();
            if (rx_.empty()) return false;
            continue;
        }
        // An event may already lie in the past; the clock must not run backwards.
        now_ = std::max(now_, next);
    }
}

void ModelLine::SetSpeed(uint32_t baud, char parity) {
    // Output already due is taken at the old speed first. Collected after the change, it would be
    // compared with the new baud rate and could be garbled.
    Collect();
    tool_.baud = baud;
    tool_.parity = parity;
}

void ModelLine::Pause(int ms) {
    const uint64_t until = now_ + static_cast<uint64_t>(ms) * 1000;
    while (now_ < until) {
        uint64_t next = std::min(model_.NextDue(), until);
        if (!pending_.empty()) next = std::min(next, pending_.front().atUs);
        // Moves on by at least one microsecond, or an event at or before now_ would keep the loop
        // here forever. It cannot pass until, because now_ is below it. Bytes that arrive
        // meanwhile wait in rx_ for the next Read.
        now_ = std::max(now_ + 1, next);
        Collect();
    }
}

// --- PtyLine ---------------------------------------------------------------------

PtyLine::PtyLine(const std::string& path) : path_(path) {
    // O_NONBLOCK lets read and write return at once, so that poll does the waiting and the
    // timeouts hold. O_NOCTTY keeps the device from becoming the controlling terminal of the test.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

PtyLine::~PtyLine() {
    if (fd_ >= 0) ::close(fd_);
}

void PtyLine::Write(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes; done remembers how far it got. When nothing is
        // taken, poll waits up to 100 ms for room before the next try.
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 100);
        }
    }
}

bool PtyLine::Read(uint8_t& byte, int timeoutMs) {
    // The deadline is fixed once, so repeated waits do not add up to more than timeoutMs. The read
    // comes before the time check, so a waiting byte is returned even with a timeout of 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        char c;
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
    if (fd_ >= 0) ::close(fd_);
    // The path is opened anew and the settings go to the new descriptor, so path_ must still lead
    // to the device.
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0) SetLineSettings(fd_, LineSettings{baud, parity});
}

void PtyLine::Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// --- Client ------------------------------------------------------------------------

Bytes Hex(const std::string& spaced) {
    Bytes out;
    std::size_t i = 0;
    while (i < spaced.size()) {
        if (spaced[i] == ' ') {
            ++i;
            continue;
        }
        // Takes two digits for each byte and skips blanks between them: "4C 00 70" gives three
        // bytes. Text that is not hexadecimal becomes 0 without an error.
        out.push_back(static_cast<char>(std::strtol(spaced.substr(i, 2).c_str(), nullptr, 16)));
        i += 2;
    }
    return out;
}

Client::Client(Line& line) : link(config::Settings().keyStepConstant), line_(line) {}

// Builds 00 00, the length, the command, two checksum bytes and 00 69. The length goes out
// unscrambled and counts the command bytes only, without checksum or stuffing; it is one byte, so
// a command may have at most 255. The checksum runs over the length and the command before
// scrambling, then is scrambled itself.
Bytes Client::Frame(const Bytes& command) {
    Bytes out("\0\0", 2);
    auto put = [&](uint8_t b) {
        out.push_back(static_cast<char>(b));
        // A zero in the body is followed by 55, so it cannot be mistaken for the 00 00 that opens
        // a frame or the 00 69 that closes it. This is decided on the scrambled byte, the one
        // actually sent.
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

// True only for "+"; another byte and silence both give false. One byte is read, so a command with
// a longer answer needs Send and ReadBytes instead.
bool Client::Exec(const Bytes& command, int timeoutMs) {
    Send(command);
    uint8_t b = 0;
    return line_.Read(b, timeoutMs) && b == '+';
}

bool Client::Sync(uint32_t newKey) {
    // The command that carries the new key goes out with scrambling off. Scrambling is switched on
    // again afterwards even when the device did not accept the key.
    link.scrambling = false;
    for (int i = 0; i < 3; ++i) line_.Write(Hex("00 00 01 00 BA"));
    link.key = newKey;
    Bytes c4 = Hex("C4");
    // The key travels low byte first: 0x12345678 is sent as C4 78 56 34 12.
    for (int i = 0; i < 4; ++i) c4.push_back(static_cast<char>(newKey >> (8 * i)));
    const bool ok = Exec(c4);
    link.scrambling = true;
    return ok;
}

// The timeout applies to each byte, not to the whole answer. Silence ends the read early, so
// callers check the size of the result.
Bytes Client::ReadBytes(std::size_t n, int timeoutMs) {
    Bytes out;
    uint8_t b;
    while (out.size() < n && line_.Read(b, timeoutMs)) out.push_back(static_cast<char>(b));
    return out;
}

// Reads until no byte comes for timeoutMs, which means it always waits out one full timeout at the
// end.
Bytes Client::ReadAll(int timeoutMs) {
    Bytes out;
    uint8_t b;
    while (line_.Read(b, timeoutMs)) out.push_back(static_cast<char>(b));
    return out;
}

Bytes Client::Greet() {
    // The greeting is plain text without a frame. The ready texts are all nine characters long.
    line_.Write("Start ISP mode\r\n");
    return ReadBytes(9);
}

// --- A whole session ------------------------------------------------------------------

namespace {

struct KindRow {
    ImageKind kind;
    // Blocks of 128 bytes, from first up to but not including end.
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
        // Serves Kind32K: 256 blocks of 128 bytes are its 32768 bytes. A kind without a case of
        // its own would get this row too.
        default:
            return {kind, 0, 256, 2, false};
    }
}

Bytes AddressOf(ImageKind kind, uint32_t i) {
    const KindRow r = RowOf(kind);
    uint32_t a = 128 * i;
    if (kind == ImageKind::Kind28K) a += 0x8000;
    if (kind == ImageKind::Kind56K) a += 0x1000;
    // Block 20 is at 20 * 128 + 0x8000 = 0x8A00 and goes out as 00 8A 00. From block 1024 on, the
    // addresses start again at 0x4000.
    if (kind == ImageKind::Kind137351) a = i >= 1024 ? 128 * (i - 1024) + 0x4000 : a + 0x8000;
    Bytes out;
    for (int k = 0; k < r.addressBytes; ++k)
        out.push_back(static_cast<char>(a >> (8 * (r.highFirst ? r.addressBytes - 1 - k : k))));
    return out;
}

}  // namespace

// The same kind and seed give the same image every time. Bytes outside the blocks of the kind stay
// FF, as do blocks 3, 10, 17 and so on, which lets a session meet blank blocks.
Bytes SampleImage(ImageKind kind, uint32_t seed) {
    Bytes image(ProgramLength(kind), '\xFF');
    const KindRow r = RowOf(kind);
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = r.first; i < r.end; ++i) {
        if (i % 7 == 3) continue;  // some blocks stay erased
        for (uint32_t k = 0; k < 128; ++k) {
            x = x * 1103515245u + 12345u;
            // The low bits of such a generator repeat after a few steps, so the byte is taken from
            // bit 16 upwards.
            image[128 * i + k] = static_cast<char>(x >> 16);
        }
    }
    // Filled in after the random bytes are in place; ProgramAndVerify compares the device's
    // answers with this table.
    if (KindHasSignatureTable(kind))
        FillSignatureTable(kind, reinterpret_cast<uint8_t*>(&image[0]), image.size());
    return image;
}

// Returns an empty string on success, otherwise the step that failed, and stops there. The image
// must reach to the end of the kind's last block.
std::string ProgramAndVerify(Client& c, ImageKind kind, const Bytes& image) {
    const auto& s = config::Settings();
    const KindRow r = RowOf(kind);
    if (c.Greet().size() != 9) return "no ready text";
    if (!c.Sync(0x12345678)) return "no link";
    c.Send("Y");
    if (c.ReadBytes(6).size() != 6) return "no module version";
    switch (kind) {
        case ImageKind::Kind32K:
        case ImageKind::Kind64K: {
            Bytes d = Hex("11 22 33 44 55 66 77");
            uint8_t sum = 0;
            for (char ch : d) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(ch));
            const uint8_t want =
                kind == ImageKind::Kind64K ? s.keyConstantKind64K : s.keyConstantKind32K;
            // 0x11 to 0x77 add up to 476, which is 220 modulo 256, so the last byte is the
            // constant minus 220, again modulo 256.
            d.push_back(static_cast<char>(want - sum));
            Bytes t;
            for (char ch : d) t.push_back(static_cast<char>(ch ^ 0xFF));
            if (!c.Exec("(" + d) || !c.Exec("T" + t)) return "key command refused";
            break;
        }
        case ImageKind::Kind28K:
        case ImageKind::Kind56K:
            if (!c.Exec(Hex("38 56")) || !c.Exec(Hex("36 AE"))) return "option registers refused";
            c.Send("5");
            if (c.ReadBytes(3) != Hex("05 AE 82")) return "option registers";
            break;
        case ImageKind::Kind137351: {
            if (!c.Exec(Hex("31 83 22 BD 06 13 24")) || !c.Exec(Hex("31 16 41 83 14 20 CC")))
                return "option keys refused";
            c.Send("5");
            const Bytes o = c.ReadBytes(17);
            if (o.size() != 17) return "option bytes";
            Checksum16 sum(155, 69);
            // The checksum covers the first 15 of the 17 bytes; the last two hold it.
            for (int k = 0; k < 15; ++k) sum.Step(ByteAt(o, static_cast<std::size_t>(k)));
            if (ByteAt(o, 15) != sum.a || ByteAt(o, 16) != sum.b) return "option byte check";
            break;
        }
        default:
            break;
    }
    // The link is set up again with a different key, which the rest of the session uses.
    if (!c.Sync(0x0BADCAFE)) return "no link before erase";
    if (kind == ImageKind::Kind25408 || kind == ImageKind::Kind120K) {
        if (!c.Exec(Hex("28 16 53 33 02")) || !c.Exec(Hex("54 BC FD 01 FF"))) return "erase keys";
    } else if (kind == ImageKind::Kind512K) {
        if (!c.Exec(Hex("28 60")) || !c.Exec(Hex("54 D0"))) return "erase keys";
    }
    if (!c.Exec(Hex("8A 68 C5"))) return "timing";
    // The answer comes only when the erase is over, hence the long timeout of 10 s.
    if (!c.Exec("k", 10000)) return "erase";
    c.Send(Hex("95"));
    for (;;) {
        uint8_t b;
        // The 1200 ms start afresh with every dot, so the check as a whole may take longer.
        if (!c.line().Read(b, 1200)) return "blank check stopped";
        if (b == '+') break;
        if (b != '.') return "not blank";
    }
    for (uint32_t i = r.first; i < r.end; ++i) {
        const Bytes block = image.substr(128 * i, 128);
        // Erased memory already reads FF, so blank blocks need no writing, except for Kind137351,
        // where every block is sent. The check loop below leaves none out, so skipped blocks are
        // verified too.
        if (kind != ImageKind::Kind137351 && block == Bytes(128, '\xFF')) continue;
        if (!c.Exec("#" + AddressOf(kind, i) + block)) return "block " + std::to_string(i);
    }
    for (uint32_t i = r.first; i < r.end; ++i) {
        c.Send("L" + AddressOf(kind, i));
        const Bytes got = c.ReadBytes(4);
        if (got.size() != 4) return "no block check " + std::to_string(i);
        if (KindHasSignatureTable(kind)) {
            const Bytes t = image.substr(SignatureTableOffset(kind, i), 4);
            // The device sends the four signature bytes in the reverse of their order in the
            // table.
            if (got[0] != t[3] || got[1] != t[2] || got[2] != t[1] || got[3] != t[0])
                return "signature of block " + std::to_string(i);
        } else {
            Checksum16 sum(155, 69);
            sum.Feed(reinterpret_cast<const uint8_t*>(image.data()) + 128 * i, 128);
            // Without a signature table the answer is the block's two checksum bytes followed by
            // their complements.
            if (ByteAt(got, 0) != sum.a || ByteAt(got, 1) != sum.b ||
                ByteAt(got, 2) != (sum.a ^ 0xFF) || ByteAt(got, 3) != (sum.b ^ 0xFF))
                return "check of block " + std::to_string(i);
        }
    }
    if (kind == ImageKind::Kind137351 && !c.Exec("2")) return "finish option bytes";
    // The restart comes last because it takes the device out of the boot loader and back to its
    // firmware.
    if (!c.Exec(Hex("F4"))) return "restart";
    return "";
}

}  // namespace isp::sim::test
