/*
 * Turns the command line into one SimOptions, stopping with a message at the first argument it
 * cannot accept. ParseOptions walks argv once, checks each value as it comes, and leaves the rules
 * that span several options until the walk is over. Fault texts go through ParseFault, which finds
 * the type first and then either a count or a place. The name tables serve both directions, text
 * to value and value back to text. The number, kind and fault parsers leave their output alone
 * when they refuse a text, but ParseOptions fills the caller's struct as it goes, so after a
 * failure that struct is partly set.
 */
#include "sim_options.h"

#include <cctype>
#include <cstdlib>

#include "boot_loader.h"

namespace isp::sim {

namespace {

// Takes plain decimal digits only, no sign, blank or 0x. Nine digits at most means the largest
// value is 999999999, which fits in 32 bits, so the sum below cannot wrap. Leading zeros are
// accepted: "007" gives 7. Callers check narrower ranges themselves.
bool ParseNumber(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 9) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    value = v;
    return true;
}

bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& out) {
    // An even length guarantees that every pair below really has two characters, so reading
    // pair[1] is valid. "05A682" gives the three bytes 05 A6 82.
    if (text.size() % 2 != 0 || text.empty()) return false;
    std::vector<uint8_t> bytes;
    // Two hexadecimal digits per byte and nothing else: strtol alone would
    // also take a sign or a blank ("-1" would become FF).
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::string pair = text.substr(i, 2);
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
            !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return false;
        bytes.push_back(static_cast<uint8_t>(std::strtol(pair.c_str(), nullptr, 16)));
    }
    // Assigned only once the whole text has passed, so a bad digit near the end leaves the
    // caller's bytes as they were.
    out = bytes;
    return true;
}

// Read by ParseKind and KindName alike, so a kind added here can be both entered and printed. The
// match is exact, including the capital K. The list in UsageText is written by hand and has to
// follow.
const struct {
    const char* name;
    ImageKind kind;
} kKinds[] = {
    {"32K", ImageKind::Kind32K},       {"64K", ImageKind::Kind64K},
    {"28K", ImageKind::Kind28K},       {"56K", ImageKind::Kind56K},
    {"120K", ImageKind::Kind120K},     {"25408", ImageKind::Kind25408},
    {"137351", ImageKind::Kind137351}, {"512K", ImageKind::Kind512K},
};

}  // namespace

bool ParseKind(const std::string& text, ImageKind& kind) {
    for (const auto& k : kKinds)
        if (text == k.name) {
            kind = k.kind;
            return true;
        }
    return false;
}

const char* KindName(ImageKind kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind) return k.name;
    // Reached for a kind without a row above, such as the default ImageKind::None. ParseKind does
    // not take this word back.
    return "none";
}

