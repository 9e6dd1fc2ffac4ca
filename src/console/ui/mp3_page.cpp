/*
 * Builds the MP3 page and ties its controls to three receivers: the player, the output filter and
 * the stored settings. A user's change runs through the handlers made in Connect, which pass it to
 * the player when one is loaded, put filter values into the filter's atomics, and store most of
 * them. Values coming the other way, from settings or from the player, are set with FMoving on, so
 * that showing them does not store them again. StartOptions gathers what the page shows for the
 * start of the next song.
 */
#include "console/ui/mp3_page.h"

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <span>

#include "console/mp3_commands.h"
#include "platform/registry_store.h"
#include "settings/karaoke_settings.h"
#include "settings/library_settings.h"

namespace trovela {

namespace {

QSlider* MakeFader(QWidget* parent, const QString& name, Qt::Orientation orientation, int min,
                   int max, int value) {
    auto* fader = new QSlider(orientation, parent);
    fader->setObjectName(name);
    // The range comes first, because a slider clamps its value to the range it has at that moment.
    fader->setRange(min, max);
    fader->setValue(value);
    return fader;
}

QLabel* SmallLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

TMp3Page::TMp3Page(QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheet2");
    // The widgets must exist before Connect ties handlers to them. Their first values are also set
    // before anything listens, so building the page sends and stores nothing.
    BuildWidgets();
    Connect();
}

TMp3Page::~TMp3Page() = default;

// Null selects the page's own FOwnFilter. The gain is taken from FOwnFilter and not from its
// fader, because the fader may be resting at kMp3GainShownUnset while another gain is in effect.
void TMp3Page::SetFilter(TMp3FilterSettings* filter) {
    FFilter = filter != nullptr ? filter : &FOwnFilter;
    // The filter starts from what the page shows.
    FFilter->EffectGain.store(FOwnFilter.EffectGain.load());
    FFilter->VocalRemove.store(FVocal->isChecked());
    FFilter->VocalAmount.store(FVocalAmount->value());
    FFilter->EchoOn.store(FEcho->isChecked());
    FFilter->EchoSpeedLevel.store(FEchoSpeed->value());
}

void TMp3Page::BuildWidgets() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    auto* row = new QHBoxLayout;
    outer->addLayout(row, 1);

    // Volume and balance.
    auto* level = new QGroupBox("Volume", this);
    auto* levelGrid = new QGridLayout(level);
    FVolume = MakeFader(level, "GFader17", Qt::Vertical, 0, 100, kMp3VolumeInitial);
    FVolume->setToolTip("Volume");
    levelGrid->addWidget(FVolume, 0, 0, 1, 3, Qt::AlignHCenter);
    FBalance = MakeFader(level, "GFader18", Qt::Horizontal, 0, 100, kMp3BalanceCentre);
    FBalance->setToolTip("Balance");
    FBalance->setMinimumWidth(100);
    levelGrid->addWidget(SmallLabel("Left", level), 1, 0);
    levelGrid->addWidget(FBalance, 1, 1);
    levelGrid->addWidget(SmallLabel("Right", level), 1, 2);
    row->addWidget(level);

    // The equalizer.
    auto* eq = new QGroupBox("Equalizer", this);
    auto* eqGrid = new QGridLayout(eq);
    eqGrid->setHorizontalSpacing(2);
    for (int n = 0; n < TMp3Equalizer::kFaders; ++n) {
        // Object names count from 1, so bands 0 to 15 become GFader1 to GFader16, just below the
        // volume's GFader17.
        QSlider* fader = MakeFader(eq, QStringLiteral("GFader%1").arg(n + 1), Qt::Vertical,
                                   TMp3Equalizer::kMin, TMp3Equalizer::kMax, 0);
        fader->setToolTip(QString::number(n + 1));
        FBands[static_cast<std::size_t>(n)] = fader;
        eqGrid->addWidget(fader, 0, n, Qt::AlignHCenter);
        eqGrid->addWidget(SmallLabel(QString::number(n + 1), eq), 1, n);
    }
    auto* eqButtons = new QHBoxLayout;
    FActive = new QCheckBox("Active", eq);
    FActive->setObjectName("ActEqu");
    FReset = new QPushButton("Reset", eq);
    FReset->setObjectName("EqReset");
    eqButtons->addWidget(FActive);
    eqButtons->addStretch(1);
    eqButtons->addWidget(FReset);
    eqGrid->addLayout(eqButtons, 2, 0, 1, TMp3Equalizer::kFaders);
    row->addWidget(eq, 1);

