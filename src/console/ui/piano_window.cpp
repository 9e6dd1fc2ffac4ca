/*
 * Builds a fixed-size tool window with a keyboard on the left and a channel choice on the right,
 * and mirrors the played notes of the chosen channel on the keys. The choice is usable only
 * between SongLoaded and SongStopped. Whenever the channel may change, the shown keys are released
 * first, because the note-offs of the old channel are no longer followed.
 */
#include "console/ui/piano_window.h"

#include <QComboBox>
#include <QHideEvent>
#include <QLabel>
#include <algorithm>

#include "console/ui/midi_keyboard.h"

namespace trovela {

TPiano1::TPiano1(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName("Piano1");
    setWindowTitle(" Piano");
    setFixedSize(kClientWidth, kClientHeight);

    FKeys = new TMIDIKeys(this);
    FKeys->setObjectName("MIDIKeys");
    FKeys->setGeometry(0, 0, kKeysWidth, kClientHeight);
    FKeys->SetWhiteBrush(QColor(0xF4, 0xF3, 0xEE));
    FKeys->SetBlackBrush(Qt::black);
    FKeys->SetMIDIDevice(-1);

    FChanLabel = new QLabel("Chan.", this);
    FChanLabel->setObjectName("Label1");
    QFont small = FChanLabel->font();
    // A font sized in pixels reports a point size of -1; the lower bound of 6 covers that case
    // too.
    small.setPointSize(std::max(6, small.pointSize() - 2));
    FChanLabel->setFont(small);
    FChanLabel->setGeometry(kKeysWidth + 2, 2, kClientWidth - kKeysWidth - 4, 16);

    FCanal = new QComboBox(this);
    FCanal->setObjectName("Canal");
    for (int i = 1; i <= 16; ++i) FCanal->addItem(QString::number(i));
    FCanal->setCurrentIndex(0);
    FCanal->setGeometry(kKeysWidth + 1, 20, kClientWidth - kKeysWidth - 2, 24);
    FCanal->setEnabled(false);
    // Connected after the list is filled and its first entry selected, so the setup does not run
    // CanalChange.
    connect(FCanal, &QComboBox::currentIndexChanged, this, [this](int) { CanalChange(); });
}

TPiano1::~TPiano1() = default;

void TPiano1::Toggle() {
    if (isVisible())
        hide();
    else
        show();
}

void TPiano1::CloseKeyboardDevice() {
    FKeys->CloseDevice();
}

void TPiano1::SongLoaded(int lyricChannel) {
    FCanal->setEnabled(true);
    FKeys->ReleaseAll();
    // Selecting the index already current emits no signal and CanalChange does not run, hence the
    // explicit release above.
    FCanal->setCurrentIndex(lyricChannel & 0x0F);
}

void TPiano1::SongStopped() {
    FCanal->setEnabled(false);
    FKeys->ReleaseAll();
}

int TPiano1::SelectedChannel() const {
    return FCanal->currentIndex();
}

void TPiano1::ShowPlayerEvent(std::uint32_t message) {
    if (!isVisible()) return;
    const int status = static_cast<int>(message & 0xFF);
    const int kind = status & 0xF0;
    if (kind != 0x80 && kind != 0x90) return;
    if ((status & 0x0F) != SelectedChannel()) return;
    const int key = static_cast<int>((message >> 8) & 0x7F);
    const int velocity = static_cast<int>((message >> 16) & 0x7F);
    // A note-on with velocity 0 counts as a release. For 0x403C90 the key is 60 and the velocity
    // 64, so the key is shown.
    FKeys->SetKeyShown(key, kind == 0x90 && velocity > 0);
}

void TPiano1::CanalChange() {
    FKeys->ReleaseAll();
}

// Spontaneous hide events come from the window system, for example on minimizing; the device stays
// open for those.
void TPiano1::hideEvent(QHideEvent* event) {
    // A hidden keyboard cannot be played: give its device back.
    if (!event->spontaneous()) CloseKeyboardDevice();
    QWidget::hideEvent(event);
}

}  // namespace trovela
