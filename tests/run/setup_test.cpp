// The set-up of a run with a real package on disk: the program choice, the
// load, the link key and the random pair, the port choice, restart mode, the
// card address and the port check of unattended runs.
#include <algorithm>

#include "package/package_reader.h"
#include "package/program_listing.h"
#include "package_file.h"
#include "run/run_steps.h"
#include "run_fixture.h"

namespace isp::test {
namespace {

// Runs isp::SetUp on packages built from generated programs and checks what it leaves in the
// package, session, run, link and window state. Each test is a table: a case makes a fresh
// SetUpRun, changes the few inputs it is about, calls SetUp and compares the returned StepEnd with
// that state. The operator's and the window's answers are put in place before the call, because
// SetUp asks for them while it runs. SessionResult starts at 0, so a 3 afterwards shows that the
// set-up got through, while the early ends leave 0, 1 or 2.
Bytes Program(uint8_t code, const char* version = "1.05 2008-11-20", uint32_t seed = 1) {
    return ProgramFor(ImageKind::Kind28K, code, version, seed);
}

// A process that has read its package at start-up, about to make a run with
// program 1; behind: the list is still being made behind the run.
struct SetUpRun : RunFixture {
    // Held as a member so that the file lives as long as the run whose env leads to it.
    PackageFile file;

