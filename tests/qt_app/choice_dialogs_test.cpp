/*
 * Opens the device dialog, the card address dialog and the message boxes through WindowOperator
 * and answers them as an operator would. Choose and AskOperator block while a dialog is up, so a
 * zero timer is queued first; it fires inside the dialog's own event loop, finds the active modal
 * widget and sends it keys or clicks. The returned answer is then compared. QuitRequested in the
 * shared ShellState cuts this short: the operator then answers without showing a dialog.
 */
#include "qt_app/choice_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "qt_app/window_operator.h"

namespace isp {
namespace {

// The operator's Choose over the real dialogs; `press` acts on the dialog
// once it is shown.
class ChoiceDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override { op.SetDialogs(&choice, &address); }

    // The timer has to be queued before Choose, which returns only once the dialog is closed.
    // `press` is copied into the timer's lambda, but what it captured by reference must live until
    // the timer fires. Without a modal dialog it is not called.
    ChoiceAnswer ChooseAndPress(const ChoiceRequest& request, std::function<void(QDialog*)> press) {
        QTimer::singleShot(0, [press] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog) press(dialog);
        });
        return op.Choose(request);
    }

    // Unsorted entries in mixed case, one text twice, so that both the sorting and the link from
    // entry to number show.
    static ChoiceRequest Devices() {
        ChoiceRequest r;
        r.caption = "Choose device";
        r.info = "Unknown program in file. Please choose device to continue.";
        r.entries = {{"Zeta", 3}, {"Orla 8 keypad", 14}, {"alpha", 9}, {"Orla 8 keypad", 59}};
        return r;
    }
    // `selected` is an index, not an address: "auto" takes index 0, so address n sits at n + 1,
    // and -1 selects nothing.
    static ChoiceRequest Addresses(int selected) {
        ChoiceRequest r;
        r.dialog = ChoiceDialogKind::CardAddress;
        r.caption = "Choose card address";
        r.entries.push_back({"auto", 255});
        for (int i = 0; i <= 15; ++i) r.entries.push_back({std::to_string(i), i});
        r.selectedIndex = selected;
        return r;
    }

    // The order matters: members are destroyed in reverse, so the operator and the dialogs go
    // before the window they were given, and the window before the state and package it refers to.
    ShellState state;
    PackageState package;
    MainWindow window{state, package};
    ChoiceDialog choice{&window};
    CardAddressDialog address{&window};
    WindowOperator op{state, window, nullptr};
};

