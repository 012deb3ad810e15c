// The first exchange with the boot loader: greeting and ready text, the link
// synchronisation, the fixed speed change of two devices, the ISP module's
// version with the key command and the option registers; and the speed
// raise that the version check calls later.
#include "run/handshake.h"

#include <cstdio>

#include "config/settings.h"
#include "protocol/command_table.h"
#include "protocol/hex_text.h"
#include "run/device_families.h"
#include "run/run_steps.h"

namespace isp {

namespace {

constexpr int kNone = -1;  // a byte that did not come

// Tries of the module version and of the option registers.
constexpr int kReadTries = 3;

int Await(IspLink& link) {
    uint8_t b = 0;
    return link.AwaitByte(b) ? b : kNone;
}

// "Start ISP mode" and the collection of the reply: it ends on the ninth
// pass that finds nine characters, a raised AbortFlag or a budget run low.
Bytes Greet(RunContext& rc) {
    rc.link.SendPacket(Bytes("Start ISP mode\r\n"));
    rc.Flags().WaitBudget = 1400;
    Bytes reply;
    for (int counter = 1; counter < 10;) {
        // Once nine characters are there, the passes that confirm them
        // count passes, not time: they do not wait for a byte.
        rc.link.PumpTick(reply.size() != 9);
        uint8_t b = 0;
        if (rc.link.RecvByte(b) && reply.size() < kMaxShortString) reply += static_cast<char>(b);
        if (reply.size() == 9 || rc.Aborted() || rc.Flags().WaitBudget < 200) ++counter;
    }
    return reply;
}

// The fixed speed change of codes 21 and 49.
StepEnd FixedSpeedChange(RunContext& rc) {
    const char* text = nullptr;
    Bytes command;
    uint16_t divisor = 0;
    if (rc.DeviceCode() == 21) {
        text = "Setting up RS 6400 bps";
        command = Bytes("\x3A\x00\x4E", 3);
        divisor = 18;
    } else if (rc.DeviceCode() == 49) {
        text = "Setting up RS 19200 bps";
        command = Bytes("\x3A\x00\x1A", 3);
        divisor = 6;
    } else {
        return StepEnd::Next;
    }
    rc.Add(text);
    rc.link.ExecCommand(command);
    if (rc.Aborted()) return StepEnd::EndRun;
    rc.line.Open(divisor, 'N');
    rc.Settle(0);
    rc.Status("ok");
    return StepEnd::Next;
}

// The key command of the two legacy kinds: eight bytes whose sum is the
// kind's key constant, then their complements.
StepEnd KeyCommand(RunContext& rc) {
    const auto& settings = config::Settings();
    const uint8_t constant =
        rc.Kind() == ImageKind::Kind64K ? settings.keyConstantKind64K : settings.keyConstantKind32K;
    Bytes key;
    uint8_t sum = 0;
    for (int i = 0; i < 7; ++i) {
        const uint8_t d = static_cast<uint8_t>(rc.op.Random(256));
        key += static_cast<char>(d);
        sum = static_cast<uint8_t>(sum + d);
    }
    key += static_cast<char>(static_cast<uint8_t>(constant - sum));
    rc.link.ExecCommand(Bytes(1, opcode::kKeyFirst) + key);
    if (rc.Aborted()) return StepEnd::EndRun;
    for (char& c : key) c = static_cast<char>(~static_cast<uint8_t>(c));
    rc.link.ExecCommand(Bytes(1, opcode::kKeySecond) + key);
    if (rc.Aborted()) return StepEnd::EndRun;
    return StepEnd::Next;
}

// The option registers of Kind28K and Kind56K.
StepEnd OptionRegisters(RunContext& rc) {
    rc.link.ExecCommand(Bytes("8\x56"));
    if (rc.Aborted()) return StepEnd::EndRun;
    rc.link.ExecCommand(Bytes("6\xAE"));
    if (rc.Aborted()) return StepEnd::EndRun;
    rc.Add("Option registers");
    for (int attempt = 1;; ++attempt) {
        if (attempt > kReadTries) return StepEnd::EndRun;
        // A lost request leaves the boot loader's key behind the tool's:
        // resynchronise before asking again.
        if (attempt > 1) {
            rc.link.SyncLink();
            if (rc.Aborted()) return StepEnd::EndRun;
        }
        rc.link.SendCommand(Bytes(1, opcode::kReadOptions));
        rc.Flags().WaitBudget = 1200;
        const int r1 = Await(rc.link), r2 = Await(rc.link), r3 = Await(rc.link);
        if (rc.Aborted()) return StepEnd::EndRun;
        if (rc.Flags().WaitBudget < 200) continue;
        if (r1 == 0x05 && (r2 == 0xAE || r2 == 0xA6) && r3 == 0x82) {
            rc.Status("ok");
            return StepEnd::Next;
        }
        rc.Status("(0x" + HexByte(static_cast<uint8_t>(r1)) + ", 0x" +
                  HexByte(static_cast<uint8_t>(r2)) + ", 0x" + HexByte(static_cast<uint8_t>(r3)) +
                  ")  ?");
        rc.Flags().WaitBudget = 0;
        return StepEnd::EndRun;
    }
}

// The ISP module's version: up to three tries of "Y".  Leaves the bytes of
// the accepted try in b; false when no try was accepted.
bool ReadModuleVersion(RunContext& rc, int (&b)[7]) {
    for (int attempt = 1; attempt <= kReadTries; ++attempt) {
        if (attempt > 1) {
            rc.link.SyncLink();
            if (rc.Aborted()) return false;
        }
        rc.link.SendCommand(Bytes(1, opcode::kModuleVersion));
        rc.Flags().WaitBudget = 1200;
        for (int i = 1; i <= 4; ++i) b[i] = Await(rc.link);
        // The old format: "103" and the low byte of its digit sum, nothing more.
        if (rc.Flags().WaitBudget >= 200 && b[1] == '1' && b[2] == '0' && b[3] == '3' &&
            b[4] == 0x94) {
            b[1] = '-';
            rc.Flags().WaitBudget = 0;
        }
        b[5] = Await(rc.link);
        b[6] = Await(rc.link);
        if (rc.Aborted()) return false;
        const bool inTime = rc.Flags().WaitBudget >= 200;
        const int sum = (b[1] + b[2] + b[3] + b[4] + b[5]) & 0xFF;
        if (b[1] == 'v' && b[3] == '.' && b[6] == sum && inTime) return true;
        if (b[1] == '-' && !inTime) return true;
    }
    return false;
}

}  // namespace

bool ReadyAccepted(ImageKind kind, const Bytes& reply) {
    switch (EffectiveKind(kind)) {
        case ImageKind::Kind512K:
            return reply.find("SP-Ready") != Bytes::npos;
        case ImageKind::Kind25408:
        case ImageKind::Kind120K:
            return reply == "ISP-Ready";
        case ImageKind::Kind28K:
        case ImageKind::Kind56K:
        case ImageKind::Kind137351:
            return reply == "ISP READY";
        default:
            return reply == "ISP ready";
    }
}

bool SpeedRaiseTarget(uint8_t code, SpeedTarget& target) {
    if (code == 1) {
        target = {0xFFF6, 3};
    } else if (code == 2 || code == 11 || code == 45) {
        target = {0xFFF3, 2};
    } else if (code == 7) {
        target = {0xFFD9, 12};
    } else if (IsCellioModule(code)) {
        target = {0xDD0F, 2};
    } else {
        return false;
    }
    return true;
}

StepEnd Handshake(RunContext& rc) {
    // The entry gave up (or was stopped) before the greeting.
    if (rc.Aborted()) return rc.Fail(kNoIspMode);
    const Bytes reply = Greet(rc);
    if (rc.Aborted()) return rc.Fail("no ready reply");
    if (!ReadyAccepted(rc.Kind(), reply)) {
        if (rc.session.FullAuto) rc.window.QuitApplication();
        return rc.Fail(reply.empty() ? "no ready reply" : "unexpected ready reply");
    }

    const uint8_t code = rc.DeviceCode();
    if ((code == 14 || code == 15 || code == 16 || code == 20) && !rc.run.RestartMode)
        rc.Status("ok #" + std::to_string(rc.run.ActiveCardAddress));
    else
        rc.Status("ok");

    rc.SetResult(4);
    rc.link.SyncLink();
    if (rc.Aborted()) return rc.Fail("link synchronisation not acknowledged");

    if (!rc.window.SlowMode() && FixedSpeedChange(rc) == StepEnd::EndRun)
        return rc.Fail("speed change not acknowledged");

    rc.Add("ISP module version");
    int b[7] = {};
    if (!ReadModuleVersion(rc, b))
        return rc.Fail("module version not read in " + std::to_string(kReadTries) + " tries");

    rc.run.ModuleVersion = "000";
    if (rc.Flags().WaitBudget < 200) {
        rc.Status("unknown");
        rc.report.moduleVersion = "unknown";
    } else {
        std::string& version = rc.run.ModuleVersion;
        version = {static_cast<char>(b[2]), static_cast<char>(b[4]), static_cast<char>(b[5])};
        // The version as "1.09"; a byte that is not a digit goes to the log
        // and the report as '?', so no answer of the device reaches them raw.
        std::string shown = version.substr(0, 1) + "." + version.substr(1, 2);
        for (char& c : shown)
            if (c != '.' && (c < '0' || c > '9')) c = '?';
        rc.report.moduleVersion = shown;
        if ((rc.Kind() == ImageKind::Kind32K || rc.Kind() == ImageKind::Kind64K) &&
            version >= "103" && KeyCommand(rc) == StepEnd::EndRun)
            return rc.Fail("key command not acknowledged");
        rc.Status(shown);
        if ((rc.Kind() == ImageKind::Kind28K || rc.Kind() == ImageKind::Kind56K) &&
            OptionRegisters(rc) == StepEnd::EndRun)
            return rc.Fail("option registers not confirmed");
    }
    rc.Flags().DoubleTiming = true;
    return StepEnd::Next;
}

StepEnd RaiseSpeed(RunContext& rc) {
    if (rc.window.SlowMode() || rc.run.ModuleVersion < "106") return StepEnd::Next;
    SpeedTarget target;
    if (!SpeedRaiseTarget(rc.DeviceCode(), target) || rc.run.SpeedWord == target.word)
        return StepEnd::Next;

    rc.Add("Increase RS speed");
    const Bytes command{static_cast<char>(opcode::kLineSpeed),
                        static_cast<char>(target.word & 0xFF), static_cast<char>(target.word >> 8)};
    int b = kNone;
    for (int tries = 0; b != '+' && tries <= 3; ++tries) {
        // From the third attempt on the device may already listen at the
        // new speed (its "+" was lost).
        if (tries == 2) rc.line.Open(target.divisor, 'N');
        // A lost request leaves the boot loader's key behind the tool's:
        // resynchronise before every repeat.
        if (tries > 0) {
            rc.link.SyncLink();
            if (rc.Aborted()) return StepEnd::EndRun;
        }
        rc.link.SendCommand(command);
        rc.Flags().WaitBudget = 1200;
        b = Await(rc.link);
        if (b != '+') {
            rc.Flags().WaitBudget = 1200;
            while (rc.Flags().WaitBudget >= 200 && !rc.Aborted()) rc.link.PumpWait(200);
        }
        if (rc.Aborted()) return StepEnd::EndRun;
    }
    if (b != '+') return StepEnd::EndRun;
    rc.line.Open(target.divisor, 'N');
    rc.Status("ok");
    return StepEnd::Next;
}

}  // namespace isp