    // The path goes into env before the read, because the reading functions find the package
    // through env.
    explicit SetUpRun(const std::vector<Bytes>& programs, bool behind = false) : file(programs) {
        env.executablePath = file.Path();
        if (behind)
            ReadFilesBehind(package, env, op);
        else
            ReadFiles(package, env, op);
        package.ProgramIndex = 1;
        // Whatever the read left in the result, the log or the choices is dropped, so the later
        // counts cover SetUp alone.
        session.SessionResult = 0;
        op.log.clear();
        op.choices.clear();
    }
};

// The versions 1.01, 1.02 and 1.03 follow the positions 1, 2 and 3, so a test can tell from the
// loaded version which program was taken. The device code is 2 throughout, which brings no card
// address question into the program choice.
std::vector<Bytes> ThreePrograms() {
    return {Program(2, "1.01 2008-01-01", 1), Program(2, "1.02 2008-01-01", 2),
            Program(2, "1.03 2008-01-01", 3)};
}

// The dialog needs two things: more than one program, and either the ticked box or a restart mode
// left by the run before. Without it the run goes on with program 1.
TEST(SetUp, ProgramChoice) {
    struct Case {
        const char* name;
        int programs;
        // restartLeft goes into run.RestartMode, not into the window's restart box. SetUp
        // therefore has to look at the old flag before it works out the new one.
        bool manualBox, restartLeft;
        std::vector<ChoiceAnswer> answers;
        // Counts each showing of the dialog, so an OK with nothing selected followed by a real
        // choice gives 2.
        std::size_t shown;
        StepEnd end;
        // 0 means that no choice was made, and then ProgramIndex stays at the 1 that SetUpRun put
        // there.
        uint16_t chosen;
    };
    const Case cases[] = {
        {"one program, box ticked", 1, true, false, {}, 0, StepEnd::Next, 0},
        {"three programs, box unticked", 3, false, false, {}, 0, StepEnd::Next, 0},
        {"three programs, box ticked",
         3,
         true,
         false,
         {ScriptedOperator::Ok(2)},
         1,
         StepEnd::Next,
         2},
        {"OK with nothing selected is shown again",
         3,
         true,
         false,
         {ScriptedOperator::OkNothingSelected(), ScriptedOperator::Ok(3)},
         2,
         StepEnd::Next,
         3},
        {"restart mode of the last run",
         3,
         false,
         true,
         {ScriptedOperator::Ok(2)},
         1,
         StepEnd::Next,
         2},
        {"cancelled", 3, true, false, {ScriptedOperator::Cancel()}, 1, StepEnd::EndRun, 0},
    };
    // The same whether the list was made at start-up or is still being made
    // behind the run.
    for (const bool behind : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (behind ? ", list made behind" : ""));
            const std::vector<Bytes> all = ThreePrograms();
            // Takes the first programs of the three, so the single program is 1.01 and the version
            // check below holds for it too.
            SetUpRun r(std::vector<Bytes>(all.begin(), all.begin() + c.programs), behind);
            r.window.manual = c.manualBox;
            r.run.RestartMode = c.restartLeft;
            r.op.choiceAnswers.assign(c.answers.begin(), c.answers.end());
            EXPECT_EQ(isp::SetUp(r.rc), c.end);
            // An ASSERT, because choices[0] is read next and must exist.
            ASSERT_EQ(r.op.choices.size(), c.shown);
            EXPECT_EQ(r.run.ChosenProgram, c.chosen);
            // The cases that show a dialog have three programs, hence the fixed 3 below. The list
            // counts from 0 and the numbers handed back count from 1: ProgramList[1] is offered as
            // number 2. Nothing is preselected (-1), which is what makes an OK without a selection
            // possible.
            if (c.shown) {
                const ChoiceRequest& request = r.op.choices[0];
                EXPECT_EQ(request.caption, "Choose program");
                EXPECT_EQ(request.info,
                          "File contains several programs. Please choose program to use.");
                EXPECT_EQ(request.selectedIndex, -1);
                ASSERT_EQ(request.entries.size(), 3u);
                for (int i = 0; i < 3; ++i) {
                    EXPECT_EQ(request.entries[i].text, r.package.ProgramList[i]);
                    EXPECT_EQ(request.entries[i].number, i + 1);
                }
            }
            // A cancelled choice leaves the result at 0 and the package still marked as holding
            // several programs.
            if (c.end == StepEnd::EndRun) {
                EXPECT_EQ(r.session.SessionResult, 0);
                EXPECT_TRUE(r.package.MultiProgram);
                continue;
            }
            const uint16_t index = c.chosen ? c.chosen : 1;
            EXPECT_EQ(r.package.ProgramIndex, index);
            EXPECT_EQ(r.package.ProgramVersion.Text(4), "1.0" + std::to_string(index));
            // The list may still be in the making in the second round, so it is settled before
            // MultiProgram is looked at. A choice clears that flag: three programs with 2 chosen
            // give false, three without a choice give true.
            SettleProgramList(r.package, r.env);
            EXPECT_EQ(r.package.MultiProgram, c.programs > 1 && !c.chosen);
            EXPECT_EQ(r.session.SessionResult, 3);

            // A choice once made holds for every later run of the process.
            r.package.ProgramIndex = 1;
            // The index is back at 1 and an answer for program 1 lies ready, so a second dialog
            // would show in the count and in the index. After a choice of 2 the count must stay at
            // 1 and the index must return to 2. Where nothing was chosen, shown is 0 and the sum
            // stays 0.
            r.op.choiceAnswers = {ScriptedOperator::Ok(1)};
            EXPECT_EQ(isp::SetUp(r.rc), StepEnd::Next);
            EXPECT_EQ(r.op.choices.size(), c.shown + (c.chosen ? 0 : c.shown));
            EXPECT_EQ(r.package.ProgramIndex, c.chosen ? c.chosen : 1);
        }
}

// The codes 14, 20, 59 and 60 bring up the address dialog and code 2 does not. The restart box and
// unattended mode skip it and settle on 255, the number of the "auto" entry.
TEST(SetUp, CardAddressOfBusCards) {
    struct Case {
        const char* name;
        uint8_t code;
        bool restartBox, autoMode;
        std::vector<ChoiceAnswer> answers;
        std::size_t shown;
        StepEnd end;
        uint8_t active;
    };
    const Case cases[] = {
        {"card 14, address 3", 14, false, false, {ScriptedOperator::Ok(3)}, 1, StepEnd::Next, 3},
        {"card 20, auto after an empty OK",
         20,
         false,
         false,
         {ScriptedOperator::OkNothingSelected(), ScriptedOperator::Ok(255)},
         2,
         StepEnd::Next,
         255},
        {"card 59", 59, false, false, {ScriptedOperator::Ok(0)}, 1, StepEnd::Next, 0},
        {"card 60", 60, false, false, {ScriptedOperator::Ok(15)}, 1, StepEnd::Next, 15},
        {"cancelled", 14, false, false, {ScriptedOperator::Cancel()}, 1, StepEnd::EndRun, 255},
        {"restart box", 14, true, false, {}, 0, StepEnd::Next, 255},
        {"unattended", 15, false, true, {}, 0, StepEnd::Next, 255},
        {"not a bus card", 2, false, false, {}, 0, StepEnd::Next, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A package with one program raises no program dialog, so choices[0] is the address
        // request.
        SetUpRun r({Program(c.code)});
        r.window.restart = c.restartBox;
        r.session.AutoMode = c.autoMode;
        // 77 is neither an address from 0 to 15 nor 255, so an address that SetUp failed to set
        // would be noticed.
        r.run.ActiveCardAddress = 77;
        r.op.choiceAnswers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(isp::SetUp(r.rc), c.end);
        ASSERT_EQ(r.op.choices.size(), c.shown);
        if (c.shown) {
            const ChoiceRequest& request = r.op.choices[0];
            EXPECT_EQ(request.dialog, ChoiceDialogKind::CardAddress);
            EXPECT_EQ(request.caption, "Choose card address");
            // "auto" comes first and moves the addresses up by one: entry 4 carries address 3.
            ASSERT_EQ(request.entries.size(), 17u);
            EXPECT_EQ(request.entries[0].text, "auto");
            EXPECT_EQ(request.entries[0].number, 255);
            for (int a = 0; a < 16; ++a) {
                EXPECT_EQ(request.entries[a + 1].text, std::to_string(a));
                EXPECT_EQ(request.entries[a + 1].number, a);
            }
            EXPECT_EQ(request.selectedIndex, 0);  // a fresh load is at "auto"
        }
        if (c.end == StepEnd::EndRun) {
            EXPECT_EQ(r.session.SessionResult, 0);
            continue;
        }
        EXPECT_EQ(r.run.ActiveCardAddress, c.active);
        // The log line stands in for the dialog in unattended mode only; the restart box skips the
        // dialog without a word.
        EXPECT_EQ(r.LogHas("Choose card address"), c.autoMode);
        if (c.autoMode) {
            EXPECT_EQ(r.Log().front(), "Choose card address|auto");
        }
        EXPECT_EQ(r.session.SessionResult, 3);
    }
}

// Restart mode comes from the box, from a module update just made, or from "rst" as the sole
// argument. With a second argument beside it, before or after, "rst" does not count.
TEST(SetUp, RestartModeAndItsFirstLine) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool restartBox, afterModuleUpdate;
        // Selects the wording of the first line: 53 and 63 get the power text, 2 and 40 the
        // waiting text. The code is that of the loaded program, so the line can only follow the
        // load.
        uint8_t code;
        bool restart;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"rst", {"rst"}, false, false, 2, true, {"Waiting for ISP mode"}},
        {"RST", {"RST"}, false, false, 2, true, {"Waiting for ISP mode"}},
        {"Rst", {"Rst"}, false, false, 2, true, {"Waiting for ISP mode"}},
        {"rst and a port", {"3", "rst"}, false, false, 2, false, {}},
        {"rst with another argument", {"rst", "AUTO"}, false, false, 2, false, {}},
        {"a port only", {"3"}, false, false, 2, false, {}},
        {"restart box", {}, true, false, 2, true, {"Waiting for ISP mode"}},
        {"after a module update", {}, false, true, 40, true, {"Waiting for ISP mode"}},
        {"Lumo panel 53",
         {"rst"},
         false,
         false,
         53,
         true,
         {"Power off and next power on the device"}},
        {"EKV-FX module 63", {}, true, false, 63, true, {"Power off and next power on the device"}},
        {"nothing asks for it", {}, false, false, 2, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpRun r({Program(c.code)});
        r.env.arguments = c.arguments;
        r.window.restart = c.restartBox;
        r.run.AfterModuleUpdate = c.afterModuleUpdate;
        // Starts as the opposite of the expected value: the "rst" case goes from false to true and
        // the port-only case from true to false, so a flag left alone fails either way.
        r.run.RestartMode = !c.restart;  // recomputed by every run
        r.run.ChosenProgram = 1;         // no program choice in the way
        EXPECT_EQ(isp::SetUp(r.rc), StepEnd::Next);
        EXPECT_EQ(r.run.RestartMode, c.restart);
        // Compares the whole log, so the cases without restart mode also show that SetUp writes no
        // line of its own there.
        EXPECT_EQ(r.Log(), c.log);
        EXPECT_EQ(r.session.SessionResult, 3);
    }
}

