// The Qt window's logind locks, against a stand-in for logind on a bus of
// the test's own: "sleep" for the whole Program command, "shutdown" while
// writing, both let go however the command ends; without logind one line
// in the log says so and the run goes on.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>

#include "protocol/command_table.h"
#include "qt_app/main_window.h"
#include "two_program_run.h"

namespace isp::test {
namespace {

// Every wait of the test ends; a missing answer fails the test instead.
constexpr int kWaitMs = 10000;

// dbus-daemon on a configuration of its own, and the stand-in on that bus.
class PrivateLogind {
  public:
    PrivateLogind() {
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=" ISP_PRIVATE_BUS_CONFIG),
                    QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!bus_.waitForStarted(kWaitMs) || !ReadLine(bus_, address)) return;
        standIn_.start(QStringLiteral(ISP_LOGIND_STAND_IN), {address});
        QString ready;
        ok = standIn_.waitForStarted(kWaitMs) && ReadLine(standIn_, ready) &&
             ready == QLatin1String("ready");
    }
    ~PrivateLogind() {
        for (QProcess* p : {&standIn_, &bus_}) {
            p->kill();
            p->waitForFinished(kWaitMs);
        }
    }

    // The stand-in's lines until `count` came or the wait ran out.
    QStringList Lines(int count) {
        QElapsedTimer timer;
        timer.start();
        while (lines_.size() < count && timer.elapsed() < kWaitMs) {
            QString line;
            if (ReadLine(standIn_, line)) lines_ << line;
        }
        return lines_;
    }

    QString address;
    bool ok = false;

  private:
    static bool ReadLine(QProcess& p, QString& line) {
        QElapsedTimer timer;
        timer.start();
        while (!p.canReadLine() && timer.elapsed() < kWaitMs) p.waitForReadyRead(100);
        if (!p.canReadLine()) return false;
        line = QString::fromLatin1(p.readLine()).trimmed();
        return true;
    }

    QProcess bus_;
    QProcess standIn_;
    QStringList lines_;
};

bool LogHas(const StatusLog& log, const std::string& start) {
    for (int i = 1; i <= log.Grid().LineCount(); ++i)
        if (log.Grid().Line(i).rfind(start, 0) == 0) return true;
    return false;
}

TEST(LogindLocks, SleepForTheCommandShutdownWhileWritingBothLetGo) {
    struct Case {
        const char* name;
        bool deviceAnswers;
        bool writesAcknowledged;
        int result;
        QStringList taken;
    };
    const QStringList both = {"take sleep block", "take shutdown block"};
    const std::vector<Case> cases = {
        {"programmed", true, true, 6, both},
        {"no device answers", false, true, 3, {"take sleep block"}},
        {"a write fails", true, false, 4, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateLogind logind;
        ASSERT_TRUE(logind.ok);
        qputenv("ISP_LOGIND_BUS", logind.address.toLatin1());
        ShellState state;
        PackageState package;
        MainWindow window{state, package};
        window.show();
        window.statusLog->Reset();
        TwoProgramRun r(state, package, window.Rules());
        if (!c.deviceAnswers) r.boot.ready = "?";
        if (!c.writesAcknowledged) r.boot.scripted[opcode::kWriteBlock].assign(1000, Bytes());
        window.ProgramClicked();
        qunsetenv("ISP_LOGIND_BUS");
        EXPECT_EQ(state.session.SessionResult, c.result);

        QStringList lines = logind.Lines(2 * c.taken.size());
        ASSERT_EQ(lines.size(), 2 * c.taken.size()) << lines.join('|').toStdString();
        EXPECT_EQ(lines.mid(0, c.taken.size()), c.taken);
        QStringList released = lines.mid(c.taken.size());
        std::sort(released.begin(), released.end());
        QStringList expected;
        for (const QString& t : c.taken) expected << "release " + t.split(' ')[1];
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(released, expected);
        EXPECT_FALSE(LogHas(*window.statusLog, "Cannot hold off"));
    }
}

TEST(LogindLocks, WithoutABusOneLineSaysSoAndTheRunGoesOn) {
    qputenv("ISP_LOGIND_BUS", "unix:path=/nonexistent/isp-test-bus");
    ShellState state;
    PackageState package;
    MainWindow window{state, package};
    window.show();
    window.statusLog->Reset();
    TwoProgramRun r(state, package, window.Rules());
    window.ProgramClicked();
    qunsetenv("ISP_LOGIND_BUS");
    EXPECT_EQ(state.session.SessionResult, 6);
    int notices = 0;
    for (int i = 1; i <= window.statusLog->Grid().LineCount(); ++i)
        if (window.statusLog->Grid().Line(i).rfind("Cannot hold off sleep and shut-down: ", 0) == 0)
            ++notices;
    EXPECT_EQ(notices, 1);
}

}  // namespace
}  // namespace isp::test
