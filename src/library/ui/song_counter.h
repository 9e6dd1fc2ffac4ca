#pragma once

#include <QLCDNumber>

namespace trovela {

// The song counter of the tool bar (object name "PCount"): a five-digit display of the number
// of songs in the current list; a click asks for the go-to-index dialog. UI thread.
class TSongCounter : public QLCDNumber {
    Q_OBJECT

  public:
    explicit TSongCounter(QWidget* parent = nullptr);
    void ShowCount(int count);
    int Count() const { return FCount; }

  signals:
    void Clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int FCount = 0;
};

}  // namespace trovela