    // Effects: vocal removal, echo, gain.
    auto* effects = new QGroupBox("Effects", this);
    auto* fx = new QGridLayout(effects);
    FVocal = new QCheckBox("Vocal remove", effects);
    FVocal->setObjectName("VocalRemove");
    FVocalAmount = MakeFader(effects, "GFader21", Qt::Horizontal, 0, 100, 100);
    FVocalAmount->setToolTip("Vocal remove");
    fx->addWidget(FVocal, 0, 0, 1, 3);
    fx->addWidget(FVocalAmount, 1, 0, 1, 3);
    FEcho = new QCheckBox("Echo", effects);
    FEcho->setObjectName("Echo");
    FEchoSpeed = MakeFader(effects, "GFader19", Qt::Horizontal, 50, 200, kMp3EchoSpeedRest);
    FEchoSpeed->setToolTip("Echo");
    fx->addWidget(FEcho, 2, 0, 1, 3);
    fx->addWidget(SmallLabel("Low", effects), 3, 0);
    fx->addWidget(FEchoSpeed, 3, 1);
    fx->addWidget(SmallLabel("High", effects), 3, 2);
    FGain = MakeFader(effects, "GFader20", Qt::Horizontal, 0, 200, kMp3GainShownUnset);
    FGain->setToolTip("Gain");
    fx->addWidget(SmallLabel("Gain", effects), 4, 0, 1, 3, Qt::AlignLeft);
    fx->addWidget(SmallLabel("Low", effects), 5, 0);
    fx->addWidget(FGain, 5, 1);
    fx->addWidget(SmallLabel("High", effects), 5, 2);
    fx->setRowStretch(6, 1);
    for (QSlider* fader : {FVocalAmount, FEchoSpeed, FGain}) fader->setMinimumWidth(140);
    row->addWidget(effects);

    // Output and pitch.
    auto* output = new QHBoxLayout;
    FDirectSound = new QCheckBox("DirectSound", this);
    FDirectSound->setObjectName("DSound");
    FPitch = MakeFader(this, "Pitch", Qt::Horizontal, 500, 1500, kMp3PitchRest);
    FPitch->setToolTip(QString::number(kMp3PitchRest));
    FPitch->setEnabled(false);  // the pitch stage belongs to the DirectSound output
    output->addWidget(FDirectSound);
    output->addWidget(new QLabel("Pitch", this));
    output->addWidget(FPitch, 1);
    // Key and tempo apart from each other (the pitch fader changes both).
    FKey = new QSpinBox(this);
    FKey->setObjectName("Key");
    FKey->setRange(-6, 6);
    FKey->setSuffix(" st");
    FKey->setToolTip("Key change in semitones; the tempo stays");
    FTempo = new QSpinBox(this);
    FTempo->setObjectName("Tempo");
    FTempo->setRange(50, 150);
    FTempo->setValue(100);
    FTempo->setSuffix(" %");
    FTempo->setToolTip("Tempo; the key stays");
    output->addSpacing(12);
    output->addWidget(new QLabel("Key", this));
    output->addWidget(FKey);
    output->addWidget(new QLabel("Tempo", this));
    output->addWidget(FTempo);
    outer->addLayout(output);

    FName = new QLabel(this);
    FName->setObjectName("Name");
    FName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FFrequency = new QLabel(this);
    FFrequency->setObjectName("Frequency");
    for (QLabel* label : {FName, FFrequency}) {
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        // Keeps room for a line of text while the label is empty.
        label->setMinimumHeight(label->fontMetrics().height() + 4);
        // The text's width is ignored, so a long path cannot force the page wider.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        outer->addWidget(label);
    }

