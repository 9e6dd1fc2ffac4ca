/*
 * Keeps the whole picture in an off-screen image. Note messages paint bars straight into it, and
 * paint events only copy the exposed rectangle to the widget. No list of sounding notes exists, so
 * a bar stays until a later message for the same channel and key, or Clear, paints over it.
 */
#include "console/ui/note_display.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace trovela {

namespace {

// Channels 1 to 8, and again 9 to 16.
const QRgb kChannelColors[8] = {
    qRgb(0xFF, 0x00, 0x00),  // red
    qRgb(0x00, 0xFF, 0x00),  // green
    qRgb(0xFF, 0xFF, 0x00),  // yellow
    qRgb(0x2F, 0x2F, 0xFF),  // blue
    qRgb(0xFF, 0x00, 0xFF),  // magenta
    qRgb(0x00, 0xFF, 0xFF),  // cyan
    qRgb(0xFF, 0xFF, 0xFF),  // white
    qRgb(0xFF, 0xFF, 0x00),  // yellow
};

const QColor kMaroon(0x80, 0x00, 0x00);

}  // namespace

TNoteDisplay::TNoteDisplay(QWidget* parent)
    : QWidget(parent), FImage(kWidth, kHeight, QImage::Format_RGB32) {
    setObjectName("PNote");
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    Clear();
}

// Half strength caps each component at 0x7F instead of halving it: blue (0x2F, 0x2F, 0xFF) becomes
// (0x2F, 0x2F, 0x7F).
QColor TNoteDisplay::ChannelColor(int channel, bool full) {
    const QColor c(kChannelColors[channel & 7]);
    if (full) return c;
    return QColor(std::min(c.red(), 0x7F), std::min(c.green(), 0x7F), std::min(c.blue(), 0x7F));
}

void TNoteDisplay::Clear() {
    FImage.fill(Qt::black);
    QPainter painter(&FImage);
    painter.setPen(QPen(kMaroon, 1, Qt::DotLine));
    // Seventeen lines close sixteen columns; the last falls at x = 256, which is why the image is
    // 257 pixels wide.
    for (int i = 0; i <= 16; ++i) painter.drawLine(i * 16, 0, i * 16, kHeight - 1);
    painter.end();
    update();
}

void TNoteDisplay::ShowNote(std::uint32_t message) {
    const int status = static_cast<int>(message & 0xFF);
    const int kind = status & 0xF0;
    if (kind != 0x80 && kind != 0x90) return;
    const int channel = status & 0x0F;
    const int key = static_cast<int>((message >> 8) & 0x7F);
    const int velocity = static_cast<int>((message >> 16) & 0x7F);
    QColor color = Qt::black;
    if (kind == 0x90 && velocity > 0) color = ChannelColor(channel, velocity >= 64);
    // Starting one pixel in and spanning 15 keeps the separators intact. Channel 2, key 60 covers
    // x 33 to 47 and rows 134 and 135.
    const QRect bar(channel * 16 + 1, KeyRow(key), 15, 2);
    QPainter painter(&FImage);
    painter.fillRect(bar, color);
    painter.end();
    update(bar);
}

void TNoteDisplay::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), FImage, event->rect());
}

}  // namespace trovela
