/*
 * Draws the small list icons in code, so no image files are needed. RowPicture looks an index up
 * in the badge table and caches the result, while ZipBrowserPicture keeps two icons of its own;
 * both paint through Draw.
 */
#include "library/ui/row_pictures.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace trovela {

namespace {

struct Badge {
    int index;
    const char* letter;
    QRgb colour;
    bool member;  // a corner mark: the song lives inside an archive
};

// Indexes 5 to 7 repeat 1 to 3 with the corner mark. An index not listed here gets an empty icon.
constexpr Badge kBadges[] = {
    {1, "M", 0xff3a6ea5, false}, {2, "K", 0xffb0392b, false}, {3, "T", 0xff2e8b57, false},
    {4, "Z", 0xff8a6d3b, false}, {5, "M", 0xff3a6ea5, true},  {6, "K", 0xffb0392b, true},
    {7, "T", 0xff2e8b57, true},  {8, "#", 0xff777777, false}, {11, "\u266a", 0xff6a3d9a, false},
    {15, "\u266b", 0xffc2185b, false}, {29, "V", 0xff00838f, false},
};

QIcon Draw(const char* letter, QColor colour, bool member) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    if (member) {
        painter.setBrush(QColor(0xe0, 0xb0, 0x40));
        painter.drawRect(QRectF(10, 10, 6, 6));
    }
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // With the corner mark the letter's box shrinks to 12 by 13, which moves its centre from (8,
    // 8) to (6, 6.5), away from the mark.
    painter.drawText(QRect(0, 0, member ? 12 : 16, member ? 13 : 16), Qt::AlignCenter,
                     QString::fromUtf8(letter));
    return QIcon(pixmap);
}

}  // namespace

QIcon RowPicture(int index) {
    static QHash<int, QIcon> cache;
    if (auto it = cache.constFind(index); it != cache.constEnd()) return *it;
    QIcon icon;
    for (const Badge& b : kBadges)
        if (b.index == index) icon = Draw(b.letter, QColor::fromRgba(b.colour), b.member);
    // Empty icons are cached too, so an unknown index searches the table once.
    cache.insert(index, icon);
    return icon;
}

QIcon ZipBrowserPicture(bool membersShown) {
    // Drawn on the first call, since a QPixmap needs the application object to exist.
    static const QIcon closed = Draw("Z", QColor(0x8a, 0x6d, 0x3b), false);
    static const QIcon open = Draw("Z", QColor(0xd0, 0x90, 0x20), true);
    return membersShown ? open : closed;
}

}  // namespace trovela
