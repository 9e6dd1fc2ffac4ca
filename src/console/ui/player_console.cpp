#include "console/ui/player_console.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDial>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/instrument_names.h"
#include "console/ui/bar_indicator.h"
#include "console/ui/note_display.h"
#include "console/ui/piano_window.h"
#include "lyrics/midi_lyrics.h"
#include "lyrics/ui/karaoke_window.h"
#include "platform/midi_device.h"
#include "platform/periodic_timer.h"
#include "platform/ui/mixer_program.h"
#include "platform/ui/qt_message_poster.h"
#include "platform/ui/window_message_event.h"
#include "platform/window_messages.h"
#include "settings/karaoke_settings.h"
#include "settings/ui/message_boxes.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

// A label that reports clicks (instrument and port labels of the mixer).
class TClickLabel : public QLabel {
  public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (OnClick) OnClick();
        QLabel::mousePressEvent(event);
    }
};

QDial* MakeKnob(QWidget* parent, const char* name) {
    auto* dial = new QDial(parent);
    dial->setObjectName(name);
    dial->setRange(-127, 127);
    dial->setValue(0);
    dial->setNotchesVisible(true);
    dial->setFixedSize(44, 44);
    dial->setToolTip(name);
    return dial;
}

QToolButton* MakeButton(QWidget* parent, const char* name, const QString& text,
                        const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

QLabel* MakeField(QWidget* parent, const char* name, const QString& text) {
    auto* field = new QLabel(text, parent);
    field->setObjectName(name);
    field->setFrameShape(QFrame::Panel);
    field->setFrameShadow(QFrame::Sunken);
    field->setMinimumWidth(48);
    return field;
}

}  // namespace

TKFPlayer::TKFPlayer(TQtMessagePoster& poster, std::unique_ptr<TPeriodicTimer> timer,
                     QWidget* parent)
    : QWidget(parent), FPoster(poster) {
    setObjectName("KFPlayer");
    setWindowTitle("Trovela, It's magic");
    MidiData1.SetPPQN(180);
    TrackOutputs1.SetMidiData(&MidiData1);
    TrackOutputs1.SetDefaultOutputPort(0);
    FProgramOf.fill(kNoProgram);
    FPlayerThread =
        std::make_unique<THPlayer>(TrackOutputs1, *this, FPoster, FUiPoster, std::move(timer));
    FPoster.SetReceiver(TMessageTarget::Console, this);
    BuildWidgets();
    FillOutputChoice();
    ShowChannelPorts();
    // The console previews every key typed in its controls.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

TKFPlayer::~TKFPlayer() {
    if (FPoster.Receiver(TMessageTarget::Console) == this)
        FPoster.SetReceiver(TMessageTarget::Console, nullptr);
    if (FKara != nullptr) {
        FKara->removeEventFilter(this);
        TKaraLinks& links = FKara->Links();
        links.RefreshConsoleFields = nullptr;
        links.ConsoleAutoClose = nullptr;
        links.ShowConsole = nullptr;
        links.HideConsole = nullptr;
        links.ShiftSynchro = nullptr;
        FKara->SetSongClock(nullptr);
        FKara->SetMidiSong(nullptr);
    }
    // The player goes first (closing posts no stop), then the devices, then the song.
    FPlayerThread.reset();
    TrackOutputs1.SetActive(false);
    MidiData1.SetActive(false);
}

// ---------------------------------------------------------------------------------------------
// Widgets

void TKFPlayer::BuildWidgets() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    FPages = new QTabWidget(this);
    FPages->setObjectName("PageControl1");
    outer->addWidget(FPages);
    // The MIDI page; the MP3 page joins with the MP3 player.
    auto* page = new QWidget(FPages);
    page->setObjectName("TabSheet1");
    FPages->addTab(page, "Midi");
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(BuildTransport(page));
    row->addWidget(BuildMixer(page), 1);
}

