/*
 * Shows the clock, a song's size and its path. SetSong keeps the full path in FPath while the
 * label gets a shortened copy, so each resize and PathText work from the whole text.
 */
#include "library/ui/library_status_bar.h"

#include <QLabel>
#include <QTime>
#include <QTimer>

namespace trovela {

TLibraryStatusBar::TLibraryStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("StatusBar1"));
    setSizeGripEnabled(true);
    FClock = new QLabel(this);
    FClock->setObjectName(QStringLiteral("StatusClock"));
    FSize = new QLabel(this);
    FSize->setObjectName(QStringLiteral("StatusSize"));
    FSize->setToolTip(QStringLiteral("Size "));
    FSize->setMinimumWidth(70);
    FPathLabel = new QLabel(this);
    FPathLabel->setObjectName(QStringLiteral("StatusPath"));
    FPathLabel->setToolTip(QStringLiteral("PathName "));
    FPathLabel->setMinimumWidth(70);
    addWidget(FClock);
    addWidget(FSize);
    // The stretch factor gives the path the width the other two labels leave.
    addWidget(FPathLabel, 1);
    FTimer = new QTimer(this);
    connect(FTimer, &QTimer::timeout, this, &TLibraryStatusBar::Tick);
    FTimer->start(1000);
    // Fills the clock at once; the first timeout comes a second later.
    Tick();
}

void TLibraryStatusBar::SetSong(const QString& size, const QString& path) {
    FSize->setText(size);
    FPath = path;
    ShowPath();
}

QString TLibraryStatusBar::SizeText() const {
    return FSize->text();
}

void TLibraryStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    ShowPath();
}

void TLibraryStatusBar::ShowPath() {
    // A label 200 pixels wide leaves 196 for the text; the floor of 20 keeps the width positive
    // while the label is very narrow. Cutting in the middle keeps the file name visible.
    const int width = std::max(FPathLabel->width() - 4, 20);
    FPathLabel->setText(FPathLabel->fontMetrics().elidedText(FPath, Qt::ElideMiddle, width));
}

void TLibraryStatusBar::Tick() {
    FClock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

}  // namespace trovela
