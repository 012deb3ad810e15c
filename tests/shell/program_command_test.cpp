#include "shell/program_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace isp {
namespace {

// Records what the command did to the window, in order.
class RecordingHost : public ProgramCommandHost {
  public:
    std::vector<std::string> calls;
    void HideTaskbarEntry() override { calls.push_back("hide"); }
    void ClosePort() override { calls.push_back("close port"); }
    void SetStatus(const std::string& text, int width) override {
        calls.push_back("status " + text + " " + std::to_string(width));
    }
    void EnableWindow() override { calls.push_back("enable window"); }
    void AllEnable() override { calls.push_back("all enable"); }
    void QuitApplication() override { calls.push_back("quit"); }
    void ShowTaskbarEntryAndRaise() override { calls.push_back("show"); }
};

// A package of three programs and a scripted device: each run loads the
// program at ProgramIndex and ends with the result `outcome` gives for it.
class ProgramLoopTest : public ::testing::Test {
  protected:
    void Command() {
        ProgramLoopState loop{session,    programIndex, chosenProgram,
                              deviceCode, stopRequest,  waitBudget};
        RunProgramCommand(loop, host, [this] {
            if (chosenProgram != 0) programIndex = chosenProgram;
            if (programIndex > programs) {
                programIndex = 0;  // no program at that index
                return;
            }
            runs.push_back(programIndex);
            deviceCode = 7;
            session.SessionResult = 3;
            waitBudget = 0;
            if (outcome) outcome(programIndex);
        });
    }

    SessionState session;
    uint16_t programIndex = 1;
    uint16_t chosenProgram = 0;
    uint8_t deviceCode = 7;
    bool stopRequest = false;
    uint32_t waitBudget = 0;
    int programs = 3;
    std::function<void(uint16_t)> outcome;
    std::vector<int> runs;
    RecordingHost host;
};

TEST_F(ProgramLoopTest, DeviceAnsweringTheSecondProgramEndsTheLoopAfterIt) {
    outcome = [this](uint16_t index) {
        if (index == 2) session.SessionResult = 6;
    };
    Command();
    EXPECT_EQ(runs, (std::vector<int>{1, 2}));
    EXPECT_EQ(session.SessionResult, 6);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"hide", "close port", "enable window",
                                                    "all enable", "show"}));
}

TEST_F(ProgramLoopTest, DeviceAnsweringNoneTriesEveryProgramThenReportsThree) {
    outcome = [this](uint16_t) { waitBudget = 500; };  // every entry runs out of time
    Command();
    EXPECT_EQ(runs, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(programIndex, 0);
    EXPECT_EQ(session.SessionResult, 3);
    // The last run's unfinished wait is marked on its log line.
    EXPECT_EQ(host.calls[2], "status ? 4");
}

TEST_F(ProgramLoopTest, ChosenProgramRunsOnceAndAgainOnTheNextCommand) {
    chosenProgram = 2;
    Command();
    Command();
    EXPECT_EQ(runs, (std::vector<int>{2, 2}));
    EXPECT_EQ(session.SessionResult, 3);
}

TEST_F(ProgramLoopTest, StopEndsTheLoopAndKeepsTheResultReached) {
    outcome = [this](uint16_t index) {
        session.SessionResult = index == 1 ? 3 : 4;
        if (index == 1) stopRequest = true;
    };
    Command();
    EXPECT_EQ(runs, (std::vector<int>{1}));
    EXPECT_EQ(session.SessionResult, 3);

    // Stopped while the last program was tried: the loop does not claim 3.
    stopRequest = false;
    runs.clear();
    session.SessionResult = 0;
    outcome = [this](uint16_t index) {
        if (index == 3) {
            session.SessionResult = 4;
            stopRequest = true;
            programIndex = 0;
        }
    };
    Command();
    EXPECT_EQ(runs, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(session.SessionResult, 4);
}

TEST_F(ProgramLoopTest, RunEndingBeforeItsResultKeepsThePreviousValue) {
    // A run cancelled in a dialog leaves SessionResult alone: 3 from an
    // earlier command lets the loop go on, anything else ends it.
    session.SessionResult = 4;
    outcome = nullptr;
    ProgramLoopState loop{session,    programIndex, chosenProgram,
                          deviceCode, stopRequest,  waitBudget};
    int calls = 0;
    RunProgramCommand(loop, host, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(session.SessionResult, 4);

    session.SessionResult = 3;
    calls = 0;
    deviceCode = 0;  // no device known for the program: the loop ends
    RunProgramCommand(loop, host, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST_F(ProgramLoopTest, UnattendedRunAsksForTheEndAndClearsAutoMode) {
    session.AutoMode = true;
    outcome = [this](uint16_t) {
        session.SessionResult = 6;
        session.QuitWhenDone = true;
    };
    Command();
    EXPECT_FALSE(session.AutoMode);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"hide", "close port", "enable window",
                                                    "all enable", "quit", "show"}));
}

}  // namespace
}  // namespace isp