    // Sends the events of these two faders through eventFilter, which looks for double clicks.
    for (QSlider* fader : {FBalance, FEchoSpeed}) fader->installEventFilter(this);
}

void TMp3Page::Connect() {
    connect(FVolume, &QSlider::valueChanged, this, [this](int value) {
        if (!FMoving) SendVolume(value);
    });
    connect(FBalance, &QSlider::valueChanged, this, [this](int value) {
        // The balance goes in the first place and the volume, in SendVolume, in the second, with
        // -1 in the places not meant.
        if (!FMoving && PlayerReady()) FPlayer->SetVolume(value, -1, -1);
    });
    for (int n = 0; n < TMp3Equalizer::kFaders; ++n)
        connect(FBands[static_cast<std::size_t>(n)], &QSlider::valueChanged, this,
                [this, n](int value) { BandMoved(n, value); });
    connect(FActive, &QCheckBox::toggled, this, [this](bool on) {
        // Set before sending, because Heard picks the table or the flat one by this flag.
        // Switching off therefore sends the flat table.
        FEqualizer.SetActive(on);
        SendEqualizer();
        WriteValue("activequalizer", on ? 1 : 0);
    });
    connect(FReset, &QPushButton::clicked, this, [this] {
        // Each fader that moves runs BandMoved, so the table is stored once per changed band.
        // Bands 16 to 31 have no fader and stay.
        for (QSlider* fader : FBands) fader->setValue(0);
    });
    connect(FVocal, &QCheckBox::toggled, this, [this](bool on) {
        FFilter->VocalRemove.store(on);
        WriteValue("removevocal", on ? 1 : 0);
    });
    connect(FVocalAmount, &QSlider::valueChanged, this, [this](int value) {
        FFilter->VocalAmount.store(value);
        WriteValue("fader21", value);
    });
    connect(FEcho, &QCheckBox::toggled, this, [this](bool on) {
        FFilter->EchoOn.store(on);
        WriteValue("echo", on ? 1 : 0);
    });
    connect(FEchoSpeed, &QSlider::valueChanged, this, [this](int value) {
        FFilter->EchoSpeedLevel.store(value);
        WriteValue("fader19", value);
    });
    connect(FGain, &QSlider::valueChanged, this, [this](int value) {
        // A value set by the program may be only the resting display, so it must not become the
        // gain.
        if (FMoving) return;
        FGainShownOnly = false;
        // Kept in FOwnFilter as well, since SetFilter and StoreKaraSettings read the gain from
        // there whichever filter is in use.
        FOwnFilter.EffectGain.store(value);
        FFilter->EffectGain.store(value);
        WriteValue("volv", value);
    });
    connect(FPitch, &QSlider::valueChanged, this, [this](int value) {
        FPitch->setToolTip(QString::number(value));
        if (PlayerReady()) FPlayer->SetPitch(value);
    });
    connect(FKey, &QSpinBox::valueChanged, this, [this](int value) {
        if (PlayerReady()) FPlayer->SetKey(value);
    });
    connect(FTempo, &QSpinBox::valueChanged, this, [this](int value) {
        if (PlayerReady()) FPlayer->SetTempo(value);
    });
    connect(FDirectSound, &QCheckBox::toggled, this, [this](bool on) {
        FPitch->setEnabled(on);
        // Not held back by FMoving: when ApplyKaraSettings flips the box, a loaded player changes
        // its output, and only the storing is skipped.
        if (PlayerReady()) FPlayer->OpenOutput(Mp3OutputDevice(on));
        WriteValue("dsound", on ? 1 : 0);
    });
}

// Setting the value here fires valueChanged as a drag does, so the reset also reaches the player
// or the filter. Returning true keeps the slider from handling the double click itself.
bool TMp3Page::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        // A double click puts the balance back in the centre and the echo speed at rest.
        if (watched == FBalance) {
            FBalance->setValue(kMp3BalanceCentre);
            return true;
        }
        if (watched == FEchoSpeed) {
            FEchoSpeed->setValue(kMp3EchoSpeedRest);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TMp3Page::PlayerReady() const {
    // Before the first song the player is not loaded: it takes the page's values then.
    return FPlayer != nullptr && FPlayer->IsLoaded();
}

void TMp3Page::SendVolume(int volume) {
    if (PlayerReady()) FPlayer->SetVolume(-1, volume, -1);
}

// The table takes the value in any case. It is sent only when SetBand says the player is to hear
// it, and stored only when the move did not come from the program.
void TMp3Page::BandMoved(int fader, int value) {
    if (FEqualizer.SetBand(fader, value)) SendEqualizer();
    if (!FMoving) WriteEqualizer();
}

void TMp3Page::SendEqualizer() {
    if (PlayerReady()) FPlayer->SetEqualizer(FEqualizer.Heard());
}

// Does nothing without a registry or while FMoving is on, so handlers can call it without checking
// either.
void TMp3Page::WriteValue(const char* name, int value) {
    if (FRegistry != nullptr && !FMoving) WriteKaraInteger(*FRegistry, name, value);
}

void TMp3Page::WriteEqualizer() {
    if (FRegistry == nullptr) return;
    const TEqualizerTable& table = FEqualizer.Table();
    // The length given is the number of entries, which covers the whole table only as long as an
    // entry is one byte.
    WriteKaraBinary(*FRegistry, "equalizer",
                    std::span(reinterpret_cast<const std::uint8_t*>(table.data()), table.size()));
}

// Shows the stored settings without writing them back. FMoving is on throughout, but the handlers
// still run, so the filter and a loaded player follow the controls that change.
void TMp3Page::ApplyKaraSettings(const KaraSettings& s) {
    FMoving = true;
    // Loaded twice on purpose. If a band is stored as 10 on the left and -5 on the right, its
    // fader moving to 10 puts 10 in both channels, and the second load brings the -5 back.
    FEqualizer.Load(s.equalizer, s.equalizerActive);
    for (int n = 0; n < TMp3Equalizer::kFaders; ++n)
        FBands[static_cast<std::size_t>(n)]->setValue(s.equalizer[static_cast<std::size_t>(n)]);
    // The faders wrote what they show into both channels: the stored table stays as it was.
    FEqualizer.Load(s.equalizer, s.equalizerActive);
    FActive->setChecked(s.equalizerActive);
    FVocal->setChecked(s.vocalRemove);
    FVocalAmount->setValue(std::clamp(s.vocalAmount, 0, 100));
    FEcho->setChecked(s.echo);
    FEchoSpeed->setValue(std::clamp(s.echoSpeedLevel, 50, 200));
    FDirectSound->setChecked(s.directSound);
    // Set directly too, because a box already in the stored state sends no toggled signal.
    FPitch->setEnabled(s.directSound);
    const int gain = std::clamp(s.effectGain, 0, 200);
    // The fader's handler returns at once while FMoving is on, so the gain has to be put here by
    // hand.
    FOwnFilter.EffectGain.store(gain);
    ApplyMp3Filter(s, *FFilter);
    // The gain fader shows its stored value once one was stored.
    const bool stored = FRegistry != nullptr && FRegistry->ValueExists(kKaraKey, "volv");
    FGainShownOnly = !stored;
    // Without a registry or a stored value, a gain of 120 stays 120 in FOwnFilter while the fader
    // shows 80.
    FGain->setValue(stored ? gain : kMp3GainShownUnset);
    // Left on, it would keep the user's later changes from being stored.
    FMoving = false;
}

// The table comes from FEqualizer and not from the faders, which cover only 16 bands and do not
// follow a table the player reported. The gain comes from FOwnFilter because its fader may show
// only the resting value.
void TMp3Page::StoreKaraSettings(KaraSettings& s) const {
    s.equalizer = FEqualizer.Table();
    s.equalizerActive = FActive->isChecked();
    s.vocalRemove = FVocal->isChecked();
    s.vocalAmount = FVocalAmount->value();
    s.echo = FEcho->isChecked();
    s.echoSpeedLevel = FEchoSpeed->value();
    s.effectGain = FOwnFilter.EffectGain.load();
    s.directSound = FDirectSound->isChecked();
}

// Changes made while no player is loaded are not sent anywhere, so these values are how volume,
// balance, pitch, key and tempo reach the first song.
TMp3StartOptions TMp3Page::StartOptions(bool startPaused) const {
    TMp3StartOptions options;
    options.directSound = FDirectSound->isChecked();
    options.pitch = FPitch->value();
    options.volume = FVolume->value();
    options.balance = FBalance->value();
    options.key = FKey->value();
    options.tempo = FTempo->value();
    options.startPaused = startPaused;
    return options;
}

void TMp3Page::ShowStreamInfo(int level, int layer, int bitrate, int frequencyHz, int mode) {
    FFrequency->setText(QString::fromStdString(Mp3StreamInfoText(level, layer, bitrate, frequencyHz, mode)));
}

void TMp3Page::ShowName(const std::string& path) {
    FName->setText(QFile::decodeName(QByteArray::fromStdString(path)));
    // The label may cut a long path, so the tooltip carries it whole.
    FName->setToolTip(FName->text());
}

void TMp3Page::ClearLabels() {
    FName->clear();
    FName->setToolTip(QString());
    FFrequency->clear();
}

// Setting the slider calls its handler before setValue returns, so the flag covers it and the
// volume is not sent back to the player. The flag is not counted: a call made inside
// ApplyKaraSettings would switch it off too early.
void TMp3Page::ShowVolume(int volume) {
    FMoving = true;
    FVolume->setValue(volume);
    FMoving = false;
}

// Quiet in the same way as ShowVolume, so a balance that is only being shown is not sent out
// again.
void TMp3Page::ShowBalance(int balance) {
    FMoving = true;
    FBalance->setValue(balance);
    FMoving = false;
}

void TMp3Page::EqualizerReported(const TEqualizerTable& table) {
    // The faders stay put, so the next one moved changes its own band within the reported table,
    // and that whole table is then stored.
    FEqualizer.Reported(table);
}

}  // namespace trovela
