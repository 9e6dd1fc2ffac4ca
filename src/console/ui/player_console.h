#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "midi/midi_data.h"
#include "sequencer/midi_position.h"
#include "sequencer/player_thread.h"
#include "sequencer/track_outputs.h"
#include "sequencer/ui/qt_ui_thread.h"

class QCheckBox;
class QComboBox;
class QDial;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QKeyEvent;

namespace trovela {

class RegistryStore;
class TControlleur;
class TKara;
class TLyricBuildHost;
class TNoteDisplay;
class TPeriodicTimer;
class TPiano1;
class TQtMessagePoster;
struct KaraSettings;

// What the console asks of the library window and the MP3 player (all optional; the program
// start wires them).
struct TConsoleLinks {
    std::function<void()> Play;   // the library's play, pause and stop buttons
    std::function<void()> Pause;  // (without them: PauseToggle / StopSong)
    std::function<void()> Stop;
    std::function<void()> StopWithFadeOut;  // Esc (without it: StopSong)
    std::function<void()> GoTo;             // G: ask for a song of the list and play it
    std::function<void()> JukeNext;         // N, and the next-song button
    std::function<void()> JukePrevious;     // P, and the previous-song button
    std::function<bool()> Mp3Playing;
    std::function<void()> Mp3PauseToggle;
    std::function<void(int)> Mp3Volume;
    // The song's background picture for the karaoke window.
    std::function<void(const std::string& picture)> SetSongPicture;
    // A song of kind 6 (lyrics in a ".TXK" file beside it): reads that file into the
    // timeline, times its syllables by the notes of the song (which is open) and returns the
    // lyric channel. Without it such a song plays without lyrics.
    std::function<int(TMidiData& song, TLyricBuildHost& host, const std::string& txkPath)>
        LoadTxkLyrics;
    // The save dialog: the file chosen for `proposed`, empty on Cancel.
    std::function<QString(const QString& proposed)> ChooseSaveFile;
    // Shows an error to the user (a warning box when not set).
    std::function<void(const QString& text)> ShowError;
};

// The player console: owns the song (MidiData1), its routing to the output devices
// (TrackOutputs1) and the player thread with the program's one TMidiPlayer. Its MIDI page
// holds the transport, the options, the output choice, the tempo and position fields, the
// master knobs, the note activity display and the 16-channel mixer (mute, transposition,
// velocity, instrument, device, indicator bars).
//
// The library's play dispatcher loads every MIDI song through LoadSong; the console builds
// the lyrics into the karaoke window, activates the routing and hands the song to the player
// thread. The sequencer's notifications (WM_PLAYER_EVENT, WM_PLAYER_STOP, WM_PLAYER_PAUSE)
// arrive as posted window-message events.
//
// Threads: UI thread only (TPlayerHost's calls come there too).
class TKFPlayer : public QWidget, public TPlayerHost {
    Q_OBJECT

  public:
    static constexpr int kPercussionChannel = 9;
    static constexpr int kDefaultLyricChannel = 3;
    static constexpr const char* kDashes = "------------------";
    static constexpr const char* kPercussions = "Percussions";

    // Registers itself as the console's receiver of `poster`. Without a timer the player
    // runs on the real 4 ms timer thread; tests give a TManualTimer.
    explicit TKFPlayer(TQtMessagePoster& poster, std::unique_ptr<TPeriodicTimer> timer = nullptr,
                       QWidget* parent = nullptr);
    ~TKFPlayer() override;

    // --- Other windows and settings
    void SetPianoWindow(TPiano1* piano);
    // Also links the karaoke window's console fields, auto-close and show/hide to this one.
    void SetKaraWindow(TKara* kara);
    TConsoleLinks& Links() { return FLinks; }
    // Where the console writes its options as they change (nothing is written without one).
    void SetRegistry(RegistryStore* store) { FRegistry = store; }
    // The console's values of the "Kara" settings: options, devices, places.
    void ApplyKaraSettings(const KaraSettings& settings);
    void StoreKaraSettings(KaraSettings& settings) const;
    // Re-reads the console's texts from the language file.
    void ApplyLanguage();

    // --- Song loading and transport
    // Loads a MIDI song (kind 4 ".KAR", 5 ".MID"/".RMI", 6 ".TXK") and starts it through the
    // player thread. Errors opening the song or a device pass out to the caller.
    void LoadSong(const std::string& fileName, int songKind, const std::string& picture,
                  bool startPaused);
    void SeekTo(std::int32_t tick);
    void PauseToggle();
    void StopSong();
    // Adds `ticks` to every event of the synchro track (the lyric delay changed).
    void ShiftSynchro(std::int32_t ticks);

