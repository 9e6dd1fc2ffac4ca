#include "library/ui/song_counter.h"

#include <QMouseEvent>

namespace trovela {

TSongCounter::TSongCounter(QWidget* parent) : QLCDNumber(5, parent) {
    setObjectName(QStringLiteral("PCount"));
    // Green digits on black: the style's own colours leave the segments light grey on light
    // grey, hard to read at tool-bar height.
    // (A style sheet, since the window's palette changes later would undo a palette.)
    setSegmentStyle(QLCDNumber::Flat);
    setStyleSheet(QStringLiteral("QLCDNumber { background: black; color: rgb(0, 220, 0); }"));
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
