// The set-up of a run: everything from the program load to the moment the
// device is brought into ISP mode.
#include "package/device_table.h"
#include "package/program_listing.h"
#include "run/device_families.h"
#include "run/run_steps.h"

namespace isp {

namespace {

// Shows a choice until it is cancelled or confirmed with a selection; false
// when cancelled.
bool ChooseUntilSelected(Operator& op, const ChoiceRequest& request, int& number) {
    for (;;) {
        ChoiceAnswer answer = op.Choose(request);
        if (!answer.ok) return false;
        if (answer.hasSelection) {
            number = answer.number;
            return true;
        }
    }
}

// The program choice; false when the operator cancelled it.
bool ChooseProgram(RunContext& rc) {
    ChoiceRequest request;
    request.dialog = ChoiceDialogKind::Choice;
    request.caption = "Choose program";
    request.info = "File contains several programs. Please choose program to use.";
    int number = 1;
    for (const std::string& entry : rc.package.ProgramList)
        request.entries.push_back({entry, number++});
    if (!ChooseUntilSelected(rc.op, request, number)) return false;
    rc.run.ChosenProgram = static_cast<uint16_t>(number);
    rc.package.MultiProgram = false;
    return true;
}

// The card address dialog; false when cancelled.  Unattended, nobody can
// answer it: the address stays "auto" and the log says so.
bool ChooseCardAddress(RunContext& rc) {
    if (rc.session.AutoMode) {
        rc.Add("Choose card address");
        rc.Status("auto");
        return true;
    }
    ChoiceRequest request;
    request.dialog = ChoiceDialogKind::CardAddress;
    request.caption = "Choose card address";
    request.entries.push_back({"auto", 255});
    for (int a = 0; a < 16; ++a) request.entries.push_back({std::to_string(a), a});
    request.selectedIndex = rc.package.CardAddress < 16 ? rc.package.CardAddress + 1 : 0;
    int number = 255;
    if (!ChooseUntilSelected(rc.op, request, number)) return false;
    rc.package.CardAddress = static_cast<uint8_t>(number);
    return true;
}

// The loaded program in the report: its device and version.
void RecordProgram(RunContext& rc) {
    RunReport& report = rc.report;
    report.deviceCode = rc.package.DeviceCode;
    const DeviceRow* row = FindDevice(report.deviceCode);
    report.deviceName = row ? row->name : "";
    report.fileVersion = TrimmedText(rc.package.ProgramVersion.text);
}

bool CommandLineSaysRestart(const PackageEnvironment& env) {
    return env.arguments.size() == 1 && UpperCopy(env.arguments[0]) == "RST";
}

}  // namespace

StepEnd SetUp(RunContext& rc) {
    RunState& run = rc.run;
    PackageState& package = rc.package;
    run.ModuleUpdatePending = false;

    // The program choice, when there is a choice and a reason to ask.  A
    // list still being made is waited for only when there is a reason.
    if (run.ChosenProgram == 0 &&
        (rc.window.ManualProgramSelect() || run.RestartMode || package.ManualDevice)) {
        SettleProgramList(package, rc.env);
        if (package.ProgramList.size() > 1 && !ChooseProgram(rc))
            return rc.Fail("program choice cancelled");
    }
    if (run.ChosenProgram != 0) package.ProgramIndex = run.ChosenProgram;

    const LoadResult loaded = OpenFile(package, rc.env, rc.op, "", 0);
    rc.LoadedProgramChanged();
    rc.window.ShowLoadedProgram();
    if (loaded == LoadResult::NoProgram) {
        rc.report.noRun = true;  // past the package's last program
        return StepEnd::EndRun;
    }
    if (package.ProgramIndex == 0) return rc.Fail("program did not load");
    if (package.LoadedPath.empty() || package.DeviceCode == 0) {
        rc.SetResult(1);
        if (rc.session.FullAuto) rc.window.QuitApplication();
        return rc.Fail(loaded == LoadResult::Cancelled ? "device choice cancelled"
                                                       : "program did not load");
    }
    RecordProgram(rc);
    if (!run.AfterModuleUpdate) {
        rc.window.AllDisable(rc.session.AutoMode);
        rc.Flags().AbortFlag = false;
        rc.Flags().StopRequest = false;
    }
    rc.session.QuitWhenDone = false;
    rc.ProgrammingBegun = false;

    // A fresh link key for this run; the link synchronisation hands it over.
    rc.link.State().scrambler.key = ((rc.op.TickCount() & 0xFFFFu) << 16) | rc.op.Random(65535);

    // The synopsis boards get a fresh random pair with every update.
    if (package.DeviceCode == 6 || package.DeviceCode == 57) {
        const uint8_t x = static_cast<uint8_t>(rc.op.Random(256));
        const uint8_t y = static_cast<uint8_t>(rc.op.Random(228) + 28);
        package.ProgramImage[0x3FFC] = x;
        package.ProgramImage[0x3FFD] = y;
        package.ProgramImage[0x3FFE] = static_cast<uint8_t>(x ^ 0xFF);
        package.ProgramImage[0x3FFF] = static_cast<uint8_t>(y ^ 0xFF);
    }

    if (rc.line.ChosenPort().empty()) {
        if (!rc.window.ChoosePort(rc.window.DoNotScan())) rc.window.PortDialogCancelled();
        if (rc.line.ChosenPort().empty()) {
            rc.Flags().StopRequest = true;
            rc.report.EndedBecause("no port chosen");
            return StepEnd::EndRun;
        }
    }
    rc.window.SetPortPanel(" " + rc.line.ChosenPort());

    run.RestartMode =
        CommandLineSaysRestart(rc.env) || rc.window.RestartBox() || run.AfterModuleUpdate;

    if (IsBusCard(package.DeviceCode) && !run.RestartMode) {
        if (!ChooseCardAddress(rc)) return rc.Fail("card address choice cancelled");
    }
    run.ActiveCardAddress = package.CardAddress;

    if (rc.session.FullAuto && !rc.line.Open(1, 'N')) {
        rc.SetResult(2);
        std::string reason = rc.line.OpenFailureReason();
        if (reason.empty()) reason = "port " + rc.line.ChosenPort() + " did not open";
        rc.op.WriteError(rc.programName + ": " + reason + "\n");
        rc.window.QuitApplication();
        return rc.Fail("port did not open");
    }

    if (run.RestartMode) {
        const uint8_t code = package.DeviceCode;
        rc.Add(code == 53 || code == 54 || code == 55 || code == 63
                   ? "Power off and next power on the device"
                   : "Waiting for ISP mode");
    }
    rc.SetResult(3);
    return StepEnd::Next;
}

}  // namespace isp