namespace {

// The names used in the TYPE=N form. PlacedName derives the TYPE@PLACE names from the same rows,
// so a new type needs only one entry here.
const struct {
    const char* name;
    FaultType type;
} kFaultNames[] = {{"drop-rx", FaultType::DropRx},
                   {"drop-tx", FaultType::DropTx},
                   {"corrupt-rx", FaultType::CorruptRx},
                   {"corrupt-tx", FaultType::CorruptTx},
                   {"nak", FaultType::Nak},
                   {"mute-after", FaultType::MuteAfter},
                   {"noise", FaultType::Noise},
                   {"delay", FaultType::Delay}};

// The name a placed fault goes by: "mute" answers nothing from the place on,
// "mute-after=N" only after the N-th command.
const char* PlacedName(FaultType type) {
    if (type == FaultType::MuteAfter) return "mute";
    for (const auto& n : kFaultNames)
        if (n.type == type) return n.name;
    return "";
}

// The flag selects which spelling counts, so the two forms do not mix: "mute@W" and "mute-after=3"
// are found, "mute-after@W" and "mute=3" are not.
bool LookUpType(const std::string& name, bool placed, FaultType& type) {
    for (const auto& n : kFaultNames) {
        const std::string own = placed ? PlacedName(n.type) : n.name;
        if (name == own) {
            type = n.type;
            return true;
        }
    }
    return false;
}

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// A command of the boot loader: one printable character ("W", "#", ":") or
// 0x and two hexadecimal digits (0xC4, 0x95).  Unknown commands are refused,
// so a misspelt place cannot silently never fire.
bool ParseCommandName(const std::string& text, uint8_t& opcode, std::size_t& used) {
    // Tested before the single character, because "0" is printable itself and would otherwise
    // swallow the start of "0xC4". A cut-off "0x4" does fall through to the character "0", but
    // ParsePlace then refuses it, as the remaining "x4" does not begin with "#".
    if (text.size() >= 4 && text[0] == '0' && text[1] == 'x' && IsHexDigit(text[2]) &&
        IsHexDigit(text[3])) {
        opcode = static_cast<uint8_t>(std::strtol(text.substr(2, 2).c_str(), nullptr, 16));
        used = 4;
    } else if (!text.empty() && text[0] > ' ' && text[0] < 0x7F) {
        opcode = static_cast<uint8_t>(text[0]);
        used = 1;
    } else {
        return false;
    }
    // rfind with position 0 is a prefix test. Acceptance rests on the wording of CommandName: a
    // text beginning with "unknown" marks an opcode that is refused here.
    return CommandName(Bytes(1, static_cast<char>(opcode))).rfind("unknown", 0) != 0;
}

// PLACE: "entry", or NAME with an optional "#K" (the K-th frame of that
// command, default the first).
bool ParsePlace(const std::string& text, Fault& f) {
    if (text == "entry") {
        f.place = FaultPlace::Entry;
        f.n = 1;
        return true;
    }
    std::size_t used = 0;
    if (!ParseCommandName(text, f.command, used)) return false;
    f.place = FaultPlace::Command;
    f.n = 1;
    // Cutting after the characters used, not at the first "#", keeps the command "#" usable: in
    // "##2" the first one is the command and the second introduces the count 2.
    const std::string rest = text.substr(used);
    if (rest.empty()) return true;
    // K counts from 1, so "W#0" is refused, as are "W#" without a number and any other text
    // trailing the name.
    return rest[0] == '#' && ParseNumber(rest.substr(1), f.n) && f.n > 0;
}

}  // namespace

bool ParseFault(const std::string& text, Fault& fault) {
    Fault f;
    const auto eq = text.find('=');
    const auto at = text.find('@');
    // Whichever sign comes first decides the form. An "=" behind the "@" belongs to the place,
    // where it could be a command character, so it must not pull the text into the TYPE=N branch.
    if (eq != std::string::npos && (at == std::string::npos || eq < at)) {
        // TYPE=N, delay=MS, delay=MS@N, delay=MS@PLACE.
        if (!LookUpType(text.substr(0, eq), false, f.type)) return false;
        std::string arg = text.substr(eq + 1);
        if (f.type == FaultType::Delay) {
            if (at != std::string::npos) {
                const std::string place = text.substr(at + 1);
                arg = text.substr(eq + 1, at - eq - 1);
                // A place made only of digits is a count over the session; anything else is tried
                // as entry or a command. For "delay=20@W#2" the signs stand at 5 and 8, so arg is
                // "20", the number test fails on "W#2", and ParsePlace sets command W with n = 2.
                // Without an "@", n stays 0, which means every reply.
                if (ParseNumber(place, f.n)) {
                    if (f.n == 0) return false;
                } else if (!ParsePlace(place, f)) {
                    return false;
                }
            }
            if (!ParseNumber(arg, f.ms)) return false;
        } else {
            // The argument runs to the end of the text here, so a place after a count, as in
            // "drop-rx=3@W", fails as a number.
            if (!ParseNumber(arg, f.n)) return false;
            // Bytes and commands are counted from 1, so 0 would name none. For mute-after the
            // number tells how many commands pass before the silence, and there 0 is meaningful.
            if (f.n == 0 && f.type != FaultType::MuteAfter) return false;
        }
    } else if (at != std::string::npos) {
        // TYPE@PLACE; a delay always names its length.
        if (!LookUpType(text.substr(0, at), true, f.type) || f.type == FaultType::Delay)
            return false;
        if (!ParsePlace(text.substr(at + 1), f)) return false;
        // The way into ISP mode has no command to refuse.
        if (f.type == FaultType::Nak && f.place == FaultPlace::Entry) return false;
    } else {
        return false;
    }
    fault = f;
    return true;
}