// A run after a module update carries on from the one before: it does not disable the window again
// and keeps a stop or abort already asked for. The other runs start with both flags cleared.
TEST(SetUp, BusyStateAndFlagsAfterTheLoad) {
    struct Case {
        const char* name;
        bool autoMode, afterModuleUpdate;
        std::vector<std::string> events;
        bool flagsKept;
    };
    const Case cases[] = {
        {"interactive", false, false, {"AllDisable(0)"}, false},
        {"unattended", true, false, {"AllDisable(1)"}, false},
        {"after a module update", false, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpRun r({Program(2)});
        r.session.AutoMode = c.autoMode;
        // Every flag is raised beforehand, so a false afterwards is a reset by SetUp and not a
        // default.
        r.session.QuitWhenDone = true;
        r.run.AfterModuleUpdate = c.afterModuleUpdate;
        r.run.ModuleUpdatePending = true;
        r.rc.ProgrammingBegun = true;
        r.linkState.AbortFlag = r.linkState.StopRequest = true;
        EXPECT_EQ(isp::SetUp(r.rc), StepEnd::Next);
        // The number in the event is the stopToo argument, which is true for the unattended run
        // only.
        EXPECT_EQ(r.window.events, c.events);
        EXPECT_EQ(r.linkState.AbortFlag, c.flagsKept);
        EXPECT_EQ(r.linkState.StopRequest, c.flagsKept);
        EXPECT_FALSE(r.session.QuitWhenDone);
        EXPECT_FALSE(r.run.ModuleUpdatePending);
        EXPECT_FALSE(r.rc.ProgrammingBegun);
        EXPECT_EQ(r.rc.device.DeviceCode, 2);  // the link follows the load
        EXPECT_EQ(r.rc.device.ImageKind, ImageKind::Kind28K);
    }
}

// On codes 6 and 57 the load is followed by a patch of four bytes: x, 28 + y, and the complements
// of both. With x = 0xAB and y = 0 that is AB 1C 54 E3; with y = 227 the second byte reaches 255,
// the most a byte can hold. Code 2 keeps its own bytes.
TEST(SetUp, LinkKeyAndTheRandomPairOfTheSynopsisBoards) {
    struct Case {
        uint8_t code;
        uint32_t x, y;  // the random numbers drawn for the pair
        Bytes pair;     // the bytes at 0x3FFC; empty: the program's own
    };
    const Case cases[] = {
        {6, 0xAB, 0, Hex({0xAB, 28, 0x54, 0xE3})},
        {57, 0x05, 227, Hex({0x05, 0xFF, 0xFA, 0x00})},
        {6, 0x00, 100, Hex({0x00, 128, 0xFF, 0x7F})},
        {2, 0x05, 227, Bytes()},
    };
    for (const Case& c : cases) {
        // Gives each case its own number in the trace: 6000, 57227, 6100 and 2227.
        SCOPED_TRACE(int(c.code) * 1000 + c.y);
        const Bytes program = Program(c.code);
        SetUpRun r({program});
        r.op.now = 0x12345;
        // The order of the draws matters: the first number goes into the link key, the next two
        // are x and y.
        r.op.randoms = {0x1111, c.x, c.y};
        EXPECT_EQ(isp::SetUp(r.rc), StepEnd::Next);
        // The upper half is the low 16 bits of the clock (0x12345 gives 0x2345), the lower half
        // the first random number.
        EXPECT_EQ(r.linkState.scrambler.key, 0x23451111u);
        const Bytes got(r.package.ProgramImage.begin() + 0x3FFC,
                        r.package.ProgramImage.begin() + 0x4000);
        EXPECT_EQ(got, c.pair.empty() ? program.substr(0x3FFC, 4) : c.pair);
        // Only those four bytes differ from the program.
        const Bytes image(r.package.ProgramImage.begin(),
                          r.package.ProgramImage.begin() + program.size());
        EXPECT_EQ(image.substr(0, 0x3FFC), program.substr(0, 0x3FFC));
        EXPECT_EQ(image.substr(0x4000), program.substr(0x4000));
    }
}

// The dialog comes up only while no port is chosen. Confirming it with no port ends the run just
// as cancelling does, but without the PortDialogCancelled call.
TEST(SetUp, PortChoice) {
    struct Case {
        const char* name;
        std::string chosenBefore;
        bool confirmed;
        std::string choose;
        StepEnd end;
        int dialogs;
        bool cancelledEvent;
    };
    const Case cases[] = {
        {"port chosen earlier", "COM1", false, "", StepEnd::Next, 0, false},
        {"COM7 chosen", "", true, "COM7", StepEnd::Next, 1, false},
        {"cancelled", "", false, "COM7", StepEnd::EndRun, 1, true},
        {"none chosen", "", true, "", StepEnd::EndRun, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpRun r({Program(2)});
        r.device.SetChosenPort(c.chosenBefore);
        r.window.portConfirmed = c.confirmed;
        r.window.portToChoose = c.choose;
        // Reaches ChoosePort as skipScan, which the scripted window keeps in lastSkipScan.
        r.window.doNotScan = true;
        // All three boxes start ticked because the scripted window clears them in
        // PortDialogCancelled; ticks still standing mean that the call did not come.
        r.window.slow = r.window.restart = r.window.manual = true;
        EXPECT_EQ(isp::SetUp(r.rc), c.end);
        EXPECT_EQ(r.window.portDialogs, c.dialogs);
        if (c.dialogs) {
            EXPECT_TRUE(r.window.lastSkipScan);
        }
        const bool cancelled =
            std::count(r.window.events.begin(), r.window.events.end(), "PortDialogCancelled") == 1;
        EXPECT_EQ(cancelled, c.cancelledEvent);
        // Cancelling unticks Slow mode, Restart and Manual program select.
        EXPECT_EQ(r.window.slow && r.window.restart && r.window.manual, !c.cancelledEvent);
        if (c.end == StepEnd::EndRun) {
            EXPECT_TRUE(r.linkState.StopRequest);
            EXPECT_EQ(r.session.SessionResult, 0);
            EXPECT_EQ(r.window.portPanel, "");
        } else {
            EXPECT_FALSE(r.linkState.StopRequest);
            // The panel shows a blank and the port name, " COM7" for instance, whether the port
            // was chosen now or earlier.
            EXPECT_EQ(r.window.portPanel,
                      " " + (c.chosenBefore.empty() ? c.choose : c.chosenBefore));
            EXPECT_EQ(r.session.SessionResult, 3);
        }
    }
}

// A port that does not open.
class DeadPort : public ScriptedDevice {
  public:
    // The base is called first so that the attempt is still recorded with its divisor; then the
    // port is marked closed again and the failure reported.
    bool Open(uint16_t divisor, char parity) override {
        ScriptedDevice::Open(divisor, parity);
        open = false;
        return false;
    }
    std::string OpenFailureReason() const override { return "COM9: no such port"; }
};

// Only a FULLAUTO run opens the port during set-up. If that fails, the run ends with result 2 and
// the application quits, as nobody is there to choose another port.
TEST(SetUp, UnattendedPortCheck) {
    struct Case {
        const char* name;
        bool fullAuto, opens;
        StepEnd end;
        int result;
        std::vector<uint16_t> divisors;
    };
    const Case cases[] = {
        {"FULLAUTO, port opens", true, true, StepEnd::Next, 3, {1}},
        {"FULLAUTO, port does not open", true, false, StepEnd::EndRun, 2, {1}},
        {"interactive: opened later", false, false, StepEnd::Next, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpRun r({Program(2)});
        DeadPort dead;
        // The interactive case gets the dead port as well: it passes because SetUp makes no
        // attempt to open it, which the empty divisor list confirms.
        ScriptedDevice& line = c.opens ? r.device : dead;
        line.SetChosenPort("COM9");
        // A context of its own, because the line may be the dead port. The other parts are those
        // of the fixture, so the outcome is still read from r.
        RunContext context(r.op, line, r.linkState, r.package, r.env, r.session, r.run, r.window,
                           std::string());
        r.session.FullAuto = c.fullAuto;
        r.session.AutoMode = c.fullAuto;
        EXPECT_EQ(isp::SetUp(context), c.end);
        EXPECT_EQ(r.session.SessionResult, c.result);
        EXPECT_EQ(line.initDivisors, c.divisors);
        EXPECT_EQ(r.window.quitRequested, c.result == 2);
        // What did not open is said on standard error, for the script.
        EXPECT_EQ(r.op.errors, c.result == 2 ? std::vector<std::string>{"isp: COM9: no such port\n"}
                                             : std::vector<std::string>{});
        EXPECT_TRUE(line.writes.empty());  // the device is not touched
    }
}

// An index past the end leaves the result at 0 and does not quit, even with FULLAUTO. A program
// without a device code gives 1, and there FULLAUTO quits.
TEST(SetUp, ProgramThatCannotBeUsed) {
    struct Case {
        const char* name;
        uint16_t index;
        bool fullAuto;
        StepEnd end;
        int result;
        bool quit;
    };
    const Case cases[] = {
        {"past the last program", 2, false, StepEnd::EndRun, 0, false},
        {"past the last program, FULLAUTO", 2, true, StepEnd::EndRun, 0, false},
        {"no device, choice cancelled", 1, false, StepEnd::EndRun, 1, false},
        {"no device, FULLAUTO", 1, true, StepEnd::EndRun, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes noDevice = FillerImage(ImageKind::Kind28K, 9);
        // The type 2 header is given a version text and no device code, so SetUp cannot tell the
        // device from the program.
        PlaceHeader(noDevice, ImageKind::Kind28K, HeaderType2("1.05 2008-11-20"));
        SetUpRun r({noDevice});
        r.package.ProgramIndex = c.index;
        r.session.FullAuto = c.fullAuto;
        EXPECT_EQ(isp::SetUp(r.rc), c.end);
        EXPECT_EQ(r.session.SessionResult, c.result);
        EXPECT_EQ(r.window.quitRequested, c.quit);
        // An index that fits no program is set back to 0; a valid one stays, even though the run
        // ends.
        EXPECT_EQ(r.package.ProgramIndex, c.index == 1 ? 1 : 0);
        // The window was not made busy.
        EXPECT_EQ(r.window.events,
                  c.quit ? std::vector<std::string>{"Quit"} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace isp::test
