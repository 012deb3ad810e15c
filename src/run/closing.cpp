// The end of every run that got through the version check: the device is
// restarted, a written and verified program is reported, the GSM modules may
// get their default settings back, and the final result is set.
#include "protocol/command_table.h"
#include "run/device_families.h"
#include "run/run_steps.h"

namespace isp {

namespace {

// Collects a reply read from its last "$" until done says it is complete,
// AbortFlag is set or the budget runs low.
template <typename Done>
Bytes CollectDollarReply(RunContext& rc, uint32_t budget, Done done) {
    rc.Flags().WaitBudget = budget;
    Bytes text;
    while (!done(text) && !rc.Aborted() && rc.Flags().WaitBudget >= 200) {
        rc.link.PumpWait(200);
        uint8_t b = 0;
        if (rc.link.RecvByte(b)) {
            if (b == '$') text.clear();
            if (text.size() < kMaxShortString) text += static_cast<char>(b);
        }
    }
    return text;
}

bool EndsWithCrLf(const Bytes& text) {
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

}  // namespace

bool RestoreDefaultSettings(RunContext& rc) {
    static const uint16_t kDivisors[3] = {6, 12, 24};  // 19,200, 9,600, 4,800 bit/s
    bool found = false;
    for (int n = 0; n <= 8 && !found && !rc.Aborted(); ++n) {
        rc.line.Open(kDivisors[n % 3], 'N');
        rc.Settle(100);
        rc.link.SendPacket(Bytes("$029D\r\n"));
        rc.Settle(0);
        found = CollectDollarReply(rc, 1200, [](const Bytes& t) { return t == "$8295\r\n"; }) ==
                "$8295\r\n";
    }
    bool restored = false;
    if (found) {
        for (int n = 0; n <= 2 && !restored && !rc.Aborted(); ++n) {
            rc.link.PumpTick();
            rc.link.SendPacket(Bytes("$0FFF009D\r\n"));
            rc.Settle(0);
            auto confirmed = [](const Bytes& t) {
                return t.compare(0, 3, "$8F") == 0 && EndsWithCrLf(t);
            };
            restored = confirmed(CollectDollarReply(rc, 12000, confirmed));
        }
    }
    rc.line.Close();
    return restored;
}

StepEnd ClosingSteps(RunContext& rc) {
    rc.Add("Restarting");
    rc.link.ExecCommand(Bytes(1, static_cast<char>(opcode::kRestart)));
    if (rc.Aborted()) return rc.Fail("restart not acknowledged");
    rc.Status("ok");

    const uint8_t code = rc.DeviceCode();
    if (code == 21 || code == 22 || code == 23) {
        // The keypads chatter while they restart; let it pass.
        rc.Flags().WaitBudget = 400;
        while (rc.Flags().WaitBudget >= 200 && !rc.Aborted()) {
            rc.link.PumpWait(200);
            uint8_t b = 0;
            rc.link.RecvByte(b);
        }
        if (rc.Aborted()) return rc.Fail("restart not completed");
    }

    if (rc.ProgrammingBegun) {
        if (rc.run.ModuleUpdatePending) {
            rc.run.AfterModuleUpdate = true;
            return StepEnd::StartOver;
        }
        rc.Add("");
        rc.op.SetStatus("program successfully updated", 0);

        // Versions x.09 and later of the GSM programs know the default restore.
        const Bytes& text = rc.package.ProgramVersion.text;
        const Bytes minor = text.size() > 2 ? text.substr(2, 2) : Bytes();
        if (IsGsmFamily(code) && minor >= "09") {
            if (!rc.session.RestoreDefaults && !rc.session.AutoMode) {
                rc.window.ShowTaskbarWindow();
                if (rc.op.AskOperator("Restore default settings ?", false))
                    rc.session.RestoreDefaults = true;
            }
            if (rc.session.RestoreDefaults) {
                rc.Add("Restoring default settings");
                rc.op.SetStatus(RestoreDefaultSettings(rc) ? "ok" : "error", 0);
                rc.Flags().WaitBudget = 1000;
                while (rc.Flags().WaitBudget >= 750 && !rc.Aborted()) rc.link.PumpWait(750);
            }
        }
    }

    if (rc.session.SessionResult != 5) rc.SetResult(6);
    rc.Flags().WaitBudget = 0;
    if (rc.session.AutoMode) rc.session.QuitWhenDone = true;
    return StepEnd::EndRun;
}

}  // namespace isp