TEST_F(ChoiceDialogsTest, PlacesAndSizesOfTheControls) {
    struct Case {
        const char* name;
        QWidget* widget;
        QRect geometry;
    };
    // The two dialogs are compared with their own position, so for them only the size is checked.
    const std::vector<Case> cases = {
        {"ChoiceDialog", &choice, QRect(choice.pos(), QSize(488, 210))},
        {"statusBar", choice.statusBar, QRect(12, 16, 464, 49)},
        {"CBhardware", choice.CBhardware, QRect(12, 88, 464, 21)},
        {"CH okButton", choice.okButton, QRect(200, 128, 88, 25)},
        {"CH Bcancel", choice.Bcancel, QRect(183, 168, 121, 25)},
        {"CardAddressDialog", &address, QRect(address.pos(), QSize(256, 174))},
        {"CBadr", address.CBadr, QRect(56, 40, 144, 21)},
        {"ADR okButton", address.okButton, QRect(84, 88, 88, 25)},
        {"ADR Bcancel", address.Bcancel, QRect(68, 128, 121, 25)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.widget->geometry(), c.geometry) << c.name;
    for (ChoiceDialogBase* d :
         {static_cast<ChoiceDialogBase*>(&choice), static_cast<ChoiceDialogBase*>(&address)}) {
        EXPECT_TRUE(d->okButton->isDefault());
        EXPECT_FALSE(d->Bcancel->isDefault());
        EXPECT_EQ(d->List()->maxVisibleItems(), 12);
        EXPECT_FALSE(d->List()->isEditable());
    }
}

TEST_F(ChoiceDialogsTest, EnterWithNothingSelectedIsOkWithoutSelection) {
    // Enter goes to the focused list, yet OK, the default button, takes it. The answer must then
    // tell "OK with nothing chosen" from a cancel.
    for (ChoiceRequest request : {Devices(), Addresses(-1)}) {
        ChoiceAnswer a = ChooseAndPress(
            request, [](QDialog* d) { QTest::keyClick(d->focusWidget(), Qt::Key_Return); });
        EXPECT_TRUE(a.ok) << request.caption;
        EXPECT_FALSE(a.hasSelection) << request.caption;
    }
}

TEST_F(ChoiceDialogsTest, EscAndTheCloseBoxCancel) {
    // The address list opens with "auto" selected, so a cancel has to win over an existing
    // selection.
    for (ChoiceRequest request : {Devices(), Addresses(0)}) {
        EXPECT_FALSE(ChooseAndPress(request, [](QDialog* d) {
                         QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
                     }).ok);
        EXPECT_FALSE(ChooseAndPress(request, [](QDialog* d) { d->close(); }).ok);
    }
}

TEST_F(ChoiceDialogsTest, SortedListKeepsEachEntrysNumber) {
    ChoiceAnswer a = ChooseAndPress(Devices(), [this](QDialog*) {
        EXPECT_EQ(choice.windowTitle(), "Choose device");
        EXPECT_EQ(choice.statusBar->text(),
                  "Unknown program in file. Please choose device to continue.");
        EXPECT_EQ(choice.okButton->text(), "&Ok");
        ASSERT_EQ(choice.CBhardware->count(), 4);
        // Sorting ignores case: by character code "alpha" would come last, after "Zeta".
        EXPECT_EQ(choice.CBhardware->itemText(0), "alpha");
        EXPECT_EQ(choice.CBhardware->itemText(3), "Zeta");
        EXPECT_EQ(choice.CBhardware->currentIndex(), -1);
        // Two entries with the same text each return their own number.
        EXPECT_EQ(choice.CBhardware->itemData(1).toInt(), 14);
        EXPECT_EQ(choice.CBhardware->itemData(2).toInt(), 59);
        EXPECT_EQ(choice.focusWidget(), choice.CBhardware);
        // Picks the second of the two equal texts; a lookup by text would find 14 instead of 59.
        choice.CBhardware->setCurrentIndex(2);
        choice.okButton->click();
    });
    EXPECT_TRUE(a.ok && a.hasSelection);
    EXPECT_EQ(a.number, 59);
}

TEST_F(ChoiceDialogsTest, AddressListKeepsItsOrderAndOpensOnTheGivenEntry) {
    struct Case {
        int selectedIndex;
        const char* shown;
        int number;
    };
    for (const Case& c : {Case{0, "auto", 255}, Case{4, "3", 3}}) {
        ChoiceAnswer a = ChooseAndPress(Addresses(c.selectedIndex), [&](QDialog*) {
            EXPECT_EQ(address.CBadr->count(), 17);
            EXPECT_EQ(address.CBadr->itemText(1), "0");
            EXPECT_EQ(address.CBadr->currentText(), c.shown);
            QTest::keyClick(address.focusWidget(), Qt::Key_Return);
        });
        EXPECT_TRUE(a.ok && a.hasSelection);
        EXPECT_EQ(a.number, c.number);
    }
}

TEST_F(ChoiceDialogsTest, AfterTheRequestToEndEveryDialogIsCancelledAtOnce) {
    state.QuitRequested = true;
    bool shown = false;
    ChoiceAnswer a = ChooseAndPress(Devices(), [&](QDialog* d) {
        shown = true;
        d->accept();
    });
    // Lets a timer still in the queue fire while `shown` exists. Without this, `shown` could be
    // false merely because the callback had not run yet.
    QApplication::processEvents();
    EXPECT_FALSE(a.ok);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(op.AskOperator("Continue ?", false));
}

// ESC and the close box answer No at a question and close an information
// box as OK does; Enter takes the default.  Either box stands clear of the
// log's lines.
TEST_F(ChoiceDialogsTest, MessageBoxesAnswerNoToEscAndCloseAndStandClearOfTheLog) {
    window.show();
    struct Case {
        const char* name;
        bool informationOnly;
        std::function<void(QWidget*)> press;
        bool answer;
    };
    const auto esc = [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); };
    const auto close = [](QWidget* box) { box->close(); };
    // For the question only: button() returns null when a box has no Yes button.
    const auto yes = [](QWidget* box) {
        static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    };
    const std::vector<Case> cases = {
        {"question, ESC", false, esc, false},
        {"question, close box", false, close, false},
        {"question, Yes", false, yes, true},
        {"information, ESC", true, esc, false},
        {"information, close box", true, close, false},
    };
    // In screen coordinates, to match frameGeometry() of a top-level box.
    const QRect log(window.statusLog->mapToGlobal(QPoint(0, 0)), window.statusLog->size());
    for (const Case& c : cases) {
        bool shown = false, closed = false;
        QRect place;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            shown = true;
            // Read before the press, while the box is still on screen.
            place = box->frameGeometry();
            c.press(box);
            closed = !box->isVisible();
        });
        EXPECT_EQ(op.AskOperator("Continue ?", c.informationOnly), c.answer) << c.name;
        EXPECT_TRUE(shown && closed) << c.name;
        // An empty `place` intersects nothing, so this check counts only together with `shown`
        // above.
        EXPECT_FALSE(place.intersects(log)) << c.name;
    }
}

}  // namespace
}  // namespace isp
