#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace trovela {

// The editor of a zip archive's comment ("Edit Zik", object name "TfDEdzik"): a text box with
// both scroll bars, "Sauver" closes with OK, the other button with Cancel. UI thread.
class TfDEdzik : public QDialog {
    Q_OBJECT

  public:
    explicit TfDEdzik(QWidget* parent = nullptr);
    QPlainTextEdit* Memo() const { return FMemo; }
    QPushButton* SaveButton() const { return FSave; }

  private:
    QPlainTextEdit* FMemo = nullptr;
    QPushButton* FSave = nullptr;
};

}  // namespace trovela
