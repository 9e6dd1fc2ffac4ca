#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/midi_session.h"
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
class TAudioExport;
class TControlleur;
class TNoteDisplay;
class TPeriodicTimer;
class TQtMessagePoster;
class TMp3Page;
struct KaraSettings;

// What the console asks of the other windows and the MP3 player (all optional; the
// program's window wiring sets them).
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
    // The Piano button: shows the piano window when hidden, hides it when shown.
    std::function<void()> TogglePiano;
    // The console is being closed (the karaoke window closes with it).
    std::function<void()> Closing;
    // The save dialog: the file chosen for `proposed`, empty on Cancel.
    std::function<QString(const QString& proposed)> ChooseSaveFile;
    // The audio export's file dialog: the file chosen for `proposed`, empty on Cancel.
    std::function<QString(const QString& proposed)> ChooseExportFile;
    // Shows an error to the user (a warning box when not set).
    std::function<void(const QString& text)> ShowError;
};

// The player console window over the MIDI session (TMidiSession): its MIDI page holds the
// transport, the options, the output choice, the tempo and position fields, the master
// knobs, the note activity display and the 16-channel mixer (mute, transposition, velocity,
// instrument, device, indicator bars). The session holds the song, the player and the mix;
// the window shows them and turns its controls and keys into the session's calls. It knows
// no other window: the program's wiring observes the session and sets the links.
//
// The sequencer's notifications (WM_PLAYER_EVENT, WM_PLAYER_STOP, WM_PLAYER_PAUSE) arrive
// as posted window-message events, which the window hands to the session.
//
// Threads: UI thread only.
class TKFPlayer : public QWidget, private TMidiSessionObserver {
    Q_OBJECT

  public:
    static constexpr const char* kDashes = "------------------";
    static constexpr const char* kPercussions = "Percussions";

    // Registers itself as the console's receiver of `poster`. Without a timer the player
    // runs on the real 4 ms timer thread; tests give a TManualTimer.
    explicit TKFPlayer(TQtMessagePoster& poster, std::unique_ptr<TPeriodicTimer> timer = nullptr,
                       QWidget* parent = nullptr);
    ~TKFPlayer() override;

    TMidiSession& Session() { return FSession; }
    const TMidiSession& Session() const { return FSession; }

    // --- Other windows and settings
    TConsoleLinks& Links() { return FLinks; }
    // Keys typed in `window` drive the console as keys forwarded from another window.
    void TakeKeysFrom(QWidget* window);
    void StopTakingKeysFrom(QWidget* window);
    // Where the console writes its options as they change (nothing is written without one).
    void SetRegistry(RegistryStore* store);
    // The console's values of the "Kara" settings: options, devices, its place.
    void ApplyKaraSettings(const KaraSettings& settings);
    void StoreKaraSettings(KaraSettings& settings) const;
    // Re-reads the console's texts from the language file.
    void ApplyLanguage();
    // The auto-close box: the console hides at the end of every song.
    bool AutoClose() const;

    // --- The transport, as the library window's play dispatcher uses it
    void LoadSong(const std::string& fileName, int songKind, const std::string& picture,
                  bool startPaused);
    void SeekTo(std::int32_t tick);
    // During MP3 playback the MP3 pause, otherwise the session's.
    void PauseToggle();
    void StopSong();
    void SilenceNotes();
    // A played channel message (WM_PLAYER_EVENT), as the sequencer posts it.
    void ShowChannelEvent(std::uint32_t message);

    // --- The MP3 page (the MP3 player's controls) and showing it for an MP3 song.
    TMp3Page* Mp3Page() const { return FMp3Page; }
    void ShowMp3Page();

