/*
 * Builds a small fixed-size start window and keeps its picture and status line up to date. Both
 * pictures are drawn once, in the constructor, so swapping them later just changes which label is
 * visible. SetStatus and ShowSecondImage paint at once when the window is on screen, since a busy
 * start may not return to the event loop for a while. Before that they simply record the new
 * state.
 */
#include "library/ui/splash.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace trovela {

TSplash::TSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("Splash");
    setFixedSize(kClientWidth, kClientHeight);
    // The status line takes its height from the window: 105 - 15 leaves pictures of 269 x 90, and
    // the label starts at y = 90.
    const QSize pictureSize(kClientWidth, kClientHeight - kStatusHeight);
    FImage1 = new QLabel(this);
    FImage1->setObjectName("Image1");
    FImage1->setGeometry(QRect(QPoint(0, 0), pictureSize));
    FImage1->setPixmap(Picture(false, pictureSize));
    FImage2 = new QLabel(this);
    FImage2->setObjectName("Image2");
    FImage2->setGeometry(FImage1->geometry());
    FImage2->setPixmap(Picture(true, pictureSize));
    FImage2->hide();
    FLabel1 = new QLabel(this);
    FLabel1->setObjectName("Label1");
    FLabel1->setAlignment(Qt::AlignCenter);
    FLabel1->setGeometry(0, kClientHeight - kStatusHeight, kClientWidth, kStatusHeight);
    // Goes through SetStatus so that this text is also the first entry of Statuses(); FLabel1 must
    // exist by then.
    SetStatus(QStringLiteral("Initialisation"));
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        QRect place(QPoint(0, 0), size());
        place.moveCenter(screen->geometry().center());
        move(place.topLeft());
    }
}

void TSplash::SetStatus(const QString& text) {
    FLabel1->setText(text);
    FStatuses.push_back(text);
    // repaint() draws the label without waiting for the event loop. processEvents() then handles
    // whatever else is pending, so other slots can run before this call returns.
    if (isVisible()) {
        FLabel1->repaint();
        QCoreApplication::processEvents();
    }
}

QString TSplash::Status() const {
    return FLabel1->text();
}

void TSplash::ShowSecondImage(bool second) {
    FImage1->setVisible(!second);
    FImage2->setVisible(second);
    if (isVisible()) repaint();
}

bool TSplash::SecondImageShown() const {
    // isHidden() reads the label's own state; isVisible() would be false for both pictures until
    // the window itself is shown.
    return !FImage2->isHidden();
}

QPixmap TSplash::Picture(bool sung, QSize size) {
    QPixmap picture(size);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor(0, 0, 255));
    gradient.setColorAt(1, QColor(0, 0, 128));
    painter.fillRect(picture.rect(), gradient);
    QFont font(QStringLiteral("Comic Sans MS"));
    font.setPixelSize(size.height() / 2);
    font.setBold(true);
    painter.setFont(font);
    // Shortening the rectangle at the bottom lifts the centred text a little: at height 90 the
    // font is 45 pixels high and the rectangle loses 11.
    const QRect text = picture.rect().adjusted(0, 0, 0, -size.height() / 8);
    painter.setPen(Qt::black);
    // The black copy, 2 pixels right and down, is a shadow and has to be drawn before the coloured
    // text that covers it.
    painter.drawText(text.translated(2, 2), Qt::AlignCenter, QStringLiteral("Trovela"));
    // Before: the lyric colour; after: the colour of sung text.
    painter.setPen(sung ? QColor(0, 255, 0) : QColor(255, 255, 0));
    painter.drawText(text, Qt::AlignCenter, QStringLiteral("Trovela"));
    return picture;
}

}  // namespace trovela
