/*
 * Paints a level as a bar inside a one-pixel border, keeping the position within its range and
 * repainting when something changes.
 */
#include "console/ui/bar_indicator.h"

#include <QPainter>
#include <algorithm>

namespace trovela {

TControlleur::TControlleur(QWidget* parent) : QWidget(parent) {}

void TControlleur::SetRange(int min, int max) {
    FMin = min;
    // A maximum below the minimum is raised to it, because std::clamp needs ordered bounds.
    FMax = std::max(min, max);
    SetPosition(FPosition);
    update();
}

void TControlleur::SetPosition(int value) {
    value = std::clamp(value, FMin, FMax);
    if (value == FPosition) return;
    FPosition = value;
    update();
}

void TControlleur::SetColors(QColor bar, QColor back, QColor pen) {
    FBar = bar;
    FBack = back;
    FPen = pen;
    update();
}

void TControlleur::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect inner = rect().adjusted(1, 1, -1, -1);  // border width 1
    painter.fillRect(rect(), FPen);
    painter.fillRect(inner, FBack);
    const int span = FMax - FMin;
    // Range 0 to 127, position 64 and an inner width of 38 fill 64 * 38 / 127 = 19 pixels.
    const int filled = span == 0 ? 0 : (FPosition - FMin) * inner.width() / span;
    painter.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), FBar);
}

}  // namespace trovela