std::string FaultText(const Fault& f) {
    std::string place;
    if (f.place == FaultPlace::Entry) {
        place = "entry";
    } else if (f.place == FaultPlace::Command) {
        // Uses the same printable range as ParseCommandName, so opcode 0x57 is written as "W" and
        // 0xC4 as "0xC4", its two halves 12 and 4 indexing the digit table.
        const uint8_t c = f.command;
        if (c > ' ' && c < 0x7F) {
            place = std::string(1, static_cast<char>(c));
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            place = std::string("0x") + kHex[c >> 4] + kHex[c & 15];
        }
        // The first frame is what ParsePlace assumes without a "#", so 1 is left out.
        if (f.n != 1) place += "#" + std::to_string(f.n);
    }
    if (f.type == FaultType::Delay) {
        std::string text = "delay=" + std::to_string(f.ms);
        if (f.place == FaultPlace::Count && f.n != 0) return text + "@" + std::to_string(f.n);
        return place.empty() ? text : text + "@" + place;
    }
    // Counted faults take the table name, because PlacedName would turn "mute-after" into "mute",
    // which the TYPE=N form does not know.
    if (f.place == FaultPlace::Count) {
        for (const auto& n : kFaultNames)
            if (n.type == f.type) return std::string(n.name) + "=" + std::to_string(f.n);
    }
    return std::string(PlacedName(f.type)) + "@" + place;
}

