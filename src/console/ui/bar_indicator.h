#pragma once

#include <QColor>
#include <QWidget>

namespace trovela {

// A bar indicator of the mixer: the part of the bar up to Position (between Min and Max)
// in the first colour, the rest in the second, inside a border of the pen colour.
//
// Threads: UI thread only.
class TControlleur : public QWidget {
    Q_OBJECT

  public:
    explicit TControlleur(QWidget* parent = nullptr);

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    void SetRange(int min, int max);
    int Position() const { return FPosition; }
    // Clamped to Min..Max.
    void SetPosition(int value);
    void SetColors(QColor bar, QColor back, QColor pen);
    QSize sizeHint() const override { return QSize(40, 6); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int FMin = 0;
    int FMax = 127;
    int FPosition = 0;
    QColor FBar = Qt::green;
    QColor FBack = Qt::black;
    QColor FPen = Qt::gray;
};

}  // namespace trovela
