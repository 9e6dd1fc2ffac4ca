#include "lyrics/ui/control_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QSlider>
#include <QToolButton>

#include "lyrics/ui/lyric_fonts.h"

namespace trovela {

TKaraControlPanel::TKaraControlPanel(QWidget* parent, TLyricColor color, bool pinned)
    : QFrame(parent) {
    setObjectName("Panel1");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    auto button = [this, row](const char* name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        row->addWidget(b);
        return b;
    };
    button("PlayJuke", "Juke", "Juke-Box");
    button("JukePreviews", "|<", "Chanson précédente");
    button("Play", ">", "Lecture");
    button("Pause", "||", "Pause");
    button("Stop", "[]", "Arret");
    button("JukeNext", ">|", "Chanson suivante");
    button("Directories", "Dir", "Directories");
    button("Midi", "Midi", "Midi");
    button("Piano", "Piano", "Piano");
    FPinButton = button("Top", "Top", "Top");
    FPinButton->setCheckable(true);
    FPinButton->setChecked(pinned);
    connect(FPinButton, &QToolButton::toggled, this, &TKaraControlPanel::PinToggled);
    button("UpDownCount", "+/-", "up/down Count");
    auto* track = new QSlider(Qt::Horizontal, this);
    track->setObjectName("TrackBar1");
    track->setRange(0, 200);
    row->addWidget(track, 1);
    auto label = [this, row](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        row->addWidget(l);
        return l;
    };
    label("TimeDisplay1", "00:00:00.00");
    label("TimeDisplay2", "00:00:00.00");
    button("VolumeDown", "-", "Volume");
    button("VolumeUp", "+", "Volume");
    FLPanel = label("LPanel", "");
    setFixedHeight(kHeight);
    hide();
}

void TKaraControlPanel::SetColor(TLyricColor color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    setPalette(pal);
}

void TKaraControlPanel::SetPinned(bool pinned) {
    FPinButton->setChecked(pinned);
}

int TKaraControlPanel::PinHeight() const {
    return FPinButton->height();
}

void TKaraControlPanel::SetCaption(const QString& caption) {
    FLPanel->setText(caption);
}

}  // namespace trovela