QWidget* TKFPlayer::BuildTransport(QWidget* page) {
    auto* box = new QWidget(page);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);

    auto* transport = new QHBoxLayout;
    FPrevButton = MakeButton(box, "JukePreviews", "|<", "Chanson précédente");
    FPlayButton = MakeButton(box, "PlayButton", ">", "Lecture");
    FPauseButton = MakeButton(box, "PauseButton", "||", "Pause");
    FStopButton = MakeButton(box, "StopButton", "[]", "Arret");
    FNextButton = MakeButton(box, "JukeNext", ">|", "Chanson suivante");
    for (QToolButton* b : {FPrevButton, FPlayButton, FPauseButton, FStopButton, FNextButton})
        transport->addWidget(b);
    column->addLayout(transport);
    connect(FPrevButton, &QToolButton::clicked, this, [this] {
        if (FLinks.JukePrevious) FLinks.JukePrevious();
    });
    connect(FNextButton, &QToolButton::clicked, this, [this] {
        if (FLinks.JukeNext) FLinks.JukeNext();
    });
    connect(FPlayButton, &QToolButton::clicked, this, [this] {
        if (FLinks.Play) FLinks.Play();
    });
    connect(FPauseButton, &QToolButton::clicked, this, [this] {
        if (FLinks.Pause)
            FLinks.Pause();
        else
            PauseToggle();
    });
    connect(FStopButton, &QToolButton::clicked, this, [this] {
        if (FLinks.Stop)
            FLinks.Stop();
        else
            StopSong();
    });

    auto* tools = new QHBoxLayout;
    FResetButton = MakeButton(box, "ResetButton", "Reset", "Reset");
    auto* resetMenu = new QMenu(FResetButton);
    resetMenu->setObjectName("ResetMenu");
    const char* kResetNames[3] = {"GM", "GS", "XG"};
    for (int kind = 0; kind < 3; ++kind) {
        QAction* item = resetMenu->addAction(kResetNames[kind]);
        item->setObjectName(kResetNames[kind]);
        connect(item, &QAction::triggered, this, [this, kind] { SendReset(kind); });
    }
    FResetButton->setMenu(resetMenu);
    FResetButton->setPopupMode(QToolButton::MenuButtonPopup);
    connect(FResetButton, &QToolButton::clicked, this, [this] { SendReset(0); });
    tools->addWidget(FResetButton);
    auto* save1 = MakeButton(box, "SaveButton1", "Save", "Save");
    connect(save1, &QToolButton::clicked, this, &TKFPlayer::SaveClick);
    tools->addWidget(save1);
    auto* mixer = MakeButton(box, "MixerButton", "Mixer", "Mixer");
    connect(mixer, &QToolButton::clicked, this, [] { StartMixerProgram(); });
    tools->addWidget(mixer);
    auto* piano = MakeButton(box, "PianoButton", "Piano", "Piano");
    connect(piano, &QToolButton::clicked, this, [this] {
        if (FPiano != nullptr) FPiano->Toggle();
    });
    tools->addWidget(piano);
    column->addLayout(tools);

    FSysexBox = new QCheckBox("Send Sysex", box);
    FSysexBox->setObjectName("CheckSysex");
    FStartPausedBox = new QCheckBox("Depart en Pause", box);
    FStartPausedBox->setObjectName("CheckPause");
    FAutoclose = new QCheckBox("Stay", box);
    FAutoclose->setObjectName("Autoclose1");
    FAutoclose->setChecked(true);
    FSysexBox->setChecked(Player().Sysex());
    for (QCheckBox* c : {FSysexBox, FStartPausedBox, FAutoclose}) column->addWidget(c);
    connect(FSysexBox, &QCheckBox::clicked, this, [this](bool on) {
        Player().SetSysex(on);
        WriteKaraValue("sysex", on ? 1 : 0);
    });
    connect(FStartPausedBox, &QCheckBox::clicked, this,
            [this](bool on) { WriteKaraValue("sinp", on ? 1 : 0); });
    connect(FAutoclose, &QCheckBox::clicked, this,
            [this](bool on) { WriteKaraValue("AutoCloseMidi", on ? 1 : 0); });

    FOutportLabel = new QLabel("Port Midi", box);
    FOutportLabel->setObjectName("LOutport");
    column->addWidget(FOutportLabel);
    FOutputChoice = new QComboBox(box);
    FOutputChoice->setObjectName("OutputChoice");
    column->addWidget(FOutputChoice);
    connect(FOutputChoice, &QComboBox::activated, this, [this](int) { OutputChoiceChange(); });

    auto* tempo = new QGridLayout;
    FTempoOffset = new QSpinBox(box);
    FTempoOffset->setObjectName("UpDownTempo");
    FTempoOffset->setRange(-100, 100);
    FTempoOffset->setToolTip("BPM +/-");
    connect(FTempoOffset, &QSpinBox::valueChanged, this, [this](int v) { Player().SetDeltaT(v); });
    FBpm = MakeField(box, "BPM", "0");
    FBar = MakeField(box, "Bar", "0");
    FBeat = MakeField(box, "Beat", "1");
    tempo->addWidget(new QLabel("BPM", box), 0, 0);
    tempo->addWidget(FBpm, 0, 1);
    tempo->addWidget(FTempoOffset, 0, 2);
    tempo->addWidget(new QLabel("Bar", box), 1, 0);
    tempo->addWidget(FBar, 1, 1);
    tempo->addWidget(new QLabel("Beat", box), 2, 0);
    tempo->addWidget(FBeat, 2, 1);
    column->addLayout(tempo);

    auto* knobs = new QGridLayout;
    FVolume = MakeKnob(box, "Volume");
    FExpression = MakeKnob(box, "Expression");
    FReverb = MakeKnob(box, "Reverb");
    int col = 0;
    for (QDial* knob : {FVolume, FExpression, FReverb}) {
        knobs->addWidget(knob, 0, col, Qt::AlignHCenter);
        knobs->addWidget(new QLabel(knob->objectName(), box), 1, col, Qt::AlignHCenter);
        ++col;
    }
    connect(FVolume, &QDial::valueChanged, this, [this](int v) {
        if (FLinks.Mp3Playing && FLinks.Mp3Playing()) {
            if (FLinks.Mp3Volume) FLinks.Mp3Volume(v);
        } else {
            Player().VolumeSet(static_cast<std::int16_t>(v));
        }
    });
    connect(FExpression, &QDial::valueChanged, this,
            [this](int v) { Player().ExpressionSet(static_cast<std::int16_t>(v)); });
    connect(FReverb, &QDial::valueChanged, this,
            [this](int v) { Player().ReverbSet(static_cast<std::int16_t>(v)); });
    column->addLayout(knobs);
    column->addStretch(1);
    return box;
}

