/*
 * Lays out two rows of playback controls and turns what the user does with them into signals;
 * nothing is played or counted here. The owner listens to the signals, acts, and reports the
 * resulting state back through ShowPosition, SetJukeboxDown, SetCountUp and SetMode. The two
 * checkable buttons show what the owner last set, not what was clicked. Position updates from the
 * owner are kept apart from moves by the user with the FShowing flag.
 */
#include "library/ui/transport_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

#include "library/play_dispatch.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// Makes a flat tool button, appends it to the row and returns it for connecting. The calls' order
// is therefore the order on screen, and the parent widget owns the button.
QToolButton* Button(QWidget* parent, QHBoxLayout* row, const char* name, QStyle::StandardPixmap icon,
                    const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    row->addWidget(b);
    return b;
}

QString TimeText(std::int64_t ms) {
    return QString::fromStdString(FormatTimeDisplay(ms));
}

}  // namespace

TTransportBar::TTransportBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TransportBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    FPlay = Button(this, row, "PlayBtn", QStyle::SP_MediaPlay, QStringLiteral("Play"));
    FPause = Button(this, row, "PauseBtn", QStyle::SP_MediaPause, QStringLiteral("Pause"));
    FStop = Button(this, row, "StopBtn", QStyle::SP_MediaStop, QStringLiteral("Stop"));
    FJukebox = Button(this, row, "PlayJuke", QStyle::SP_BrowserReload,
                      UiText("jukeonoff", "Marche/Arret du jukebox"));
    FJukebox->setCheckable(true);
    FPosition = new QSlider(Qt::Horizontal, this);
    FPosition->setObjectName(QStringLiteral("PositionBar"));
    FPosition->setRange(0, 200);
    FPosition->setMinimumWidth(120);
    row->addWidget(FPosition, 1);
    FCurrent = new QLabel(TimeText(0), this);
    FCurrent->setObjectName(QStringLiteral("CurrentTime"));
    row->addWidget(FCurrent);
    FTotal = new QLabel(TimeText(0), this);
    FTotal->setObjectName(QStringLiteral("TotalTime"));
    row->addWidget(FTotal);
    FCount = Button(this, row, "CountBtn", QStyle::SP_ArrowUp, QStringLiteral("up/down Count"));
    FCount->setCheckable(true);
    FVolume = new QSpinBox(this);
    FVolume->setObjectName(QStringLiteral("VolumeBox"));
    FVolume->setRange(-127, 127);
    row->addWidget(FVolume);

    connect(FPlay, &QToolButton::clicked, this, &TTransportBar::PlayClicked);
    connect(FPause, &QToolButton::clicked, this, &TTransportBar::PauseClicked);
    connect(FStop, &QToolButton::clicked, this, &TTransportBar::StopClicked);
    connect(FJukebox, &QToolButton::clicked, this, [this] {
        // The button follows the jukebox's state, not the click.
        FJukebox->setChecked(!FJukebox->isChecked());
        emit JukeboxClicked();
    });
    // As with the jukebox button: Qt has already flipped the check mark when clicked() arrives, so
    // it is flipped back and waits for SetCountUp. setChecked() does not emit clicked(), so this
    // cannot call itself.
    connect(FCount, &QToolButton::clicked, this, [this] {
        FCount->setChecked(!FCount->isChecked());
        emit CountClicked();
    });
    // Fires for drags, keys and setValue() alike; FShowing filters out the changes made by
    // ShowPosition.
    connect(FPosition, &QSlider::valueChanged, this, [this](int value) {
        if (!FShowing) emit PositionMoved(value);
    });
    // Unlike the position bar this has no guard, so setting the box's value from code also emits
    // VolumeChanged when the value differs.
    connect(FVolume, &QSpinBox::valueChanged, this, &TTransportBar::VolumeChanged);
}

// The flag works because setValue() emits valueChanged before it returns; a queued connection
// would see it already cleared. The slider clamps the value to its range, so 250 shows as 200. The
// two times are in milliseconds and are shown independently of the bar.
void TTransportBar::ShowPosition(int bar, std::int64_t currentMs, std::int64_t totalMs) {
    FShowing = true;
    FPosition->setValue(bar);
    FShowing = false;
    FCurrent->setText(TimeText(currentMs));
    FTotal->setText(TimeText(totalMs));
}

// Sets the check mark without emitting JukeboxClicked, so the owner can call it from its handler
// for that signal.
void TTransportBar::SetJukeboxDown(bool down) {
    FJukebox->setChecked(down);
}

void TTransportBar::SetCountUp(bool up) {
    FCount->setChecked(up);
}

TJukeboxControls::TJukeboxControls(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("JukeboxControls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    QToolButton* previous = Button(this, row, "PrevSong", QStyle::SP_MediaSkipBackward,
                                   UiText("prevsong", "Chanson précédente"));
    QToolButton* next = Button(this, row, "NextSong", QStyle::SP_MediaSkipForward,
                               UiText("nextsong", "Chanson suivante"));
    FMode = new QComboBox(this);
    // The position of an entry is the mode number that Mode() returns and ModeChanged carries: 0
    // normal, 1 random, 2 from the selection, 3 the empty entry. Inserting or reordering entries
    // changes the meaning of those numbers for callers.
    FMode->setObjectName(QStringLiteral("JukeMode"));
    FMode->addItem(UiText("normal", "Normal"));
    FMode->addItem(UiText("random", "Aléatoire"));
    FMode->addItem(UiText("fsel", "Depuis la sélection"));
    FMode->addItem(QString());
    row->addWidget(FMode);
    row->addStretch(1);
    connect(previous, &QToolButton::clicked, this, &TJukeboxControls::PreviousClicked);
    connect(next, &QToolButton::clicked, this, &TJukeboxControls::NextClicked);
    // Connected after the entries are added, because the first addItem() moves the current index
    // from -1 to 0 and would emit ModeChanged during construction.
    connect(FMode, &QComboBox::currentIndexChanged, this, &TJukeboxControls::ModeChanged);
}

int TJukeboxControls::Mode() const {
    return FMode->currentIndex();
}

// Emits ModeChanged when the mode differs from the present one, just as a choice by the user does;
// setting the same mode again is silent.
void TJukeboxControls::SetMode(int mode) {
    FMode->setCurrentIndex(mode);
}

}  // namespace trovela
