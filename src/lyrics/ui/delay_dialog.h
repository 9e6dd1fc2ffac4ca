#pragma once

#include <QDialog>
#include <functional>

class QGroupBox;
class QSpinBox;

namespace trovela {

// The small delay dialog ("TTDelay"): an edit with arrows from -10000 to 10000 and an OK
// button. Every change is handed to the caller at once, so playback follows while the user
// is still choosing. UI thread only.
class TTDelay : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMinimum = -10000;
    static constexpr int kMaximum = 10000;

    TTDelay(const QString& groupTitle, int value, std::function<void(int)> onChange,
            QWidget* parent = nullptr);

    QSpinBox* Edit() const { return FEdit; }
    QGroupBox* Group() const { return FGroup; }
    int Value() const;

  private:
    QGroupBox* FGroup;
    QSpinBox* FEdit;
    std::function<void(int)> FOnChange;
};

}  // namespace trovela
