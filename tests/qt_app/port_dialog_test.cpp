// The port dialog under the offscreen platform, over a port directory of
// pseudo-terminals.
#include "qt_app/port_dialog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>
#include <memory>

#include "pty_pair.h"
#include "qt_app/port_dialog_controls.h"
#include "scripted_operator.h"

using isp::PortDialog;
using isp::serial::PortEnvironment;

// The port buttons' captions at the moment the dialog shows.
class CaptionsWhenShown : public QObject {
  public:
    // Filters the dialog's events from construction on, so it has to exist before the dialog is
    // shown. It keeps a reference, so the dialog must outlive its use.
    explicit CaptionsWhenShown(PortDialog& dialog) : dialog_(dialog) {
        dialog.installEventFilter(this);
    }
    // Runs before the dialog handles its own Show event, so the captions are those of that
    // instant. Counting starts at 1 because button 0 is the none entry. Returning false lets every
    // event go on to the dialog.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            for (int i = 1; i <= dialog_.portList->Port().PortCount; ++i)
                captions << dialog_.portList->PortButtons[i]->text();
        return false;
    }
    QStringList captions;

  private:
    PortDialog& dialog_;
};

// Qt Test runs each private slot as a test, with init before it and cleanup after it, so no test
// sees the links or pairs of another.
class PortDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<isp::test::PtyPair> com1_, com3_;
    std::unique_ptr<isp::test::PortDir> dir_;
    isp::test::ScriptedOperator op_;

    // Reads dir_, so it can be called only between init and cleanup.
    PortEnvironment Env() const {
        PortEnvironment env;
        env.portDir = dir_->path();
        env.lockDir.clear();
        return env;
    }

  private slots:
    // The links are made in the order 10, 3, 1, so a list that comes out as 1, 3, 10 owes nothing
    // to the order of creation. COM10 points at a missing device and cannot be opened; the other
    // two lead to live pseudo-terminals.
    void init() {
        com1_ = std::make_unique<isp::test::PtyPair>();
        com3_ = std::make_unique<isp::test::PtyPair>();
        dir_ = std::make_unique<isp::test::PortDir>();
        dir_->Link("COM10", "/nonexistent/ttyUSB9");
        dir_->Link("COM3", com3_->farEnd());
        dir_->Link("COM1", com1_->farEnd());
    }
    // The directory goes first, so its links never outlast the terminals they point to.
    void cleanup() {
        dir_.reset();
        com3_.reset();
        com1_.reset();
    }

    void buttonsFollowTheListOrderWithSharedAccelerators() {
        PortDialog dialog(op_, nullptr, Env());
        auto* kw = dialog.portList;
        QCOMPARE(kw->Port().PortCount, 3);
        // The accelerator is the last digit, so COM10 answers to 0 and does not clash with COM1.
        // The order is by number: a plain text sort would put COM10 before COM3.
        const QStringList captions = {"&none", "COM&1", "COM&3", "COM1&0"};
        for (int i = 0; i <= 3; ++i) {
            QRadioButton* b = kw->PortButtons[i];
            QVERIFY(b);
            QCOMPARE(b->text(), captions[i]);
            // Rows are 18 pixels apart and 17 high; COM10 at index 3 starts at y = 8 + 54 = 62.
            QCOMPARE(b->geometry(), QRect(8, 8 + 18 * i, 64, 17));
        }
        // The slot after the last port stays null.
        QVERIFY(kw->PortButtons[4] == nullptr);
        QVERIFY(kw->PortButtons[0]->isChecked());
        QCOMPARE(QString::fromStdString(kw->Port().ChosenPort()), QString());
        // The device a name opens is shown in the button's hint.
        QCOMPARE(kw->PortButtons[3]->toolTip(), QString::fromStdString(dir_->path() + "/COM10"));
    }

    void layoutOfTheDialog() {
        PortDialog dialog(op_, nullptr, Env());
        QCOMPARE(dialog.size(), QSize(272, 142));
        QCOMPARE(dialog.portList->geometry(), QRect(14, 8, 98, 124));
        QCOMPARE(dialog.slowBox->geometry(), QRect(128, 16, 137, 17));
        QCOMPARE(dialog.restartBox->geometry(), QRect(128, 33, 137, 17));
        QCOMPARE(dialog.okButton->geometry(), QRect(152, 77, 72, 25));
        QCOMPARE(dialog.cancelButton->geometry(), QRect(136, 107, 104, 25));
        QVERIFY(dialog.okButton->isDefault());
    }

    void longListScrolls() {
        // Twelve more links, COM20 to COM31, join the three from init and make 15 ports.
        for (int i = 20; i < 32; ++i) dir_->Link("COM" + std::to_string(i), "/nonexistent");
        PortDialog dialog(op_, nullptr, Env());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.portList->Port().PortCount, 15);
        QVERIFY(dialog.portList->verticalScrollBar()->maximum() > 0);
        // The bottom is compared with the scrolled content, not the visible area: the last button
        // must lie inside the content for scrolling to reach it.
        QVERIFY(dialog.portList->PortButtons[15]->geometry().bottom() <
                dialog.portList->widget()->height());
    }

    void clickingChoosesThePortAndNoneForgetsIt() {
        PortDialog dialog(op_, nullptr, Env());
        auto* kw = dialog.portList;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(kw->PortButtons[2], Qt::LeftButton);
        QCOMPARE(QString::fromStdString(kw->Port().ChosenPort()), QString("COM3"));
        QTest::mouseClick(kw->PortButtons[0], Qt::LeftButton);
        QCOMPARE(QString::fromStdString(kw->Port().ChosenPort()), QString());
        QTest::mouseClick(kw->PortButtons[1], Qt::LeftButton);
        QTest::mouseClick(dialog.okButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The confirmed port is the one the run opens.
        QVERIFY(dialog.Port().Open(1, 'N'));
        dialog.Port().Write("hello");
        // Takes the five bytes of the greeting; the empty drain after it shows that opening and
        // writing sent nothing else.
        QCOMPARE(QString::fromStdString(com1_->Receive(5, 2000)), QString("hello"));
        QCOMPARE(QString::fromStdString(com1_->Drain()), QString());
        dialog.Port().Close();
    }

    void escapeCancels() {
        PortDialog dialog(op_, nullptr, Env());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void checkAvailGreysOutBusyAndAbsentPorts() {
        PortDialog dialog(op_, nullptr, Env());
        auto* kw = dialog.portList;
        // An flock lock belongs to the open file description, so this separate descriptor makes
        // the port busy for the dialog even within one process. It stays open until both scans are
        // checked.
        int held = ::open(com3_->farEnd().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        kw->CheckAvail(false);
        QVERIFY(kw->PortButtons[0]->isEnabled());
        QVERIFY(kw->PortButtons[1]->isEnabled());
        QVERIFY(!kw->PortButtons[2]->isEnabled());
        QVERIFY(!kw->PortButtons[3]->isEnabled());
        // The scan leaves no port open behind it.
        QCOMPARE(kw->Port().WaitHandle(), -1);
        // With true, COM3 is enabled although its lock is still held, and so is COM10 although its
        // device is missing.
        kw->CheckAvail(true);
        for (int i = 1; i <= 3; ++i) QVERIFY(kw->PortButtons[i]->isEnabled());
        QVERIFY(kw->PortButtons[0]->isChecked());
        ::close(held);
    }

    void focusGoesToTheCheckedButton() {
        PortDialog dialog(op_, nullptr, Env());
        auto* kw = dialog.portList;
        // click() works on a button that is not yet shown, so the choice is in place before the
        // first show.
        kw->PortButtons[3]->click();
        QCOMPARE(QString::fromStdString(kw->Port().ChosenPort()), QString("COM10"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(kw->PortButtons[3]));
        // Hiding first makes the next show place the focus anew, now on the none button.
        dialog.hide();

        kw->ForgetPort();
        QCOMPARE(QString::fromStdString(kw->Port().ChosenPort()), QString());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(kw->PortButtons[0]));
    }

    // A port button's plain digit or letter picks it, as its Alt form does;
    // a greyed-out port is not picked.
    void plainAcceleratorsPickPorts() {
        PortDialog dialog(op_, nullptr, Env());
        auto* kw = dialog.portList;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The cases build on each other: N clears the choice of COM10 and shows that case does not
        // matter, then 7 matches no button and leaves the choice empty.
        const std::vector<std::pair<char, const char*>> cases = {
            {'3', "COM3"}, {'n', ""}, {'1', "COM1"}, {'0', "COM10"}, {'N', ""}, {'7', ""}};
        for (const auto& c : cases) {
            // The focus widget is asked for again for each key, since a pick can move the focus.
            QTest::keyClick(dialog.focusWidget(), c.first);
            QCOMPARE(QString::fromStdString(kw->Port().ChosenPort()), QString(c.second));
        }
        kw->CheckAvail(false);  // COM10 does not open
        QTest::keyClick(dialog.focusWidget(), '0');
        QCOMPARE(QString::fromStdString(kw->Port().ChosenPort()), QString());
        QVERIFY(dialog.isVisible());
    }

    // The dialog shows before the scan: every port is marked as being tried
    // then; keys typed before it showed reach it; the marks go at the end.
    void showsBeforeItsScanAndTakesKeysTypedAhead() {
        PortDialog dialog(op_, nullptr, Env());
        auto* kw = dialog.portList;
        CaptionsWhenShown shown(dialog);
        // The callback supplies the keys typed ahead. Their order matters: 3 picks COM3, then
        // Return presses the default OK button, which ends the modal loop and makes ShowModal
        // return true.
        isp::QtPortDialogControls controls(dialog, [] {
            std::vector<std::unique_ptr<QKeyEvent>> keys;
            keys.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier,
                                                       QStringLiteral("3")));
            keys.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Return,
                                                       Qt::NoModifier, QStringLiteral("\r")));
            return keys;
        });
        QVERIFY(controls.ShowModal(false));
        // Exactly three captions also means that the dialog was shown only once; a second Show
        // event would have appended three more.
        QCOMPARE(shown.captions, QStringList({"COM&1 ?", "COM&3 ?", "COM1&0 ?"}));
        QCOMPARE(QString::fromStdString(kw->Port().ChosenPort()), QString("COM3"));
        for (int i = 1; i <= 3; ++i) QVERIFY(!kw->PortButtons[i]->text().endsWith(" ?"));
    }

    void emptyListOffersOnlyNone() {
        PortEnvironment env;
        env.portDir = "/nonexistent/ports";
        PortDialog dialog(op_, nullptr, env);
        QCOMPARE(dialog.portList->Port().PortCount, 0);
        QCOMPARE(dialog.portList->PortButtons[0]->text(), QString("&none"));
        // A scan with no ports must cope with having only the none button.
        dialog.portList->CheckAvail(false);
        QVERIFY(!dialog.Port().Open(1, 'N'));
    }
};

// Creates the application object and runs the slots. The moc include below it is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(PortDialogTest)
#include "port_dialog_test.moc"
