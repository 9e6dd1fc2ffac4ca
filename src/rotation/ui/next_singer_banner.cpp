/*
 * Draws a caption with a countdown over the lower part of a window. Show stores the text and the
 * count, draws at once through Tick and starts a one-second timer. Tick rewrites the label, lowers
 * the count and has Place fit the label to the window. An event filter on the window calls Place
 * again when it is resized.
 */
#include "rotation/ui/next_singer_banner.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "library/ui/path_text.h"

namespace trovela {

TNextSingerBanner::TNextSingerBanner(QWidget& over) : QObject(&over), FOver(&over) {
    FLabel = new QLabel(&over);
    FLabel->setObjectName(QStringLiteral("NextSingerBanner"));
    FLabel->setAlignment(Qt::AlignCenter);
    FLabel->setWordWrap(true);
    FLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    FLabel->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(0, 0, 0, 170); color: white; padding: 10px;"
        " border-radius: 8px; }"));
    FLabel->hide();
    FTimer = new QTimer(this);
    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, &TNextSingerBanner::Tick);
    over.installEventFilter(this);
}

TNextSingerBanner::~TNextSingerBanner() {
    if (FOver != nullptr) FOver->removeEventFilter(this);
}

void TNextSingerBanner::Show(const QString& caption, int seconds) {
    if (caption.isEmpty()) {
        Hide();
        return;
    }
    FCaption = caption;
    FSecondsLeft = std::max(seconds, 0);
    // With 3 seconds the label reads 3 at once, then 2, 1 and 0 a second apart; the count is then
    // -1 and the next tick only stops the timer.
    Tick();
    FTimer->start();
}

void TNextSingerBanner::Hide() {
    FTimer->stop();
    FLabel->hide();
    FCaption.clear();
}

bool TNextSingerBanner::Showing() const {
    // The second half covers a hidden window: the label is then not visible although its countdown
    // runs.
    return FLabel->isVisible() || (!FCaption.isEmpty() && FTimer->isActive());
}

QString TNextSingerBanner::Text() const {
    return FLabel->text();
}

void TNextSingerBanner::Tick() {
    if (FSecondsLeft < 0) {
        // The call is due: the next song's start hides the banner, until then it stays.
        FTimer->stop();
        return;
    }
    // The count follows the first line; further lines (the singer after) come below it.
    const qsizetype end = FCaption.indexOf(QLatin1Char('\n'));
    // Without a line break end is -1, and left(-1) gives the whole caption.
    QString text = Formatted("rotbannernext", "Suivant : %s", FCaption.left(end)) +
                   QStringLiteral("  (%1)").arg(FSecondsLeft);
    if (end >= 0) text += FCaption.mid(end);
    FLabel->setText(text);
    --FSecondsLeft;
    Place();
    FLabel->show();
    FLabel->raise();
}

void TNextSingerBanner::Place() {
    if (FOver == nullptr) return;
    QFont font = FLabel->font();
    // In a 1920 by 1080 window the font is 67 pixels, the label 1728 wide and 96 from the left,
    // with 90 pixels below it.
    font.setPixelSize(std::max(16, FOver->height() / 16));
    FLabel->setFont(font);
    const int width = FOver->width() * 9 / 10;
    const int height = FLabel->heightForWidth(width) > 0 ? FLabel->heightForWidth(width)
                                                         : FLabel->sizeHint().height();
    FLabel->setGeometry((FOver->width() - width) / 2, FOver->height() - height - FOver->height() / 12,
                        width, height);
}

bool TNextSingerBanner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FOver && event->type() == QEvent::Resize && FLabel->isVisible()) Place();
    return QObject::eventFilter(watched, event);
}

}  // namespace trovela
