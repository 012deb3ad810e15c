// An update interrupted in the middle of programming, and the runs that
// follow it: the real isp program against the real isp-sim for the first two
// runs, and the real application (window, port dialog, message boxes) in this
// process for the run in restart mode, which only an operator starts (the
// single argument RST, or Restart in the port dialog, then Program).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "programs.h"
#include "qt_app/qt_application.h"
#include "station.h"

namespace isp::e2e {
namespace {

enum class RestartForm { CommandLineRst, PortDialogRestart };

struct Case {
    const char* name;
    ImageKind kind;
    const char* simKind;
    uint8_t device;
    RestartForm form;
};

// A legacy kind, and the two kinds whose erase waits longest; each way into
// restart mode at least once.
const Case kCases[] = {
    {"Kind32K_code1", ImageKind::Kind32K, "32K", 1, RestartForm::CommandLineRst},
    {"Kind512K_code6", ImageKind::Kind512K, "512K", 6, RestartForm::PortDialogRestart},
    {"Kind137351_code63", ImageKind::Kind137351, "137351", 63, RestartForm::CommandLineRst},
};

// The bound on each run; the silent first run waits out the tool's repeats.
constexpr int kRunBoundSeconds = 180;

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct WindowRun {
    int result = -1;
    std::string log;                     // every finished log line
    std::vector<std::string> questions;  // the message boxes, answered Yes
    bool powerCycled = false;
};

// The operator at the window: starts isp with RST (or ticks Restart in the
// port dialog), chooses the port, presses Program, switches the device off
// and on when the log asks for it, and answers every question with Yes.
WindowRun RunInRestartMode(Station& station, const std::string& delivery, RestartForm form) {
    WindowRun out;
    const std::string mirrorPath = station.sim.Path("window.log");
    std::FILE* mirror = std::fopen(mirrorPath.c_str(), "w");
    if (!mirror) return out;
    ::setenv("ISP_PORT_DIR", station.sim.Folder().c_str(), 1);
    {
        PackageEnvironment env;
        env.executablePath = delivery;
        env.markerFilePath = station.sim.Path("no-marker.cfg");
        if (form == RestartForm::CommandLineRst) env.arguments = {"RST"};
        IspApplication isp(env, mirror);
        isp.Start();
        if (form == RestartForm::PortDialogRestart) isp.portDialog->restartBox->setChecked(true);
        isp.port->SetChosenPort(kStationPort);

        QTimer operatorHand;
        int elapsedMs = 0;
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            elapsedMs += 50;
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                out.questions.push_back(box->text().toStdString());
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    yes->click();
                else
                    box->accept();
            }
            const StatusGrid& grid = isp.window->statusLog->Grid();
            for (int i = 1; i <= grid.LineCount() && !out.powerCycled; ++i) {
                const std::string line = grid.Line(i);
                if (line.rfind("Waiting for ISP mode", 0) == 0 ||
                    line.rfind("Power off and next power on the device", 0) == 0) {
                    station.sim.Signal(SIGUSR1);
                    out.powerCycled = true;
                }
            }
            // A run that hangs is stopped, so that the test ends and says so.
            if (elapsedMs > kRunBoundSeconds * 1000) isp.window->IstopClick();
        });
        operatorHand.start(50);
        isp.window->ProgramClicked();
        operatorHand.stop();
        out.result = isp.state.session.SessionResult;
        isp.op->FinishLog();
    }
    ::unsetenv("ISP_PORT_DIR");
    std::fclose(mirror);
    out.log = ReadAll(mirrorPath);
    return out;
}

class InterruptedUpdate : public ::testing::TestWithParam<Case> {};

// The line falls silent in the middle of programming: the run ends with 4
// and says the program is not whole.  The operator switches the device off
// and on and runs the usual line again: the half-written device sits in its
// boot loader and the firmware's wake-up finds nobody (3), and standard error
// says to use restart mode.  In restart mode, switched off and on when told,
// the device is programmed: 6, the success line, the memory holds the program.
TEST_P(InterruptedUpdate, TheNextRunInRestartModeFinishesIt) {
    const Case& c = GetParam();
    const Bytes program = ShortProgram(c.kind, c.device, "1.05 2010-01-01", 31);
    Bytes older = program;
    const WrittenRange range = WrittenPart(c.kind);
    // The older program is short too: the erase has less to clear.
    const Bytes other = ShortProgram(c.kind, c.device, "1.04 2009-01-01", 32);
    older.replace(range.first, range.end - range.first,
                  other.substr(range.first, range.end - range.first));
    const std::string silent = "mute@##" + std::to_string(WrittenBlocks(c.kind, program) / 2);
    Station station({"--device", std::to_string(c.device), "--kind", c.simKind, "--fault", silent,
                     "--trace", "@/sim.trace"},
                    older);
    ASSERT_TRUE(station.Ready());
    const std::string delivery = station.Delivery({program});

    const IspOutcome first = station.Run(delivery, {"7", "FULLAUTO"}, kRunBoundSeconds);
    ASSERT_EQ(first.code, 4) << first.output;
    EXPECT_TRUE(first.Has("Programming")) << first.output;
    EXPECT_TRUE(first.Has("its program may not be whole")) << first.output;
    EXPECT_FALSE(first.Has("program successfully updated")) << first.output;

    station.sim.Signal(SIGUSR1);
    const IspOutcome usual = station.Run(delivery, {"7", "FULLAUTO"}, kRunBoundSeconds);
    EXPECT_EQ(usual.code, 3) << usual.output;
    EXPECT_TRUE(usual.Has("Starting ISP mode")) << usual.output;
    EXPECT_TRUE(usual.Has("starts only in restart mode (isp RST, then Program")) << usual.output;
    EXPECT_FALSE(usual.Has("Erasing")) << usual.output;

    const WindowRun restart = RunInRestartMode(station, delivery, c.form);
    EXPECT_TRUE(restart.powerCycled) << restart.log;
    EXPECT_EQ(restart.result, 6) << restart.log;
    EXPECT_EQ(restart.log.find("program successfully updated") != std::string::npos, true)
        << restart.log;
    std::string why;
    const Bytes memory = station.StopAndDump();
    EXPECT_TRUE(HoldsProgram(memory, program, c.kind, c.device, why))
        << why << "\n"
        << restart.log << "\n--- isp-sim trace tail\n"
        << [&] {
               const Bytes trace = station.sim.ReadFile("sim.trace");
               return trace.substr(trace.size() > 4000 ? trace.size() - 4000 : 0);
           }();
}

INSTANTIATE_TEST_SUITE_P(Kinds, InterruptedUpdate, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace isp::e2e