QWidget* TKFPlayer::BuildMixer(QWidget* page) {
    auto* box = new QWidget(page);
    box->setObjectName("Mixer");
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);

    // Note display with its scale, then the channel captions and mute boxes under it.
    auto* notes = new QWidget(box);
    auto* notesGrid = new QGridLayout(notes);
    notesGrid->setContentsMargins(0, 0, 0, 0);
    notesGrid->setSpacing(0);
    auto* top = new QLabel("127->", notes);
    auto* bottom = new QLabel("0->", notes);
    FNoteDisplay = new TNoteDisplay(notes);
    notesGrid->addWidget(top, 0, 0, Qt::AlignTop);
    notesGrid->addWidget(bottom, 0, 0, Qt::AlignBottom);
    notesGrid->addWidget(FNoteDisplay, 0, 1, 1, 17);
    for (int tag = 0; tag <= 16; ++tag) {
        const QString caption =
            tag == 16 ? QString("All") : QString("%1").arg(tag + 1, 2, 10, QChar('0'));
        auto* label = new QLabel(caption, notes);
        QFont small = label->font();
        small.setPointSize(std::max(5, small.pointSize() - 3));
        label->setFont(small);
        notesGrid->addWidget(label, 1, 1 + tag, Qt::AlignHCenter);
        auto* mute = new QCheckBox(notes);
        mute->setObjectName(tag == 16 ? QString("MuteA") : QString("Mute%1").arg(tag + 1));
        mute->setProperty("Tag", tag);
        notesGrid->addWidget(mute, 2, 1 + tag, Qt::AlignHCenter);
        connect(mute, &QCheckBox::clicked, this, [this, tag] { MuteClick(tag); });
        FMute[static_cast<std::size_t>(tag)] = mute;
    }
    grid->addWidget(notes, 0, 0, Qt::AlignTop);

    // Per channel: instrument, device and the four bars.
    auto* channels = new QWidget(box);
    auto* chGrid = new QGridLayout(channels);
    chGrid->setContentsMargins(0, 0, 0, 0);
    chGrid->setVerticalSpacing(1);
    chGrid->addWidget(new QLabel("Instruments", channels), 0, 1);
    chGrid->addWidget(new QLabel("Ports", channels), 0, 2);
    chGrid->addWidget(new QLabel("Pan / Pitch", channels), 0, 3);
    chGrid->addWidget(new QLabel("Volume / Modulation", channels), 0, 4);
    for (int c = 0; c < 16; ++c) {
        const auto i = static_cast<std::size_t>(c);
        chGrid->addWidget(new QLabel(QString::number(c + 1), channels), c + 1, 0);
        auto* instrument = new TClickLabel("--", channels);
        instrument->setObjectName(QString("I%1").arg(c));
        instrument->setProperty("Tag", c);
        instrument->setMinimumWidth(130);
        instrument->setAutoFillBackground(true);
        instrument->OnClick = [this, c] { InstrumentLabelClick(c); };
        FInstrument[i] = instrument;
        chGrid->addWidget(instrument, c + 1, 1);
        auto* port = new TClickLabel("--", channels);
        port->setObjectName(QString("P%1").arg(c));
        port->setProperty("Tag", c);
        port->setMinimumWidth(100);
        port->setAutoFillBackground(true);
        port->OnClick = [this, c] { PortLabelClick(c); };
        FPort[i] = port;
        chGrid->addWidget(port, c + 1, 2);

        auto bar = [channels](const QString& name, int min, int max, int position, QColor color) {
            auto* b = new TControlleur(channels);
            b->setObjectName(name);
            b->SetRange(min, max);
            b->SetPosition(position);
            b->SetColors(color, Qt::black, Qt::gray);
            b->setFixedSize(48, 6);
            return b;
        };
        FPanBar[i] = bar(QString("Pan%1").arg(c), 0, 127, 64, Qt::yellow);
        FPitchBar[i] = bar(QString("Pitch%1").arg(c), 0, 16384, 8192, Qt::cyan);
        FVolumeBar[i] = bar(QString("Vol%1").arg(c), 0, 127, 100, Qt::green);
        FModBar[i] = bar(QString("Mod%1").arg(c), 0, 127, 50, Qt::magenta);
        auto* left = new QVBoxLayout;
        left->setSpacing(1);
        left->addWidget(FPanBar[i]);
        left->addWidget(FPitchBar[i]);
        auto* right = new QVBoxLayout;
        right->setSpacing(1);
        right->addWidget(FVolumeBar[i]);
        right->addWidget(FModBar[i]);
        chGrid->addLayout(left, c + 1, 3);
        chGrid->addLayout(right, c + 1, 4);
    }
    grid->addWidget(channels, 0, 1, 3, 1, Qt::AlignTop);
    grid->setRowStretch(2, 1);

    // Transposition and velocity, under the note display.
    auto* sliders = new QGridLayout;
    auto combo = [box](const char* name) {
        auto* c = new QComboBox(box);
        c->setObjectName(name);
        c->setToolTip("Channel Select");
        c->addItem("All");
        for (int i = 1; i <= 16; ++i) c->addItem(QString::number(i));
        c->setCurrentIndex(0);
        return c;
    };
    sliders->addWidget(new QLabel("Transpose", box), 0, 0);
    FTranspA = new QSlider(Qt::Horizontal, box);
    FTranspA->setObjectName("TranspA");
    FTranspA->setRange(-20, 20);
    FCanalTransp = combo("canalTransp");
    FLTranspA = new QLabel("0", box);
    FLTranspA->setObjectName("LTranspA");
    FRTransp = new QPushButton("0", box);
    FRTransp->setObjectName("RTransp");
    FRTransp->setToolTip("Reset");
    sliders->addWidget(FTranspA, 0, 1);
    sliders->addWidget(FCanalTransp, 0, 2);
    sliders->addWidget(FLTranspA, 0, 3);
    sliders->addWidget(FRTransp, 0, 4);
    sliders->addWidget(new QLabel("Velocity", box), 1, 0);
    FVelocA = new QSlider(Qt::Horizontal, box);
    FVelocA->setObjectName("VelocA");
    FVelocA->setRange(-127, 128);
    FCanalVeloc = combo("canalVeloc");
    FLVelocA = new QLabel("0", box);
    FLVelocA->setObjectName("LVelocA");
    FRVeloc = new QPushButton("0", box);
    FRVeloc->setObjectName("rVeloc");
    FRVeloc->setToolTip("Reset");
    sliders->addWidget(FVelocA, 1, 1);
    sliders->addWidget(FCanalVeloc, 1, 2);
    sliders->addWidget(FLVelocA, 1, 3);
    sliders->addWidget(FRVeloc, 1, 4);
    auto* save2 = MakeButton(box, "SaveButton2", "Save", "Save");
    connect(save2, &QToolButton::clicked, this, &TKFPlayer::SaveClick);
    sliders->addWidget(save2, 2, 4);
    grid->addLayout(sliders, 1, 0, Qt::AlignTop);
    connect(FTranspA, &QSlider::valueChanged, this, [this](int) { TranspAChange(); });
    connect(FCanalTransp, &QComboBox::currentIndexChanged, this,
            [this](int) { CanalTranspChange(); });
    connect(FRTransp, &QPushButton::clicked, this, &TKFPlayer::RTranspClick);
    connect(FVelocA, &QSlider::valueChanged, this, [this](int) { VelocAChange(); });
    connect(FCanalVeloc, &QComboBox::currentIndexChanged, this,
            [this](int) { CanalVelocChange(); });
    connect(FRVeloc, &QPushButton::clicked, this, &TKFPlayer::RVelocClick);

    // The list that opens beside a clicked instrument or port label.
    FCool = new QListWidget(box);
    FCool->setObjectName("Cool");
    FCool->hide();
    connect(FCool, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { CoolClick(FCool->row(item)); });
    connect(FCool, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { CoolClick(FCool->row(item)); });
    return box;
}

