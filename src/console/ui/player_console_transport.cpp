// The console's transport: its buttons, options, output choice, tempo fields and master
// knobs, the song's loading and end as the window shows them, and saving the mixed song.

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/ui/audio_export.h"
#include "console/ui/player_console.h"
#include "platform/devices/audio_file_writer.h"
#include "platform/devices/midi_device_service.h"
#include "platform/ui/mixer_program.h"

namespace trovela {

namespace {

// The range comes before the value because a new dial runs from 0 to 99. The middle, 0, is the
// neutral position, and the object name also serves as the caption in BuildTransport.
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

// The minimum width keeps the neighbouring controls from shifting as the number goes from one
// digit to three.
QLabel* MakeField(QWidget* parent, const char* name, const QString& text) {
    auto* field = new QLabel(text, parent);
    field->setObjectName(name);
    field->setFrameShape(QFrame::Panel);
    field->setFrameShadow(QFrame::Sunken);
    field->setMinimumWidth(48);
    return field;
}

}  // namespace

// Builds the transport column and connects it. Starting values are set before the signals are
// connected, so building the column neither changes the session nor writes an option.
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
        // The links are tested at each click, not once here, so they may be set after the console
        // is built. Calling an empty std::function would throw.
        if (FLinks.JukePrevious) FLinks.JukePrevious();
    });
    connect(FNextButton, &QToolButton::clicked, this, [this] {
        if (FLinks.JukeNext) FLinks.JukeNext();
    });
    connect(FPlayButton, &QToolButton::clicked, this, [this] {
        if (FLinks.Play) FLinks.Play();
    });
    connect(FPauseButton, &QToolButton::clicked, this, [this] {
        // Pause and Stop fall back to the console's own methods when no link is set, whereas Play,
        // previous and next then do nothing.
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
    // kind is captured by value and is the number sent to the session: 0 for GM, 1 for GS, 2 for
    // XG. The order of the names must match it.
    for (int kind = 0; kind < 3; ++kind) {
        QAction* item = resetMenu->addAction(kResetNames[kind]);
        item->setObjectName(kResetNames[kind]);
        connect(item, &QAction::triggered, this, [this, kind] { FSession.SendReset(kind); });
    }
    FResetButton->setMenu(resetMenu);
    // Splits the button: the arrow opens the menu, while the button itself sends kind 0, the GM
    // reset, through the clicked handler below.
    FResetButton->setPopupMode(QToolButton::MenuButtonPopup);
    connect(FResetButton, &QToolButton::clicked, this, [this] { FSession.SendReset(0); });
    tools->addWidget(FResetButton);
    auto* save1 = MakeButton(box, "SaveButton1", "Save", "Save");
    connect(save1, &QToolButton::clicked, this, &TKFPlayer::SaveClick);
    tools->addWidget(save1);
    auto* exportAudio = MakeButton(box, "ExportAudioButton", "Export audio…", "Export audio…");
    connect(exportAudio, &QToolButton::clicked, this, &TKFPlayer::ExportAudioClick);
    tools->addWidget(exportAudio);
    auto* mixer = MakeButton(box, "MixerButton", "Mixer", "Mixer");
    connect(mixer, &QToolButton::clicked, this, [] { StartMixerProgram(); });
    tools->addWidget(mixer);
    auto* piano = MakeButton(box, "PianoButton", "Piano", "Piano");
    connect(piano, &QToolButton::clicked, this, [this] {
        if (FLinks.TogglePiano) FLinks.TogglePiano();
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
    FSysexBox->setChecked(FSession.Player().Sysex());
    FStartPausedBox->setChecked(FSession.StartPausedOption());
    for (QCheckBox* c : {FSysexBox, FStartPausedBox, FAutoclose}) column->addWidget(c);
    // Uses clicked, so a setChecked from code would change the box without reaching the session or
    // the stored value.
    connect(FSysexBox, &QCheckBox::clicked, this, [this](bool on) {
        FSession.SetSysex(on);
        WriteKaraValue("sysex", on ? 1 : 0);
    });
    // The player thread reads the option when it starts a song, however the box changed.
    connect(FStartPausedBox, &QCheckBox::toggled, this,
            [this](bool on) { FSession.SetStartPausedOption(on); });
    // Storing the option is tied to clicked while the session follows toggled: a change made by
    // code takes effect but is not written as the user's preference.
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
    // activated comes from the user's choice alone, so filling the list or selecting an entry from
    // code does not switch devices; SelectOutput calls OutputChoiceChange itself for that reason.
    connect(FOutputChoice, &QComboBox::activated, this, [this](int) { OutputChoiceChange(); });

    auto* tempo = new QGridLayout;
    FTempoOffset = new QSpinBox(box);
    FTempoOffset->setObjectName("UpDownTempo");
    FTempoOffset->setRange(-100, 100);
    FTempoOffset->setToolTip("BPM +/-");
    // valueChanged also fires for changes from code. The R key mode depends on this, and
    // ShowMixerReset has to block it. The range stops the offset at -100 and 100 without further
    // checks.
    connect(FTempoOffset, &QSpinBox::valueChanged, this,
            [this](int v) { FSession.SetTempoOffset(v); });
    // The three fields start with the same idle values that SongStopped restores: tempo 0, bar 0,
    // beat 1.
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
    // Each knob stands in row 0 with its object name as the caption beneath it, so renaming a knob
    // also changes the visible text.
    for (QDial* knob : {FVolume, FExpression, FReverb}) {
        knobs->addWidget(knob, 0, col, Qt::AlignHCenter);
        knobs->addWidget(new QLabel(knob->objectName(), box), 1, col, Qt::AlignHCenter);
        ++col;
    }
    // The knob serves two players: while an MP3 plays its value goes to the MP3 link, otherwise to
    // the session. Mp3Playing is tested for being set before it is called. Keys in the V mode
    // arrive here too, since they move the knob.
    connect(FVolume, &QDial::valueChanged, this, [this](int v) {
        if (FLinks.Mp3Playing && FLinks.Mp3Playing()) {
            if (FLinks.Mp3Volume) FLinks.Mp3Volume(v);
        } else {
            FSession.SetVolume(static_cast<std::int16_t>(v));
        }
    });
    // Expression and reverb go to the session whatever is playing. The dial's range of -127 to 127
    // fits the 16-bit parameter, so the cast loses nothing.
    connect(FExpression, &QDial::valueChanged, this,
            [this](int v) { FSession.SetExpression(static_cast<std::int16_t>(v)); });
    connect(FReverb, &QDial::valueChanged, this,
            [this](int v) { FSession.SetReverb(static_cast<std::int16_t>(v)); });
    column->addLayout(knobs);
    column->addStretch(1);
    return box;
}

// ---------------------------------------------------------------------------------------------
// Transport

void TKFPlayer::LoadSong(const std::string& fileName, int songKind, const std::string& picture,
                         bool startPaused) {
    FPages->setCurrentIndex(0);  // the MIDI page
    FSession.LoadSong(fileName, songKind, picture, startPaused);
}

void TKFPlayer::SeekTo(std::int32_t tick) {
    FSession.SeekTo(tick);
}

// An MP3 takes the pause when one is playing, and the session is then left alone even if no toggle
// link is set. The pause button without a link and the space bar both come through here.
void TKFPlayer::PauseToggle() {
    if (FLinks.Mp3Playing && FLinks.Mp3Playing()) {
        if (FLinks.Mp3PauseToggle) FLinks.Mp3PauseToggle();
        return;
    }
    FSession.PauseToggle();
}

void TKFPlayer::StopSong() {
    FSession.StopSong();
}

void TKFPlayer::SilenceNotes() {
    FSession.SilenceNotes();
}

// Shows the song's starting tempo at once; RefreshTempoFields replaces it with the current one
// when it is called.
void TKFPlayer::SongLoaded() {
    FBpm->setText(QString::number(FSession.StartBpm()));
}

void TKFPlayer::SongStopped() {
    FBpm->setText("0");
    FBar->setText("0");
    FBeat->setText("1");
    if (FAutoclose->isChecked()) hide();
}

void TKFPlayer::RefreshTempoFields() {
    // Takes the values in a single call, so bar, beat and tempo belong to the same reading. The
    // tempo text is made from both the tempo and its offset.
    const TTempoFields fields = FSession.TempoFields();
    FBar->setText(QString::number(fields.Bar));
    FBeat->setText(QString::number(fields.Beat));
    FBpm->setText(QString::fromStdString(BpmText(fields.Bpm, fields.Offset)));
}

// ---------------------------------------------------------------------------------------------
// Saving the mixed song

void TKFPlayer::SaveClick() {
    // Without an active song there is nothing to save, and the click is ignored.
    if (!FSession.Song().Active()) return;
    const QString proposed = QString::fromStdString(FSession.Song().FileName());
    QString chosen;
    // The link replaces the file dialog when it is set. Either way an empty name means that the
    // user cancelled.
    if (FLinks.ChooseSaveFile)
        chosen = FLinks.ChooseSaveFile(proposed);
    else
        chosen = QFileDialog::getSaveFileName(this, "Save", proposed,
                                              "Midi (*.mid *.kar *.MID *.KAR);;* (*)");
    if (chosen.isEmpty()) return;
    // Called from a button's signal: an exception must not escape into Qt's event handling, so a
    // failed save ends as a message.
    try {
        FSession.SaveMixedSong(chosen.toStdString());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// Exporting the song as audio

void TKFPlayer::ExportAudioClick() {
    // One export at a time: FExport stays set from a successful start until the Finished handler
    // releases it, and clicks in between do nothing.
    if (!FSession.Song().Active() || FExport) return;
    QString proposed = QString::fromStdString(FSession.Song().FileName());
    const int dot = proposed.lastIndexOf('.');
    // Cuts the extension only if the dot lies in the file name. "/a/song.kar" has its dot at 7
    // after the slash at 2 and becomes "/a/song.flac"; "/old.d/song" has its dot at 4 before the
    // slash at 6 and becomes "/old.d/song.flac". With neither dot nor slash both searches give -1
    // and nothing is cut.
    if (dot > proposed.lastIndexOf('/')) proposed.truncate(dot);
    proposed += ".flac";
    QString chosen;
    if (FLinks.ChooseExportFile)
        chosen = FLinks.ChooseExportFile(proposed);
    else
        chosen = QFileDialog::getSaveFileName(
            this, "Export audio", proposed,
            "FLAC (*.flac);;WAV (*.wav);;Ogg Vorbis (*.ogg);;* (*)");
    if (chosen.isEmpty()) return;
    try {
        // The result is not used; the call stands first so that an exception from it is reported
        // before a snapshot is taken or an export made.
        AudioFileKindOf(chosen.toStdString());
        TMidiSession::TRenderSnapshot snapshot = FSession.RenderSnapshot();
        // The export works from the snapshot: the song data is moved into it, so snapshot.smf must
        // not be used afterwards. If construction throws, FExport stays empty and the next click
        // can try again.
        FExport = std::make_unique<TAudioExport>(std::move(snapshot.smf), snapshot.mix,
                                                 TMidiDeviceService::Instance().SoundFont(),
                                                 chosen.toStdString(), this);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        // Leaves before the connect below, which needs an export that exists.
        return;
    }
    connect(FExport.get(), &TAudioExport::Finished, this,
            [this](bool /*cancelled*/, const QString& error) {
                // The export is in its own signal: it goes once the signal has returned.
                FExport.release()->deleteLater();
                // A cancelled export with no error text ends silently. The sender is still alive
                // here, as deleteLater waits for the event loop, so the error reference remains
                // valid.
                if (!error.isEmpty()) ShowError(error);
            });
}

}  // namespace trovela
