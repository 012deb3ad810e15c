// The two modal choice dialogs: ChoiceDialog (device or program, sorted list) and
// CardAddressDialog (card address, list in the given order).  Each entry carries a
// number; the caller fills the dialog, shows it and reads the selection.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "platform/operator.h"
#include "window/choice_list.h"

namespace isp {

class ChoiceDialogBase : public QDialog {
  public:
    // Fills the dialog from the request; the selection is an index into the
    // request's entries (-1 = none).
    void Fill(const ChoiceRequest& request);
    // The number of the selected entry; false when nothing is selected.
    bool SelectedNumber(int& number) const;

    QComboBox* List() const { return list_; }
    QPushButton* okButton;
    QPushButton* Bcancel;

  protected:
    ChoiceDialogBase(QWidget* parent, bool sorted);
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    QComboBox* list_;
    bool sorted_;
    ChoiceList rows_;  // what the list shows, row by row
};

class ChoiceDialog : public ChoiceDialogBase {
  public:
    explicit ChoiceDialog(QWidget* parent = nullptr);
    QLabel* statusBar;
    QComboBox* CBhardware;
};

class CardAddressDialog : public ChoiceDialogBase {
  public:
    explicit CardAddressDialog(QWidget* parent = nullptr);
    QComboBox* CBadr;
};

}  // namespace isp