void TKFPlayer::FillOutputChoice() {
    FOutputChoice->clear();
    TMidiDeviceList& service = MidiDevices();
    const int count = service.Count();
    for (int id = 0; id < count; ++id)
        FOutputChoice->addItem(QString::fromStdString(service.Name(id)));
    FOutputChoice->addItem(TMidiDeviceList::kMapperName);
    FOutputChoice->setCurrentIndex(0);
}

// ---------------------------------------------------------------------------------------------
// Other windows, settings and texts

void TKFPlayer::SetPianoWindow(TPiano1* piano) {
    FPiano = piano;
}

void TKFPlayer::SetKaraWindow(TKara* kara) {
    FKara = kara;
    if (kara == nullptr) return;
    TKaraLinks& links = kara->Links();
    links.RefreshConsoleFields = [this] { RefreshTempoFields(); };
    links.ConsoleAutoClose = [this] { return FAutoclose->isChecked(); };
    links.ShowConsole = [this] {
        show();
        raise();
    };
    links.HideConsole = [this] { hide(); };
    links.ShiftSynchro = [this](std::int32_t ticks) { ShiftSynchro(ticks); };
    // Keys typed in the karaoke window drive the console.
    kara->installEventFilter(this);
}

void TKFPlayer::ApplyKaraSettings(const KaraSettings& s) {
    FStartPausedBox->setChecked(s.startPaused);
    FSysexBox->setChecked(s.sendSysex);
    Player().SetSysex(s.sendSysex);
    FAutoclose->setChecked(s.autoCloseConsole);
    FResetKind = s.resetKind;
    int index = s.outport;
    if (index < 0 || index >= FOutputChoice->count()) index = 0;
    FOutputChoice->setCurrentIndex(index);
    TrackOutputs1.SetDefaultOutputPort(index == FOutputChoice->count() - 1 ? -1 : index);
    for (std::size_t c = 0; c < 16; ++c) TrackOutputs1.FChannelPort[c] = s.channelPorts[c];
    ShowChannelPorts();
    if (s.consoleWidth > 0 && s.consoleHeight > 0)
        setGeometry(s.consoleLeft, s.consoleTop, s.consoleWidth, s.consoleHeight);
    if (FPiano != nullptr) FPiano->move(s.pianoLeft, s.pianoTop);
}