    // --- Notifications (also reached through posted events)
    void ShowChannelEvent(std::uint32_t message);
    void PlayerStopHandler();
    void PlayerPauseHandler();

    // --- Mixer
    void ResetConsole();
    void ShowChannelPorts();
    void SilenceNotes();
    // A channel's mute box (0 to 15) or the "All" box (16) was clicked.
    void MuteClick(int tag);
    // Flips a channel's mute box as a click would.
    void ToggleMute(int channel);
    void TranspAChange();
    void CanalTranspChange();
    void RTranspClick();
    void VelocAChange();
    void CanalVelocChange();
    void RVelocClick();
    // An instrument label (I0 to I15) or port label (P0 to P15) was clicked: the list shows.
    void InstrumentLabelClick(int channel);
    void PortLabelClick(int channel);
    // An entry of the list was chosen.
    void CoolClick(int row);
    // The output choice changed (by the user, or the first-use dialog's choice).
    void OutputChoiceChange();
    void SelectOutput(int index);
    // The device of a channel, -1 the MIDI mapper.
    int ChannelDevice(int channel) const;

    // --- Other controls
    void SendReset(int kind);  // 0 GM (also the Reset button), 1 GS, 2 XG
    // Saves the mixed song to `fileName` (the Save buttons after their dialog).
    void SaveMixedSong(const std::string& fileName);
    void SaveClick();
    // The bar and beat fields from the sequencer, and the BPM field: the song's tempo at the
    // playing position followed by the tempo offset, "120 (+5)" (the karaoke display timer).
    void RefreshTempoFields();

    // --- Keyboard: keys typed in the console, or forwarded from other windows.
    bool KeyDown(QKeyEvent* event, bool forwarded);

    // --- State
    int FLyricChannel = 0;
    int FPercussionChannel = kPercussionChannel;
    bool FStarted = false;
    std::int32_t FSongLength = 0;
    std::array<std::uint8_t, 16> FProgramOf{};

    TMidiData MidiData1;
    TTrackOutputs TrackOutputs1;
    TMidiPlayer& Player() { return FPlayerThread->Player(); }
    THPlayer& PlayerThread() { return *FPlayerThread; }
    int ResetKind() const { return FResetKind; }
    void SetResetKind(int kind) { FResetKind = kind; }
    char KeyMode() const { return FKeyMode; }

    // --- Controls, for the windows that drive the console and for tests
    QCheckBox* MuteBox(int tag) const { return FMute[static_cast<std::size_t>(tag)]; }
    QSlider* TranspA() const { return FTranspA; }
    QComboBox* CanalTransp() const { return FCanalTransp; }
    QLabel* LTranspA() const { return FLTranspA; }
    QSlider* VelocA() const { return FVelocA; }
    QComboBox* CanalVeloc() const { return FCanalVeloc; }
    QLabel* LVelocA() const { return FLVelocA; }
    QLabel* InstrumentLabel(int c) const { return FInstrument[static_cast<std::size_t>(c)]; }
    QLabel* PortLabel(int c) const { return FPort[static_cast<std::size_t>(c)]; }
    QListWidget* Cool() const { return FCool; }
    QComboBox* OutputChoice() const { return FOutputChoice; }
    TNoteDisplay* PNote() const { return FNoteDisplay; }
    TControlleur* PanBar(int c) const { return FPanBar[static_cast<std::size_t>(c)]; }
    TControlleur* PitchBar(int c) const { return FPitchBar[static_cast<std::size_t>(c)]; }
    TControlleur* VolumeBar(int c) const { return FVolumeBar[static_cast<std::size_t>(c)]; }
    TControlleur* ModulationBar(int c) const { return FModBar[static_cast<std::size_t>(c)]; }
    QCheckBox* Autoclose1() const { return FAutoclose; }
    QCheckBox* SysexBox() const { return FSysexBox; }
    QCheckBox* StartPausedBox() const { return FStartPausedBox; }
    QDial* VolumeKnob() const { return FVolume; }
    QDial* ExpressionKnobControl() const { return FExpression; }
    QDial* ReverbKnobControl() const { return FReverb; }
    QSpinBox* TempoOffset() const { return FTempoOffset; }
    QLabel* BpmField() const { return FBpm; }
    QLabel* BarField() const { return FBar; }
    QLabel* BeatField() const { return FBeat; }
    QToolButton* ResetButton() const { return FResetButton; }

