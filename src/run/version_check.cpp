// The version check: the device's program version against the file's, the
// conflict and downgrade rules, the speed raise, the module-update check, the
// memory compare that finds "the same" program, and the operator's go-ahead.
#include "run/version_check.h"

#include "protocol/command_table.h"
#include "protocol/memory_compare.h"
#include "run/run_steps.h"

namespace isp {

namespace {

constexpr uint8_t kLegacy = VersionRecord::kLegacy;
constexpr uint8_t kHeader = VersionRecord::kHeader;

// Requests of one version read before the run gives up.  A device that
// answers nothing usable five times in a row will not answer the sixth.
constexpr int kVersionReads = 5;

// A byte is 0 to 255, so -1 marks a byte that did not arrive and cannot equal a computed check
// byte.
constexpr int kNone = -1;

// Folds AwaitByte's success flag and value into one int, so a missing byte stays distinct from a
// received 0.
int Await(IspLink& link) {
    uint8_t b = 0;
    return link.AwaitByte(b) ? b : kNone;
}

// Before repeating a request sent without acknowledge: a lost request left
// the boot loader's key behind the tool's.
bool Resync(RunContext& rc, int attempt) {
    if (attempt > 1) rc.link.SyncLink();
    return !rc.Aborted();
}

// The log line and the report's reason share one tail, for example "program header after 5
// requests", so the two cannot disagree.
StepEnd GiveUp(RunContext& rc, const char* what) {
    const std::string tail =
        std::string(what) + " after " + std::to_string(kVersionReads) + " requests";
    rc.Add("No valid " + tail + "; giving up");
    return rc.Fail("no valid " + tail);
}

// "W" of the kinds with a program header: 64 bytes and their check.
StepEnd ReadHeaderVersion(RunContext& rc) {
    for (int attempt = 1; attempt <= kVersionReads; ++attempt) {
        if (!Resync(rc, attempt)) return StepEnd::EndRun;
        rc.link.SendCommand(Bytes(1, opcode::kReadHeader));
        // Set once per attempt, so the 64 text bytes and the check byte draw on one budget; the
        // reply counts only if at least 200 of it is left at the end.
        rc.Flags().WaitBudget = 1200;
        uint8_t text[kHeaderSize] = {};
        // The check is 13 plus all 64 bytes, modulo 256. A text of 64 spaces adds 64 * 32 = 2048,
        // which is 0 modulo 256, so its check byte is 13.
        uint8_t check = 13;
        uint8_t b = 0;
        for (std::size_t i = 0; i < kHeaderSize; ++i) {
            rc.link.AwaitByte(b);
            if (rc.Aborted()) return StepEnd::EndRun;
            text[i] = b;
            check = static_cast<uint8_t>(check + b);
        }
        const int c = Await(rc.link);
        if (rc.Aborted()) return StepEnd::EndRun;
        if (rc.Flags().WaitBudget >= 200 && c == check) {
            // Stored only after the check matched; a failed attempt leaves DeviceVersion as it
            // was.
            rc.run.DeviceVersion = ParseHeader(text);
            rc.report.deviceVersion = TrimmedText(rc.run.DeviceVersion.text);
            return StepEnd::Next;
        }
    }
    return GiveUp(rc, "program header");
}

// "W" of the legacy kinds (modules from 1.06 on): 64 bytes and their check.
StepEnd ReadLegacyText(RunContext& rc, Bytes& text) {
    for (int attempt = 1; attempt <= kVersionReads; ++attempt) {
        if (!Resync(rc, attempt)) return StepEnd::EndRun;
        rc.link.SetTiming(kTimingRead);
        if (rc.Aborted()) return StepEnd::EndRun;
        rc.link.SendCommand(Bytes(1, opcode::kReadHeader));
        rc.Flags().WaitBudget = 1200;
        // Bytes left from a failed attempt would otherwise count towards the 65 of this one.
        text.clear();
        while (text.size() < kHeaderSize + 1 && !rc.Aborted() && rc.Flags().WaitBudget >= 200) {
            rc.link.PumpWait(200);
            uint8_t b = 0;
            if (rc.link.RecvByte(b)) text += static_cast<char>(b);
        }
        if (rc.Aborted()) return StepEnd::EndRun;
        // A reply that is complete but left less than 200 of the budget is refused as well, and
        // the request is repeated.
        if (text.size() == kHeaderSize + 1 && rc.Flags().WaitBudget >= 200) {
            uint8_t sum = 13;
            for (std::size_t i = 0; i < kHeaderSize; ++i)
                sum = static_cast<uint8_t>(sum + ByteAt(text, i));
            if (sum == ByteAt(text, kHeaderSize)) {
                // Drops the check byte, so the caller gets exactly the 64 bytes of text.
                text.resize(kHeaderSize);
                return StepEnd::Next;
            }
        }
    }
    return GiveUp(rc, "program text");
}

// "L" 80 FF: the check of the legacy area that identifies the program.
StepEnd ReadLegacyChecksum(RunContext& rc, uint16_t& checksum) {
    for (int attempt = 1; attempt <= kVersionReads; ++attempt) {
        if (!Resync(rc, attempt)) return StepEnd::EndRun;
        rc.link.SetTiming(kTimingRead);
        if (rc.Aborted()) return StepEnd::EndRun;
        rc.link.SendCommand(Bytes("\x4C\x80\xFF", 3));
        rc.Flags().WaitBudget = 1200;
        // The initialisers of one declaration run from left to right, so r1 to r4 hold the bytes
        // in order of arrival. As arguments of a single call their order would not be fixed.
        const int r1 = Await(rc.link), r2 = Await(rc.link), r3 = Await(rc.link),
                  r4 = Await(rc.link);
        if (rc.Aborted()) return StepEnd::EndRun;
        // One of the two complements is enough.
        if (rc.Flags().WaitBudget >= 200 && (r3 == (r1 ^ 0xFF) || r4 == (r2 ^ 0xFF))) {
            // High byte first: 12 34 gives 0x1234, confirmed by ED as the third byte or CB as the
            // fourth.
            checksum = static_cast<uint16_t>(r1 * 256 + r2);
            return StepEnd::Next;
        }
    }
    return GiveUp(rc, "block check");
}

// The kind of the loaded image, not the device, selects the request. The 32K and 64K kinds are
// identified from text and checksum together; the others answer with a header that is parsed
// directly.
StepEnd ReadDeviceVersion(RunContext& rc) {
    const ImageKind kind = EffectiveKind(rc.Kind());
    if (kind != ImageKind::Kind32K && kind != ImageKind::Kind64K) return ReadHeaderVersion(rc);
    Bytes text;
    // Versions are three digits, so comparing them as strings orders them correctly. The unknown
    // version "000" sorts below "106"; the text is then not requested and stays empty, and
    // IdentifyLegacy has only the checksum to go by.
    if (rc.run.ModuleVersion >= "106" && ReadLegacyText(rc, text) == StepEnd::EndRun)
        return StepEnd::EndRun;
    uint16_t checksum = 0;
    if (ReadLegacyChecksum(rc, checksum) == StepEnd::EndRun) return StepEnd::EndRun;
    LegacyIdentity identity = IdentifyLegacy(text, checksum);
    rc.run.DeviceVersion = identity.record;
    rc.run.Device24MHz = identity.clock24MHz;
    rc.report.deviceVersion = TrimmedText(identity.record.text);
    return StepEnd::Next;
}

// A copy of the moment. VersionCheck takes it again after CheckModuleUpdate, because that step may
// have switched to another payload.
VersionFacts FactsOf(RunContext& rc) {
    VersionFacts facts;
    facts.device = rc.run.DeviceVersion;
    facts.file = rc.package.ProgramVersion;
    facts.device24MHz = rc.run.Device24MHz;
    facts.file24MHz = rc.package.File24MHz;
    facts.manualDevice = rc.package.ManualDevice;
    facts.skipDowngrade = rc.session.RestoreDefaults && rc.session.FullAuto;
    facts.moduleVersion = rc.run.ModuleVersion;
    return facts;
}

}  // namespace

void ShowVersions(RunContext& rc) {
    Bytes h = rc.run.DeviceVersion.Text(255);
    Bytes f = rc.package.ProgramVersion.Text(255);
    if (h.size() < f.size()) h.resize(f.size(), ' ');
    if (f.size() < h.size()) f.resize(h.size(), ' ');
    rc.Add("Program version in hardware");
    rc.Status(h);
    rc.Add("Program version in file");
    rc.Status(f);
}

// The rules run in a fixed order: exemptions, then conflicts, then downgrades. A pair that is both
// a conflict and a downgrade is therefore reported as a conflict.
VersionVerdict DecideVersions(const VersionFacts& v, bool& overrideNote) {
    overrideNote = false;
    const uint8_t dk = v.device.kind, fk = v.file.kind;
    // With a device named by the operator, or a device record that is neither legacy nor header,
    // no rule below applies.
    if (v.manualDevice || (dk != kLegacy && dk != kHeader)) return VersionVerdict::Go;

    bool conflict = false;
    const uint8_t dc = v.device.device, fc = v.file.device;
    // A device code of 0 on either side leaves nothing to compare, so these codes alone raise no
    // conflict.
    if (dc != 0 && fc != 0) {
        // The pair 14 and 15 is one-sided: device 15 with file 14 is a conflict, device 14 with
        // file 15 passes with a note. Other unequal codes, such as 15 and 20, conflict in both
        // directions.
        if (dc == 15 && fc == 14) {
            conflict = true;
        } else if (dc == 14 && fc == 15) {
            overrideNote = true;  // a Velmor card may take the Tarsk card's program
        } else if (dc != fc) {
            conflict = true;
        }
    }
    // The clock flags count only between two legacy programs; with a header program on either side
    // they are ignored.
    if (dk == kLegacy && fk == kLegacy && v.file24MHz != v.device24MHz) conflict = true;
    // Code 44 may meet a legacy program if their Text(1) values agree; code 45 below conflicts
    // with a legacy program in every case.
    if ((dk == kLegacy && fc == 44) || (dc == 44 && fk == kLegacy))
        if (v.device.Text(1) != v.file.Text(1)) conflict = true;
    if ((dk == kLegacy && fc == 45) || (dc == 45 && fk == kLegacy)) conflict = true;
    if (conflict) return VersionVerdict::Conflict;

    if (!v.skipDowngrade) {
        // Equal versions are no downgrade and go on to the same-or-new check. With two legacy
        // programs, "2.10" in the device against "2.05" in the file is one. A legacy file over a
        // header program is one whatever the texts say; a header file over a legacy program can be
        // one only while the module is below "106".
        const bool downgrade =
            (dk == kLegacy && fk == kLegacy && v.device.Text(4) > v.file.Text(4)) ||
            (dk == kHeader && fk == kHeader && v.device.Text(15) > v.file.Text(15)) ||
            (dk == kHeader && fk == kLegacy) ||
            (dk == kLegacy && fk == kHeader && v.moduleVersion < "106" &&
             v.device.Text(4) > v.file.Text(4));
        if (downgrade) return VersionVerdict::Downgrade;
    }
    return VersionVerdict::Go;
}

// False does not mean that the programs are equal, only that the versions cannot tell them apart.
// A legacy device with a header file and a module below "106" gives false, for instance, and the
// memory compare then decides.
bool VersionsDiffer(const VersionFacts& v) {
    const uint8_t dk = v.device.kind, fk = v.file.kind;
    return (dk == kLegacy && fk == kLegacy && v.device.Text(4) != v.file.Text(4)) ||
           (dk == kHeader && fk == kHeader && v.device.text != v.file.text) ||
           (dk == kHeader && fk == kLegacy) ||
           (dk == kLegacy && fk == kHeader && v.moduleVersion >= "106");
}

StepEnd VersionCheck(RunContext& rc) {
    if (ReadDeviceVersion(rc) == StepEnd::EndRun) return rc.Fail("no reply to the version read");
    ShowVersions(rc);
    // Equal flags switch double timing on for two 24 MHz builds and off for two others; unequal
    // flags leave the setting as it was.
    if (rc.package.File24MHz == rc.run.Device24MHz)
        rc.Flags().DoubleTiming = rc.package.File24MHz != 0;

    bool overrideNote = false;
    // The note is logged under each verdict because DecideVersions can set it and still find a
    // conflict or a downgrade.
    switch (DecideVersions(FactsOf(rc), overrideNote)) {
        case VersionVerdict::Conflict:
            if (overrideNote) rc.Add("Overriding MERO Velmor by MERO tarsk !!!");
            rc.Add("");
            rc.Status("Versions conflict !!!");
            rc.report.EndedBecause("versions conflict");
            return StepEnd::Closing;
        case VersionVerdict::Downgrade:
            if (overrideNote) rc.Add("Overriding MERO Velmor by MERO tarsk !!!");
            rc.report.EndedBecause("device holds a newer program");
            return StepEnd::Closing;
        case VersionVerdict::Go:
            if (overrideNote) rc.Add("Overriding MERO Velmor by MERO tarsk !!!");
            break;
    }

    if (RaiseSpeed(rc) == StepEnd::EndRun) return rc.Fail("speed raise not acknowledged");
    // Must come before the compare: it may replace the program image, and the compare has to use
    // the image that would be programmed.
    if (CheckModuleUpdate(rc) == StepEnd::EndRun) return rc.Fail("module update program missing");

    if (!VersionsDiffer(FactsOf(rc))) {
        const bool same = CompareWithDevice(rc.link, rc.package.ProgramImage.data(),
                                            rc.package.ProgramImage.size(), "Comparing", false);
        // Tested before the result is used; otherwise a compare that was cut short would pass for
        // "new" and the run would go on.
        if (rc.Aborted()) return rc.Fail("no reply while comparing");
        if (same) {
            rc.Status("the same");
            rc.SetResult(5);
            return StepEnd::Closing;
        }
        rc.Status("new");
    }

    // Asked once per interactive run: the pass after a module update follows from the operator's
    // earlier yes.
    if (!rc.session.AutoMode && !rc.run.AfterModuleUpdate) {
        const char* question =
            rc.run.ModuleUpdatePending ? "ISP module should be updated.  Continue ?" : "Continue ?";
        if (!rc.op.AskOperator(question, false)) {
            rc.report.EndedBecause("operator declined");
            // Closing instead of EndRun, so a refusal still restarts the device.
            return StepEnd::Closing;
        }
    }
    return StepEnd::Next;
}

}  // namespace isp