void TKFPlayer::StoreKaraSettings(KaraSettings& s) const {
    s.startPaused = FStartPausedBox->isChecked();
    s.sendSysex = FSysexBox->isChecked();
    s.autoCloseConsole = FAutoclose->isChecked();
    s.resetKind = FResetKind;
    s.outport = FOutputChoice->currentIndex();
    for (std::size_t c = 0; c < 16; ++c) s.channelPorts[c] = TrackOutputs1.FChannelPort[c];
    const QRect place = geometry();
    s.consoleTop = place.top();
    s.consoleLeft = place.left();
    s.consoleWidth = place.width();
    s.consoleHeight = place.height();
    if (FPiano != nullptr) {
        s.pianoTop = FPiano->y();
        s.pianoLeft = FPiano->x();
    }
}

void TKFPlayer::ApplyLanguage() {
    FAutoclose->setText(UiText("autoclose", "Fermeture &automatique"));
    FOutportLabel->setText(UiText("outport", "Port Midi"));
    FStartPausedBox->setText(UiText("stinpause", "debut en pause"));
    FSysexBox->setText(UiText("ssysex", "Emettre les sysex"));
    FPlayButton->setToolTip(UiText("play", "Lecture"));
    FPauseButton->setToolTip(UiText("pause", "Pause"));
    FStopButton->setToolTip(UiText("stop", "Arret"));
    FPrevButton->setToolTip(UiText("jukeprev", "Chanson précédente"));
    FNextButton->setToolTip(UiText("jukenext", "Chanson suivante"));
}

