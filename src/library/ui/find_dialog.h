#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace trovela {

// The small entry dialog of the library (object name "TKDFind"): a bold label over a one-line
// edit box, a second label and edit box shown only when a caller asks for them, OK and Cancel.
// Enter in either edit box closes it with OK. Find, go to index, the comment text, the path
// replacement and the scan's progress window use it. UI thread.
class TKDFind : public QDialog {
    Q_OBJECT

  public:
    explicit TKDFind(QWidget* parent = nullptr);

    QLabel* Label() const { return FLabel; }
    QLineEdit* Edit() const { return FEdit; }
    QLabel* Label2() const { return FLabel2; }
    QLineEdit* Edit2() const { return FEdit2; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* CancelButton() const { return FCancel; }

    // Shows the second label and edit box.
    void ShowSecondLine();
    // The progress form: no OK button, a read-only edit box; Cancel only marks the dialog
    // cancelled (the scan looks at it after each file).
    void MakeProgressWindow();
    bool Cancelled() const { return FCancelled; }

  private:
    QLabel* FLabel = nullptr;
    QLineEdit* FEdit = nullptr;
    QLabel* FLabel2 = nullptr;
    QLineEdit* FEdit2 = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FCancel = nullptr;
    bool FCancelled = false;
};

}  // namespace trovela
