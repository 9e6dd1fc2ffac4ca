#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/play_dispatch.h"
#include "library/song_list.h"
#include "library/ui/screen_saver.h"
#include "mp3/mp3_player.h"

namespace trovela {

class TKDf1;
class TMp3Commands;
class TXSync;
class TSongEncodingMemory;
class TKFPlayer;
class TKara;
class TCdgView;
class TSongListView;
class TTransportBar;
class TPlayLogPage;
struct LibrarySettings;

// What the play control asks of the windows it does not own (all optional).
struct TPlayLinks {
    // The karaoke window's song background ("BackImage"), source B of the picture order.
    std::function<std::string()> SongBackground;
    // The picture list dialog's random choice: on, its folder and its names.
    std::function<bool(std::string* folder, std::vector<std::string>* names)> RandomPictures;
    // Replaces the external player's start in tests (program, file, wait).
    std::function<void(const std::string&, const std::string&, bool)> RunExternal;
    // Replaces the screen saver service in tests: Inhibit (true) and Release (false);
    // returns whether the request was taken.
    std::function<bool(bool inhibit)> ScreenSaver;
    // "Juke actif. Le stopper?" (an AskYesNo box by default).
    std::function<bool()> AskStopJukebox;
    // The wave window: a song starts; the next song is scheduled.
    std::function<void()> WaveSongStarted;
    std::function<void()> WaveNextScheduled;
    // Rotation mode: a singer's key and tempo offset for the song that has started; the
    // next singer shown between songs with the seconds until the call.
    std::function<void(bool midi, const TSongKeyTempo&)> ApplyKeyTempo;
    std::function<void(const std::string& caption, int seconds)> ShowNextSinger;
    // The window closes, before its settings are saved: the other windows store theirs.
    std::function<void()> Closing;
};

// The library window's player side over Qt: the play dispatcher and jukebox with their real
// players, the delay and position timers, the transport bar, the log page, the external
// player and the screen-saver switch. The main window owns it and routes its controls here.
//
// Threads: UI thread only. Its waits run nested event loops; the dispatcher's busy mark
// keeps a second dispatch out of them.
class TPlayControl : public QObject, private TPlayHost, private TXaudioObserver {
    Q_OBJECT

  public:
    static constexpr int kPositionTimerMs = 200;

    TPlayControl(TKDf1& main, LibrarySettings& settings, TTransportBar& transport,
                 TPlayLogPage& log);
    ~TPlayControl() override;

    void SetWindows(TKFPlayer* console, TKara* kara);
    TPlayDispatcher& Dispatcher() { return FDispatcher; }
    TPlayLinks& Links() { return FLinks; }

    // Plays a file named by path (a song handed over or named on the command line) through
    // the dispatcher; false when a dispatch was running and it must be asked again later.
    bool PlayPath(const std::string& path);
    // The window is closing: the jukebox and the timers stop, the song stops.
    void Close();
    // Position bar moved by hand.
    void PositionMoved(int bar);
    void ToggleCountUp();
    // WM_XAUDIO: the MP3 player's queued reports are handled now.
    void DeliverMp3Reports();
    // The MP3 lyric source (made with the karaoke window; null before).
    TXSync* Mp3Lyrics() const { return FXSync.get(); }
    // The graphics of the MP3+CDG song playing, null for other songs.
    TCdgView* CdgGraphics() const;
    // Called when the position timer fires (tests call it directly too).
    void PositionTick();
    bool PositionTimerActive() const { return FPositionTimer.isActive(); }
    bool DelayPending() const { return FDelayTimer.isActive(); }
    int DelayInterval() const { return FDelayTimer.interval(); }

  signals:
    // A song started: its background picture ("0": none; empty: the karaoke window's own),
    // and the karaoke window's current picture path when a folder source gave it.
    void SongPictureChosen(const QString& picture, const QString& currentPicture);
    // The karaoke window's twins of the transport.
    void PositionShown(int bar, qint64 currentMs, qint64 totalMs);
    void JukeboxStateChanged(bool active);
    void CountDirectionChanged(bool up);