void TKFPlayer::WriteKaraValue(const char* name, int value) {
    if (FRegistry != nullptr) WriteKaraInteger(*FRegistry, name, value);
}

void TKFPlayer::WritePorts() {
    if (FRegistry == nullptr) return;
    std::array<std::int32_t, 16> ports{};
    for (std::size_t c = 0; c < 16; ++c) ports[c] = TrackOutputs1.FChannelPort[c];
    WriteChannelPorts(*FRegistry, FOutputChoice->currentIndex(), ports);
}

void TKFPlayer::ShowError(const QString& text) {
    if (FLinks.ShowError)
        FLinks.ShowError(text);
    else
        WarningBox(text);
}

// ---------------------------------------------------------------------------------------------
// TPlayerHost

bool TKFPlayer::StartPausedOption() const {
    return FStartPausedBox->isChecked();
}

std::int16_t TKFPlayer::Knob(const QDial* dial) const {
    return static_cast<std::int16_t>(dial->value());
}

std::int16_t TKFPlayer::ExpressionKnob() const {
    return Knob(FExpression);
}

std::int16_t TKFPlayer::ReverbKnob() const {
    return Knob(FReverb);
}

void TKFPlayer::StartKaraokeDisplay() {
    if (FKara != nullptr) FKara->SetPlaying(true);
}

void TKFPlayer::ReportError(const std::exception& error) {
    ShowError(QString::fromUtf8(error.what()));
}

// ---------------------------------------------------------------------------------------------
// Events

bool TKFPlayer::event(QEvent* event) {
    if (event->type() == TWindowMessageEvent::EventType()) {
        const auto* m = static_cast<TWindowMessageEvent*>(event);
        switch (m->Message()) {
            case WM_PLAYER_EVENT:
                ShowChannelEvent(static_cast<std::uint32_t>(m->LParam()));
                break;
            case WM_PLAYER_STOP:
                PlayerStopHandler();
                break;
            case WM_PLAYER_PAUSE:
                PlayerPauseHandler();
                break;
            default:
                break;
        }
        return true;
    }
    return QWidget::event(event);
}

bool TKFPlayer::eventFilter(QObject* watched, QEvent* event) {
    // The open list keeps its own keys (arrows to move, Enter to choose).
    const bool inList = FCool != nullptr && (watched == FCool || watched == FCool->viewport());
    if (event->type() == QEvent::KeyPress && watched != this && !inList) {
        const bool forwarded = FKara != nullptr && watched == FKara.data();
        if (KeyDown(static_cast<QKeyEvent*>(event), forwarded)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TKFPlayer::keyPressEvent(QKeyEvent* event) {
    if (!KeyDown(event, false)) QWidget::keyPressEvent(event);
}

void TKFPlayer::closeEvent(QCloseEvent* event) {
    // Closing the console closes the karaoke window as its own close does.
    if (FKara != nullptr) FKara->close();
    QWidget::closeEvent(event);
}

}  // namespace trovela
