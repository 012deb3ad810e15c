// Writing the program: the option bytes of Kind137351, erase, blank check,
// programming block by block and verify.  A failed blank check or verify
// starts the phase over from the erase, a bounded number of times.
#include "run/program_phase.h"

#include "protocol/block_address.h"
#include "protocol/command_table.h"
#include "protocol/memory_compare.h"
#include "run/run_steps.h"

namespace isp {

namespace {

// Passes of the phase before the run gives up: the operator cannot stop this
// phase, so a device whose memory never verifies must not keep it going.
constexpr int kPhasePasses = 3;
// Readings of the option bytes in a row.
constexpr int kOptionReads = 3;
// Rounds of "protected" or "written" before the option bytes count as
// refused: a device that never keeps them must not loop for ever.
constexpr int kOptionRounds = 4;

constexpr uint32_t kOptionBytesOffset = 137344;
constexpr uint32_t kBlankCheckTotal = 8192;

enum class Outcome { Done, Again, EndRun, StartOver };

bool Exec(RunContext& rc, const Bytes& command, bool longWait = false) {
    rc.link.ExecCommand(command, longWait);
    return !rc.Aborted();
}

// The option bytes of Kind137351: the protection byte and seven pairs, each
// byte with its complement, brought into line with the image.
Outcome OptionBytes(RunContext& rc) {
    rc.Add("Option registers");
    if (!Exec(rc, Bytes("\x31\x83\x22\xBD\x06\x13\x24", 7))) return Outcome::EndRun;
    if (!Exec(rc, Bytes("\x31\x16\x41\x83\x14\x20\xCC", 7))) return Outcome::EndRun;
    const uint8_t* image = rc.package.ProgramImage.data();

    for (int round = 1; round <= kOptionRounds; ++round) {
        Bytes reply;
        bool good = false;
        for (int read = 1; read <= kOptionReads && !good; ++read) {
            // A lost request leaves the boot loader's key behind the tool's.
            if (read > 1) {
                rc.link.SyncLink();
                if (rc.Aborted()) return Outcome::EndRun;
            }
            rc.link.SendCommand(Bytes(1, opcode::kReadOptions));
            rc.Flags().WaitBudget = 1200;
            reply.clear();
            while (reply.size() < 17 && !rc.Aborted() && rc.Flags().WaitBudget >= 200) {
                rc.link.PumpWait(200);
                uint8_t b = 0;
                if (rc.link.RecvByte(b)) reply += static_cast<char>(b);
            }
            if (rc.Aborted()) return Outcome::EndRun;
            if (reply.size() < 17 || rc.Flags().WaitBudget < 200) continue;
            Checksum16 check(Checksum16::kVersionA, Checksum16::kVersionB);
            check.Feed(reinterpret_cast<const uint8_t*>(reply.data()), 15);
            good = ByteAt(reply, 15) == check.a && ByteAt(reply, 16) == check.b;
        }
        if (!good) {
            const std::string tail =
                "option bytes after " + std::to_string(kOptionReads) + " readings";
            rc.Add("No valid " + tail);
            rc.report.EndedBecause("no valid " + tail);
            return Outcome::EndRun;
        }

        if (ByteAt(reply, 0) != 0xAA) {
            if (!Exec(rc, Bytes("\x34\xAA", 2))) return Outcome::EndRun;
            rc.Status("protected");
            rc.Add("");
            continue;
        }
        bool inOrder = true;
        for (int k = 0; k < 7; ++k) {
            const uint8_t value = ByteAt(reply, 1 + 2 * k);
            const uint8_t complement = ByteAt(reply, 2 + 2 * k);
            if (value != static_cast<uint8_t>(~complement) ||
                value != image[kOptionBytesOffset + k])
                inOrder = false;
        }
        if (inOrder) {
            rc.Status("ok");
            return Outcome::Done;
        }
        const uint8_t first = ByteAt(reply, 1);
        Bytes command(1, opcode::kWriteOptionBytes);
        for (int k = 0; k < 7; ++k) {
            command += static_cast<char>(image[kOptionBytesOffset + k]);
            command += static_cast<char>(~image[kOptionBytesOffset + k]);
        }
        if (!Exec(rc, command)) return Outcome::EndRun;
        rc.Status("written");
        rc.Add("");
        if (first > 3) {
            rc.op.AskOperator("Programming must restart in order to unprotect device.", true);
            return Outcome::StartOver;
        }
    }
    rc.Add("The device does not keep its option bytes");
    rc.report.EndedBecause("device does not keep its option bytes");
    return Outcome::EndRun;
}

Outcome Erase(RunContext& rc) {
    rc.Add("Erasing");
    rc.link.SyncLink();
    if (rc.Aborted()) return Outcome::EndRun;
    const ImageKind kind = rc.Kind();
    if (kind == ImageKind::Kind25408 || kind == ImageKind::Kind120K) {
        if (!Exec(rc, Bytes("\x28\x16\x53\x33\x02", 5))) return Outcome::EndRun;
        if (!Exec(rc, Bytes("\x54\xBC\xFD\x01\xFF", 5))) return Outcome::EndRun;
    } else if (kind == ImageKind::Kind512K) {
        if (!Exec(rc, Bytes("\x28\x60", 2))) return Outcome::EndRun;
        if (!Exec(rc, Bytes("\x54\xD0", 2))) return Outcome::EndRun;
    }
    if (rc.DeviceCode() == 49) {
        if (!Exec(rc, Bytes("\x1D\x12", 2))) return Outcome::EndRun;
        rc.Pause(175);
    }
    rc.link.SetTiming(kTimingErase);
    if (rc.Aborted() || !Exec(rc, Bytes(1, opcode::kErase), true)) return Outcome::EndRun;
    if (kind == ImageKind::Kind32K || kind == ImageKind::Kind64K) {
        rc.link.SetTiming(kTimingSecondErase);
        if (rc.Aborted() || !Exec(rc, Bytes(1, opcode::kErase), true)) return Outcome::EndRun;
    }
    rc.Status("ok");
    return Outcome::Done;
}

Outcome BlankCheck(RunContext& rc) {
    rc.Add("Blank checking");
    rc.link.SetTiming(kTimingRead);
    if (rc.Aborted()) return Outcome::EndRun;
    rc.link.SendCommand(Bytes(1, static_cast<char>(opcode::kBlankCheck)));
    const uint32_t step = BlankCheckStep(rc.Kind());
    uint32_t progress = 0;
    do {
        rc.Flags().WaitBudget = 1200;
        uint8_t c = 0;
        const bool came = rc.link.AwaitByte(c);
        if (rc.Aborted()) return Outcome::EndRun;
        if (came && c == '.') {
            progress += step;
        } else if (came && c == '+') {
            progress = 0;
        } else {
            // Silence or anything else: not blank, or not heard right.
            rc.link.WaitQuiet();
            return rc.Aborted() ? Outcome::EndRun : Outcome::Again;
        }
        rc.op.ShowProgress(static_cast<int32_t>(progress), kBlankCheckTotal, 1);
    } while (progress != 0);
    rc.Status("ok");
    return Outcome::Done;
}

Outcome WriteBlocks(RunContext& rc) {
    rc.Add("Programming");
    rc.link.SetTiming(kTimingWrite);
    if (rc.Aborted()) return Outcome::EndRun;
    const ImageKind kind = rc.Kind();
    const BlockRange blocks = ProgramBlocks(kind);
    const uint8_t* image = rc.package.ProgramImage.data();
    for (uint32_t i = blocks.first; i < blocks.count; ++i) {
        const uint8_t* block = image + i * kBlockSize;
        bool erased = true;
        for (uint32_t j = 0; j < kBlockSize && erased; ++j) erased = block[j] == 0xFF;
        // The erase left a block of 0xFF as it is; Kind137351 writes every block.
        if (!erased || kind == ImageKind::Kind137351) {
            Bytes command(1, opcode::kWriteBlock);
            command += BlockAddressBytes(kind, i);
            command.append(reinterpret_cast<const char*>(block), kBlockSize);
            if (!Exec(rc, command)) return Outcome::EndRun;
            ++rc.report.blocksWritten;
        }
        rc.op.ShowProgress(static_cast<int32_t>(i), static_cast<int32_t>(blocks.count - 1), 1);
    }
    if (rc.DeviceCode() == 49) {
        if (!Exec(rc, Bytes("\x1D\x00", 2))) return Outcome::EndRun;
        rc.Pause(800);
    }
    rc.Status("ok");
    return Outcome::Done;
}

Outcome Verify(RunContext& rc) {
    const bool equal = CompareWithDevice(rc.link, rc.package.ProgramImage.data(),
                                         rc.package.ProgramImage.size(), "Verifying", true);
    if (rc.Aborted()) return Outcome::EndRun;
    if (!equal) {
        rc.Status("error");
        return Outcome::Again;
    }
    if (rc.Kind() == ImageKind::Kind137351 && !Exec(rc, Bytes(1, opcode::kVerified)))
        return Outcome::EndRun;
    rc.Status("ok");
    return Outcome::Done;
}

// The steps of a pass: the phase the report times each under, and the
// reason it gives when the step ends the run without naming one itself.
struct PassStep {
    RunPhase phase;
    Outcome (*run)(RunContext&);
    const char* failure;
};
constexpr PassStep kPassSteps[] = {
    {RunPhase::Erase, Erase, "erase not acknowledged"},
    {RunPhase::BlankCheck, BlankCheck, "no reply during the blank check"},
    {RunPhase::Programming, WriteBlocks, "block write not acknowledged"},
    {RunPhase::Verify, Verify, "no reply while verifying"},
};

// One pass of the phase; `again` names the step that asked for another pass.
Outcome Pass(RunContext& rc, RunPhase& again) {
    rc.ProgrammingBegun = true;
    rc.window.AllDisable(true);
    rc.Flags().AbortFlag = false;
    rc.Flags().StopRequest = false;
    rc.window.DisableWindow();

    Outcome outcome = Outcome::Done;
    rc.Phase(RunPhase::Erase);  // the option bytes prepare the erase
    if (rc.Kind() == ImageKind::Kind137351 && (outcome = OptionBytes(rc)) != Outcome::Done) {
        if (outcome == Outcome::EndRun) rc.Fail("option bytes not acknowledged");
        return outcome;
    }
    for (const PassStep& step : kPassSteps) {
        rc.Phase(step.phase);
        outcome = step.run(rc);
        if (outcome == Outcome::EndRun) rc.Fail(step.failure);
        if (outcome == Outcome::Again) again = step.phase;
        if (outcome != Outcome::Done) return outcome;
    }
    return Outcome::Done;
}

}  // namespace

uint32_t BlankCheckStep(ImageKind kind) {
    switch (kind) {
        case ImageKind::Kind64K:
        case ImageKind::Kind56K:
        case ImageKind::Kind137351:
            return 32;
        case ImageKind::Kind120K:
            return 17;
        case ImageKind::Kind25408:
            return 3;
        case ImageKind::Kind512K:
            return 4;
        default:
            return 64;  // Kind32K, Kind28K
    }
}

StepEnd ProgramPhase(RunContext& rc) {
    int blankFailures = 0, verifyFailures = 0;
    for (int pass = 1; pass <= kPhasePasses; ++pass) {
        RunPhase again = RunPhase::Verify;
        switch (Pass(rc, again)) {
            case Outcome::Done:
                return StepEnd::Next;
            case Outcome::EndRun:
                return StepEnd::EndRun;
            case Outcome::StartOver:
                return StepEnd::StartOver;
            case Outcome::Again:
                ++(again == RunPhase::BlankCheck ? blankFailures : verifyFailures);
                break;
        }
    }
    const std::string times = " failed " + std::to_string(kPhasePasses) + " times";
    rc.Add("Blank check or verify" + times + "; giving up");
    const char* which = verifyFailures == 0  ? "blank check"
                        : blankFailures == 0 ? "verify"
                                             : "blank check or verify";
    return rc.Fail(which + times);
}

}  // namespace isp
