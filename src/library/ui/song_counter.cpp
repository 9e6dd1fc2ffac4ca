#include "library/ui/song_counter.h"

#include <QMouseEvent>

namespace trovela {

TSongCounter::TSongCounter(QWidget* parent) : QLCDNumber(5, parent) {
    setObjectName(QStringLiteral("PCount"));
    setSegmentStyle(QLCDNumber::Filled);  // flat segments are hairlines at tool-bar height
    setToolTip(QStringLiteral("Nombre de chansons"));
    setFixedWidth(90);
    display(0);
}

void TSongCounter::ShowCount(int count) {
    FCount = count;
    display(count);
}

void TSongCounter::mouseReleaseEvent(QMouseEvent* event) {
    QLCDNumber::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

}  // namespace trovela