  private:
    // TPlayHost
    TDispatchOptions Options() override;
    std::vector<SongList*> AllLists() override;
    std::vector<std::size_t> SelectedRows(SongList& list) override;
    void SelectRows(SongList& list, const std::vector<std::size_t>& rows) override;
    void LoadMidi(const std::string& path, int kind, const std::string& picture,
                  bool startPaused) override;
    void StopMidi() override;
    void SilenceNotes() override;
    int ExpressionKnob() override;
    void SetExpression(int value) override;
    bool MidiPaused() override;
    void MidiPauseToggle() override;
    void LoadMp3Lyrics(const std::string& path, const std::string& picture) override;
    bool StartMp3(const std::string& path) override;
    void StopMp3() override;
    void PlayMp3() override;
    void PauseMp3() override;
    bool Mp3Paused() override;
    bool Mp3Running() override;
    void Mp3SongClosed() override;
    bool StartVideo(const std::string& path) override;
    void CloseVideo() override;
    bool VideoBusy() override;
    bool VideoPaused() override;
    void PlayVideo() override;
    void PauseVideo() override;
    void VideoSongClosed() override;
    void RunExternal(const std::string& program, const std::string& path, bool wait) override;
    void ShowSongCaption(const std::string& caption) override;
    void SongPicture(const std::string& picture, const std::string& currentPicture) override;
    void ShowIdle() override;
    void ShowBetweenSongs(bool front) override;
    void ClearLyrics() override;
    void ResetPositionBars() override;
    void PositionTimer(bool on) override;
    void BusyCursor(bool on) override;
    void JukeboxButtons(bool down) override;
    void LogSong(const std::string& path) override;
    void ShowError(const std::string& text) override;
    void ShowLoadFailure() override;
    bool AskStopJukebox() override;
    std::string PictureOf(const SongRow& row, std::string* currentPicture) override;
    void WaveSongStarted() override;
    void WaveNextScheduled() override;
    void ApplyKeyTempo(bool midi, const TSongKeyTempo& keyTempo) override;
    void ShowNextSinger(const std::string& caption, int seconds) override;
    bool InhibitScreenSaver() override;
    void ReleaseScreenSaver() override;
    void ProcessMessages() override;
    void Sleep(int ms) override;
    void WaitWhile(const std::function<bool()>& condition, int stepMs, int steps) override;
    void StartDelay(int ms) override;
    void CancelDelay() override;
    std::uint32_t Random() override;
    std::string PlayFileOf(TKItem& entry) override;
    std::string InfoFileOf(TKItem& entry) override;
    void CleanFilesOf(const TKItem& entry) override;
    // MP3+CDG songs (play_control_cdg.cpp).
    std::string ShowCdg(const std::string& cdgPath) override;
    void CloseCdg() override;
    void ReportProblem(const std::string& text, bool quiet) override;

    // TXaudioObserver
    void OnXaudioState(int state) override;
    void OnXaudioError(const std::string& text) override;
    void OnNack(int command, int code) override;
    void OnXaudioInputPosition(int positionMax, int positionNow) override;
    void OnXaudioInputDuration(int hours, int minutes, int seconds) override;
    void OnXaudioInputTimeCode(int hours, int minutes, int seconds, int hundredths) override;
    void OnXaudioInputStreamInfo(int level, int layer, int bitrate, int frequency, int mode) override;
    void OnXaudioOutputLevel(int volume, int master) override;
    void OnXaudioOutputBalance(int balance) override;
    void OnXaudioEqualizer(const TEqualizerTable& table) override;

    TSongListView* ViewOf(const SongList& list);
    TMp3Commands* Mp3() const;
    void ShowMp3Position();
    void ShowVideoPosition();
    void ShowInfo(const QString& text);

    TKDf1& FMain;
    LibrarySettings& FSettings;
    TTransportBar& FTransport;
    TPlayLogPage& FLog;
    QPointer<TKFPlayer> FConsole;
    QPointer<TKara> FKara;
    QMetaObject::Connection FVideoEnd;
    TPlayLinks FLinks;
    TPlayDispatcher FDispatcher{*this};
    QTimer FDelayTimer;
    QTimer FPositionTimer;
    TScreenSaverSwitch FScreenSaver;
    int FBusyCursors = 0;
    bool FClosed = false;
    // The songs named by path: a list of their own, whose one row is always the selected one.
    SongList FPathList;
    std::unique_ptr<TXSync> FXSync;
    std::unique_ptr<TSongEncodingMemory> FEncodingMemory;
    // Tells the karaoke window which file the dispatcher plays next (its path and archive
    // member), so that it uses the text encoding chosen for that file.
    void AnnounceSongFile();
    // What the MP3 player last reported: the bar (0 to 200), the time code and the length.
    int FMp3Bar = 0;
    std::int64_t FMp3TimeMs = 0;
    std::int64_t FMp3TotalMs = 0;
    // The MP3 lyrics on the player's finer heard clock: a time report or FMp3LyricTimer (set
    // for the next syllable's time) gives the schedule the time heard now.
    void FollowMp3Lyrics(std::int64_t reportedMs);
    QTimer FMp3LyricTimer;
    std::uint32_t FMp3ClockJumps = 0;
    double FMp3ClockMs = 0;
    // After a seek the clock's readings from before it (the same jump count) are stale.
    bool FMp3SeekPending = false;
    std::uint32_t FMp3SeekJumps = 0;
    // The graphics of the MP3+CDG song playing (over the karaoke window's page), or null.
    QPointer<TCdgView> FCdg;
};

}  // namespace trovela