    // --- Mixer
    // Before each song (LoadSong does it): the session's mix reset, and the indicator bars,
    // instrument labels and note display back to their neutral state.
    void ResetConsole();
    void ShowChannelPorts();
    // A channel's mute box (0 to 15) or the "All" box (16) was clicked.
    void MuteClick(int tag);
    // Flips a channel's mute box as a click would.
    void ToggleMute(int channel);
    // An instrument label (I0 to I15) or port label (P0 to P15) was clicked: the list shows.
    void InstrumentLabelClick(int channel);
    void PortLabelClick(int channel);
    // An entry of the list was chosen.
    void CoolClick(int row);
    // The output choice changed (by the user, or the first-use dialog's choice).
    void OutputChoiceChange();
    void SelectOutput(int index);

    // --- Other controls
    void SaveClick();
    // "Export audio…": asks for a ".wav", ".flac" or ".ogg" file and renders the song with
    // the mix and the chosen SoundFont into it on a worker thread, with a progress dialog
    // that can cancel. One export at a time.
    void ExportAudioClick();
    // The export under way, if any.
    TAudioExport* AudioExport() const { return FExport.get(); }
    // The bar and beat fields from the sequencer, and the BPM field: the song's tempo at the
    // playing position followed by the tempo offset, "120 (+5)" (the karaoke display timer).
    void RefreshTempoFields();

    // --- Keyboard: keys typed in the console, or forwarded from other windows.
    bool KeyDown(QKeyEvent* event, bool forwarded);
    char KeyMode() const { return FKeyMode; }

    // --- Controls, for the windows that drive the console and for tests
    QCheckBox* MuteBox(int tag) const { return FMute[static_cast<std::size_t>(tag)]; }
    QSlider* TranspA() const { return FTransp.Slider; }
    QComboBox* CanalTransp() const { return FTransp.Choice; }
    QLabel* LTranspA() const { return FTransp.Label; }
    QSlider* VelocA() const { return FVeloc.Slider; }
    QComboBox* CanalVeloc() const { return FVeloc.Choice; }
    QLabel* LVelocA() const { return FVeloc.Label; }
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

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The slider, channel choice, label and reset button of one of the mix's offsets.
    struct TOffsetControls {
        QSlider* Slider = nullptr;
        QComboBox* Choice = nullptr;
        QLabel* Label = nullptr;
        QPushButton* Reset = nullptr;
    };

    // TMidiSessionObserver
    void DeliverQueuedMessages() override;
    void SongOpening(const std::string& picture) override;
    void SongLoaded() override;
    void NotesReleased() override;
    void ChannelMessage(std::uint32_t message) override;
    void SongStopped() override;
    void ErrorReported(const std::exception& error) override;

    void BuildWidgets();
    QWidget* BuildTransport(QWidget* page);
    QWidget* BuildMixer(QWidget* page);
    TOffsetControls BuildOffsetControls(QWidget* box, const char* slider, const char* choice,
                                        const char* label, const char* reset, int min, int max);
    void ConnectOffset(TOffsetControls& controls, TChannelOffset& offset);
    void FillOutputChoice();
    void WriteKaraValue(const char* name, int value);
    void WritePorts();
    int DeviceOfChoice(int index) const;
    void ShowMixerReset();
    void ShowMutes();
    void ShowOffset(const TOffsetControls& controls, const TChannelOffset& offset);
    void Highlight(QLabel* label);
    void HideCool();
    void HandleModeKey(QChar key);
    void FinishChannelEntry();
    void ShowError(const QString& text);

    TQtMessagePoster& FPoster;
    TQtUiThreadPoster FUiPoster;  // the session's player thread holds it: declared first
    TMidiSession FSession;
    TConsoleLinks FLinks;
    std::vector<QPointer<QWidget>> FKeySources;
    RegistryStore* FRegistry = nullptr;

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
    TMp3Page* FMp3Page = nullptr;
    std::array<QCheckBox*, 17> FMute{};
    TOffsetControls FTransp;
    TOffsetControls FVeloc;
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
    std::unique_ptr<TAudioExport> FExport;
    QToolButton* FPlayButton = nullptr;
    QToolButton* FPauseButton = nullptr;
    QToolButton* FStopButton = nullptr;
    QToolButton* FPrevButton = nullptr;
    QToolButton* FNextButton = nullptr;
};

}  // namespace trovela