    // --- TPlayerHost (the player thread's steps)
    bool StartPausedOption() const override;
    int SynthReset() const override { return FResetKind; }
    std::int16_t ExpressionKnob() const override;
    std::int16_t ReverbKnob() const override;
    void SetSongLength(std::int32_t ms) override { FSongLength = ms; }
    void StartKaraokeDisplay() override;
    void PauseHandler() override { PlayerPauseHandler(); }
    void ReportError(const std::exception& error) override;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildWidgets();
    QWidget* BuildTransport(QWidget* page);
    QWidget* BuildMixer(QWidget* page);
    void FillOutputChoice();
    void WriteKaraValue(const char* name, int value);
    void WritePorts();
    void ApplyTransposition(int choice, int position);
    void ApplyVelocity(int choice, int position);
    int DrumChannel() const;
    void SetMuteBox(int channel, bool checked);
    void SetMute(int channel, bool muted);
    void Highlight(QLabel* label);
    void HideCool();
    void HandleModeKey(QChar key);
    void FinishChannelEntry();
    void SeekBy(std::int32_t ticks);
    void PostLibraryStop();
    void HandleQueuedStops();
    void ShowError(const QString& text);
    bool WaitingInStartPause();
    void LyricsToBeginning();
    TLyricBuildHost& LyricHost();
    std::int16_t Knob(const QDial* dial) const;

    TQtMessagePoster& FPoster;
    TQtUiThreadPoster FUiPoster;
    std::unique_ptr<THPlayer> FPlayerThread;
    TConsoleLinks FLinks;
    QPointer<TPiano1> FPiano;
    QPointer<TKara> FKara;
    std::unique_ptr<TLyricBuildHost> FPlainHost;  // the lyric host without a karaoke window
    RegistryStore* FRegistry = nullptr;

    int FResetKind = 3;
    // The song's own tempo at the playing position, for the BPM field (the sequencer's tempo
    // already holds the offset, which the field shows apart).
    TMidiPosition FTempoMap;
    bool FPauseModeSong = false;  // the song was started paused (option and request)
    // Console tables: index 0 is "All", 1 to 16 the channels.
    std::array<int, 17> FTranspValue{};
    std::array<int, 17> FVelocValue{};
    bool FMoving = false;  // a slider is moved to a stored value, not by the user

    // Keyboard state.
    char FKeyMode = 0;
    QString FKeyDigits;
    bool FDigitEntry = false;

    // The list beside the labels: which labels it serves.
    enum class TCoolMode { None, Instrument, Port };
    TCoolMode FCoolMode = TCoolMode::None;
    int FCoolChannel = -1;
    QLabel* FHighlighted = nullptr;

    // Controls.
    QTabWidget* FPages = nullptr;
    std::array<QCheckBox*, 17> FMute{};
    QSlider* FTranspA = nullptr;
    QComboBox* FCanalTransp = nullptr;
    QLabel* FLTranspA = nullptr;
    QPushButton* FRTransp = nullptr;
    QSlider* FVelocA = nullptr;
    QComboBox* FCanalVeloc = nullptr;
    QLabel* FLVelocA = nullptr;
    QPushButton* FRVeloc = nullptr;
    std::array<QLabel*, 16> FInstrument{};
    std::array<QLabel*, 16> FPort{};
    QListWidget* FCool = nullptr;
    QComboBox* FOutputChoice = nullptr;
    QLabel* FOutportLabel = nullptr;
    TNoteDisplay* FNoteDisplay = nullptr;
    std::array<TControlleur*, 16> FPanBar{};
    std::array<TControlleur*, 16> FPitchBar{};
    std::array<TControlleur*, 16> FVolumeBar{};
    std::array<TControlleur*, 16> FModBar{};
    QCheckBox* FAutoclose = nullptr;
    QCheckBox* FSysexBox = nullptr;
    QCheckBox* FStartPausedBox = nullptr;
    QDial* FVolume = nullptr;
    QDial* FExpression = nullptr;
    QDial* FReverb = nullptr;
    QSpinBox* FTempoOffset = nullptr;
    QLabel* FBpm = nullptr;
    QLabel* FBar = nullptr;
    QLabel* FBeat = nullptr;
    QToolButton* FResetButton = nullptr;
    QToolButton* FPlayButton = nullptr;
    QToolButton* FPauseButton = nullptr;
    QToolButton* FStopButton = nullptr;
    QToolButton* FPrevButton = nullptr;
    QToolButton* FNextButton = nullptr;
};

}  // namespace trovela