bool ParseOptions(int argc, const char* const* argv, SimOptions& o, std::string& error) {
    bool haveDevice = false, haveKind = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Steps i past the value, so the loop does not read it as an option next time. It must
        // therefore be called just once per value.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = "missing value after " + arg;
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto number = [&](uint32_t& out) {
            std::string v;
            if (!value(v)) return false;
            if (!ParseNumber(v, out)) {
                error = "not a number after " + arg + ": " + v;
                return false;
            }
            return true;
        };
        std::string v;
        uint32_t n = 0;
        if (arg == "--device") {
            if (!number(n)) return false;
            if (n < 1 || n > 65) {
                error = "device code must be 1 to 65";
                return false;
            }
            o.deviceCode = static_cast<int>(n);
            haveDevice = true;
        } else if (arg == "--kind") {
            if (!value(v)) return false;
            if (!ParseKind(v, o.kind)) {
                error = "unknown kind: " + v;
                return false;
            }
            haveKind = true;
        } else if (arg == "--link") {
            if (!value(o.linkPath)) return false;
        } else if (arg == "--memory") {
            if (!value(o.memoryFile)) return false;
        } else if (arg == "--dump") {
            if (!value(o.dumpFile)) return false;
        } else if (arg == "--module-dump") {
            if (!value(o.moduleDumpFile)) return false;
        } else if (arg == "--trace") {
            if (!value(o.traceFile)) return false;
        } else if (arg == "--stats") {
            if (!value(o.statsFile)) return false;
        } else if (arg == "--wire") {
            o.wire = true;
        } else if (arg == "--adapter" || arg == "--adapter-latency") {
            if (!value(v) || !ParseAdapterOption(arg, v, o.adapter, error)) return false;
        } else if (arg == "--fault") {
            if (!value(v)) return false;
            Fault f;
            if (!ParseFault(v, f)) {
                error = "bad fault: " + v;
                return false;
            }
            // Faults add up in the order given, whereas repeating an option that takes a single
            // value overwrites the earlier one.
            o.faults.push_back(f);
        } else if (arg == "--module-version") {
            if (!value(v)) return false;
            if (v == "old") {
                o.moduleFormat = ModuleFormat::Old;
            } else if (v == "dash") {
                o.moduleFormat = ModuleFormat::Dash;
            } else if (v.size() == 3 && ParseNumber(v, n)) {
                o.moduleFormat = ModuleFormat::New;
                // ParseNumber serves only as a digit check here; the text itself is kept, so a
                // leading zero such as in "012" survives.
                o.moduleVersion = v;
            } else {
                error = "module version must be three digits, old or dash";
                return false;
            }
        } else if (arg == "--updated-module-version") {
            if (!value(v)) return false;
            if (v.size() != 3 || !ParseNumber(v, n)) {
                error = "--updated-module-version takes three digits";
                return false;
            }
            o.updatedModuleVersion = v;
        } else if (arg == "--firmware-speed") {
            if (!number(o.firmwareBaud)) return false;
        } else if (arg == "--address") {
            if (!number(n)) return false;
            if (n > 15) {
                error = "card address must be 0 to 15";
                return false;
            }
            o.cardAddress = static_cast<int>(n);
        } else if (arg == "--answers-code") {
            if (!number(n)) return false;
            if (n < 1 || n > 3) {
                error = "--answers-code takes 1, 2 or 3";
                return false;
            }
            o.answersCode = static_cast<int>(n);
        } else if (arg == "--clock") {
            if (!number(n)) return false;
            if (n != 12 && n != 24) {
                error = "--clock takes 12 or 24 (MHz)";
                return false;
            }
            o.clockHz = n * 1000000;
        } else if (arg == "--protected") {
            o.protectedStart = true;
        } else if (arg == "--option-registers") {
            if (!value(v)) return false;
            // The bytes are stored before their number is checked, so a wrong count such as "05A6"
            // has already replaced the defaults when the error is returned.
            if (!ParseHexBytes(v, o.optionRegisters) || o.optionRegisters.size() != 3) {
                error = "--option-registers takes 6 hexadecimal digits";
                return false;
            }
        } else if (arg == "--boot-window") {
            if (!number(o.bootWindowMs)) return false;
        } else {
            error = "unknown option: " + arg;
            return false;
        }
    }
    // Checked after the loop, as are the rules below, so that the options may come in any order:
    // --module-dump may stand before the --device 40 it depends on.
    if (!haveDevice || !haveKind || o.linkPath.empty()) {
        error = "--device, --kind and --link are required";
        return false;
    }
    if (!o.adapter.ftdi &&
        (o.adapter.periodMs != AdapterOptions{}.periodMs || !o.adapter.periodFile.empty())) {
        error = "--adapter-latency: only with --adapter ftdi";
        return false;
    }
    if (!o.moduleDumpFile.empty() && o.deviceCode != 40) {
        error = "--module-dump: only device 40 has a module area";
        return false;
    }
    return true;
}

std::string UsageText() {
    return "usage: isp-sim --device CODE --kind KIND --link PATH [--memory FILE] [--dump FILE]\n"
           "               [--module-dump FILE] [--trace FILE] [--stats FILE] [--wire]\n"
           "               [--adapter ftdi [--adapter-latency MS|FILE]]\n"
           "               [--fault FAULT]...\n"
           "               [--module-version VER] [--updated-module-version VER]\n"
           "               [--firmware-speed BAUD] [--address N] [--answers-code 1|2|3]\n"
           "               [--clock 12|24] [--protected] [--option-registers HEX6]\n"
           "               [--boot-window MS]\n"
           "KIND: 32K 64K 28K 56K 120K 25408 137351 512K\n"
           "FAULT: drop-rx=N drop-tx=N corrupt-rx=N corrupt-tx=N nak=N mute-after=N noise=N\n"
           "       delay=MS delay=MS@N (N: byte or command of the whole session), or placed:\n"
           "       drop-rx@P drop-tx@P corrupt-rx@P corrupt-tx@P nak@P mute@P noise@P delay=MS@P\n"
           "P: entry, or a command NAME[#K]: the K-th frame of it (default 1); NAME is the\n"
           "   command's character (W L # k Y : ( T 5 ...) or 0xHH (0xC4 0x8A 0x95 0xF4)\n"
           "signals: SIGUSR1 power cycle, SIGUSR2 the operator's service function,\n"
           "         SIGTERM/SIGINT stop and dump\n";
}

}  // namespace isp::sim
