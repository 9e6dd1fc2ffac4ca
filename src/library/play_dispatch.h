#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time_display.h"
#include "library/song_list.h"
#include "library/tk_item.h"

namespace trovela {

// The jukebox's order: the mode box of the catalogue page. A fourth, empty entry (any
// other value) plays in order.
enum TJukeboxMode : int { jmNormal = 0, jmRandom = 1, jmFromSelection = 2 };

// The settings the dispatcher reads each time it needs them.
struct TDispatchOptions {
    int songDelay = 0;         // seconds between two jukebox songs; 0 counts as 1
    int fadeStep = 10;         // ms per step of a MIDI song's fade-out; 0 stops at once
    bool internalPlayer = true;
    std::string extPlayer;     // the external player program
};

// The key (semitones) and tempo offset a song starts with: a singer's, in rotation mode.
struct TSongKeyTempo {
    int key = 0;
    int tempo = 0;
};

// The jukebox's songs in rotation mode: the next singer's next song, taken when it is due.
class TJukeboxRotation {
  public:
    virtual ~TJukeboxRotation() = default;
    // Calls the next singer: their song as a row to play, with its key and tempo offset;
    // false when no active singer has a song left.
    virtual bool TakeNext(SongRow& row, TSongKeyTempo& keyTempo) = 0;
    // Who sings next ("singer — song"), empty when nobody is.
    virtual std::string NextCaption() = 0;
};

// What the play dispatcher asks of the windows, the players, the desktop and the clock. The
// program's main window implements it over Qt; tests implement it with a clock they advance.
//
// Waits (`Sleep`, `WaitForExternal`) process the window's messages while they wait, so the
// end of a song (SongEnded) and other commands may run inside them: the dispatcher's busy
// mark keeps a second dispatch out meanwhile.
class TPlayHost {
  public:
    virtual ~TPlayHost() = default;

    virtual TDispatchOptions Options() = 0;

    // --- Lists: every song list (the four panes and the catalogue) and their selections.
    virtual std::vector<SongList*> AllLists() = 0;
    virtual std::vector<std::size_t> SelectedRows(SongList& list) = 0;
    virtual void SelectRows(SongList& list, const std::vector<std::size_t>& rows) = 0;

    // --- The player console (MIDI kinds)
    // Loads and starts a song; throws what the loading throws.
    virtual void LoadMidi(const std::string& path, int kind, const std::string& picture,
                          bool startPaused) = 0;
    virtual void StopMidi() = 0;
    virtual void SilenceNotes() = 0;
    virtual int ExpressionKnob() = 0;
    virtual void SetExpression(int value) = 0;
    virtual bool MidiPaused() = 0;
    virtual void MidiPauseToggle() = 0;

    // --- The built-in MP3 and Ogg Vorbis player
    // Gives the song to the MP3 lyric source (its lyrics into the karaoke window).
    virtual void LoadMp3Lyrics(const std::string& path, const std::string& picture) = 0;
    // The player's start sequence (load once, output, console page, equalizer, open, play
    // unless the console starts songs paused, the name label). False when the player could
    // not start; the host has shown why.
    virtual bool StartMp3(const std::string& path) = 0;
    virtual void StopMp3() = 0;
    virtual void PlayMp3() = 0;
    virtual void PauseMp3() = 0;
    virtual bool Mp3Paused() = 0;
    // The player counts itself as playing (an input open and not stopped; paused counts).
    virtual bool Mp3Running() = 0;
    // The end of an MP3 song: the stream line and name label cleared, the karaoke window's
    // lyric timer stopped (and the window hidden when it closes by itself), the input closed.
    virtual void Mp3SongClosed() = 0;

    // --- The graphics of an MP3+CDG song, drawn in the karaoke window in step with the MP3
    // player's time code instead of the lyric text. ShowCdg loads the ".cdg" file and gives
    // empty, or why it cannot be shown; CloseCdg takes the graphics away at the song's end.
    virtual std::string ShowCdg(const std::string& /*cdgPath*/) { return "No CD+G display"; }
    virtual void CloseCdg() {}
    // A song that cannot be played, and why: a message box when it was asked for by hand;
    // under the jukebox (`quiet`) a line in the log only, so the jukebox goes on.
    virtual void ReportProblem(const std::string& text, bool quiet) {
        if (!quiet) ShowError(text);
    }
    // --- The karaoke window's video control (video songs). StartVideo gives it the file,
    // opens it and shows the karaoke window with the video over it; false when it could not
    // (the host has said why). Its stopped report comes back as VideoEnded.
    virtual bool StartVideo(const std::string& path) {
        (void)path;
        return false;
    }
    virtual void CloseVideo() {}
    // A file is open and not stopped (playing or paused).
    virtual bool VideoBusy() { return false; }
    virtual bool VideoPaused() { return false; }
    virtual void PlayVideo() {}
    virtual void PauseVideo() {}
    // The end of a video song: the video shrunk to nothing, the karaoke window hidden when
    // it closes by itself and is not full screen.
    virtual void VideoSongClosed() {}

    // --- The external player: runs `program` with `path` as its one argument; with `wait`
    // returns once it has ended (processing messages meanwhile).
    virtual void RunExternal(const std::string& program, const std::string& path, bool wait) = 0;

    // --- Displays
    virtual void ShowSongCaption(const std::string& caption) = 0;
    // The chosen background picture (the karaoke window's song picture) and, when a folder
    // source gave it, the karaoke window's current picture path.
    virtual void SongPicture(const std::string& picture, const std::string& currentPicture) = 0;
    // The end of a song: idle caption, time displays 0.
    virtual void ShowIdle() = 0;
    // ScheduleNext's displays: bring the main window to the front when `front`, position
    // bars 0, captions emptied, lyrics cleared, the idle background drawn.
    virtual void ShowBetweenSongs(bool front) = 0;
    virtual void ClearLyrics() = 0;
    virtual void ResetPositionBars() = 0;
    virtual void PositionTimer(bool on) = 0;
    virtual void BusyCursor(bool on) = 0;
    virtual void JukeboxButtons(bool down) = 0;
    // Adds the log line of a started song (the host puts the date and time before it).
    virtual void LogSong(const std::string& path) = 0;
    virtual void ShowError(const std::string& text) = 0;
    virtual void ShowLoadFailure() = 0;  // "Erreur. Fichier non valide ou erreur systeme"
    virtual bool AskStopJukebox() = 0;   // "Juke actif. Le stopper?"
    // The picture of a row (ChooseSongPicture with the window's options).
    virtual std::string PictureOf(const SongRow& row, std::string* currentPicture) = 0;

    // --- The wave recorder: a song starts (an armed recording starts with it); the next
    // song is scheduled (a recording synchronised with the music stops).
    virtual void WaveSongStarted() {}
    virtual void WaveNextScheduled() {}

    // --- Rotation mode. The song of a singer has started (its player took it): the singer's
    // key and tempo offset go to the console (`midi`) or to the MP3 page's boxes, at the
    // song's start. Between songs the next singer is shown with the seconds until the call.
    virtual void ApplyKeyTempo(bool /*midi*/, const TSongKeyTempo& /*keyTempo*/) {}
    virtual void ShowNextSinger(const std::string& /*caption*/, int /*seconds*/) {}

    // --- The screen saver: held off while a song plays. Inhibit returns whether it held it
    // off (it was active); Release lets it run again.
    virtual bool InhibitScreenSaver() = 0;
    virtual void ReleaseScreenSaver() = 0;

    // --- Clock
    virtual void ProcessMessages() = 0;
    virtual void Sleep(int ms) = 0;
    // Waits while `condition` holds, at most `steps` times `stepMs` ms, processing messages.
    // A host may return as soon as the condition clears.
    virtual void WaitWhile(const std::function<bool()>& condition, int stepMs, int steps) {
        for (int i = 0; i < steps && condition(); ++i) Sleep(stepMs);
    }
    // The one-shot delay timer: after `ms` it calls PlayNextFromJukebox. A pending one is
    // replaced.
    virtual void StartDelay(int ms) = 0;
    virtual void CancelDelay() = 0;
    // A pseudo-random number for the jukebox's random order.
    virtual std::uint32_t Random() = 0;

    // --- Files of archive members: resolved and cleaned (the host may do nothing in tests
    // of plain files). Returns the file to play or to log, with errors shown by the host.
    virtual std::string PlayFileOf(TKItem& entry) = 0;
    virtual std::string InfoFileOf(TKItem& entry) = 0;
    virtual void CleanFilesOf(const TKItem& entry) = 0;
};

// The library window's play dispatcher and jukebox: which row plays next, by which player,
// with which picture, and what happens between songs.
//
// Threads: UI thread only (the host's waits process messages on that thread, which is how
// SongEnded and user commands can run inside a dispatch).
class TPlayDispatcher {
  public:
    // The bounded waits for a player's stop report: steps of 300 ms.
    static constexpr int kStopWaitStepMs = 300;
    static constexpr int kStopWaitSteps = 150;
    static constexpr int kErrorWaitSteps = 1000;
    static constexpr int kExternalPauseMs = 2000;
    // The wait for the MP3 player's stopped state after a stop: steps of 350 ms.
    static constexpr int kMp3StopStepMs = 350;
    static constexpr int kMp3StopSteps = 10;
    // At the end of an MP3 stream the sound still queued plays out: ten steps of 200 ms.
    static constexpr int kMp3DrainStepMs = 200;
    static constexpr int kMp3DrainSteps = 10;

    explicit TPlayDispatcher(TPlayHost& host) : FHost(host) {}

    // Plays the selected row of `list` (the first of SelectedRows) by its kind (false when
    // another dispatch is running and this one was refused). `forceInternal` overrides the
    // built-in/external choice for this song.
    bool PlayEntry(SongList& list, std::optional<bool> forceInternal = std::nullopt);
    // The play button (`fromList` false), a double click or Enter (`fromList` true).
    void PlaySelection(SongList& list, bool fromList);
    void PauseResume();
    void StopPlayback();
    void StartStopJukebox(SongList& current);
    void NextSong(SongList& current);
    void PreviousSong(SongList& current);
    // WM_PLAYER_STOP: the MIDI song ended.
    void SongEnded();
    // The video control reports the stopped state: a video song still playing ends.
    void VideoEnded();
    // The MP3 player's state report (stopped, playing, paused, end of stream, or a state
    // it should never report).
    void Mp3State(int state);
    void ScheduleNext();
    // The delay timer.
    void PlayNextFromJukebox();

    // Rotation mode: the jukebox plays the rotation's songs (nullptr leaves the mode; the
    // rotation must outlive its use here).
    void SetRotation(TJukeboxRotation* rotation) { FRotation = rotation; }
    bool RotationMode() const { return FRotation != nullptr; }
    // Starts the jukebox on the rotation (the next singer's song at once), or stops it.
    void StartStopRotation();

    // The count direction button.
    void ToggleCountUp() { FCountUp = !FCountUp; }

    bool MidiPlaying() const { return FMidiPlaying; }
    bool Mp3Playing() const { return FMp3Playing; }
    bool VideoPlaying() const { return FVideoPlaying; }
    bool DispatchBusy() const { return FDispatchBusy; }
    bool CountUp() const { return FCountUp; }
    bool JukeboxActive() const { return FJukeboxActive; }
    const SongList* JukeboxList() const { return FJukeboxList; }
    int JukeboxIndex() const { return FJukeboxIndex; }
    int Mode() const { return FMode; }
    void SetMode(int mode) { FMode = mode; }
    const TKItem& PlayingEntry() const { return FPlayingEntry; }

  private:
    bool PlayRow(SongRow row, std::optional<bool> forceInternal);
    void PlayNextOfRotation();
    void RunExternalPlayer(const std::string& path);
    void WaitWhileMidiPlaying(int steps);
    // `pair`: the other half of an MP3+CDG pair (a path, or a member name for an archive
    // member), empty for a song without graphics.
    void PlayMp3Entry(const SongRow& row, TKItem& entry, const std::string& picture,
                      const std::string& currentPicture, bool internal,
                      const std::string& pair = {});
    void EndMp3Song();
    void PlayVideoEntry(const SongRow& row, TKItem& entry);
    void ReleaseScreenSaver();
    void ClearTicks();
    void Tick(SongList& list, std::size_t row);
    int RandomStart(const SongList& list);

    TPlayHost& FHost;
    bool FMidiPlaying = false;
    bool FMp3Playing = false;
    bool FCdgShown = false;
    bool FVideoPlaying = false;
    bool FDispatchBusy = false;
    bool FCountUp = false;
    bool FScreenSaverHeld = false;
    TKItem FPlayingEntry;
    bool FJukeboxActive = false;
    SongList* FJukeboxList = nullptr;
    int FJukeboxIndex = 0;
    int FMode = jmNormal;
    TJukeboxRotation* FRotation = nullptr;
    SongList FRotationList;  // the jukebox's list in rotation mode: the song playing
    std::optional<TSongKeyTempo> FStartKeyTempo;  // for the song about to start
    bool FReplacingSong = false;  // a song stops for another to start
};

// What the position timer shows of a MIDI song.
struct TPositionShown {
    int bar = 0;            // 0 to 200
    std::int32_t total = 0;    // ms
    std::int32_t current = 0;  // ms: elapsed when counting up, else remaining
    bool overrun = false;      // elapsed beyond the length by more than 10 ms: stop the song
};
TPositionShown ShowPosition(std::int32_t tick, std::int32_t lastTick, std::int32_t elapsedMs,
                            std::int32_t lengthMs, bool countUp);

// The position bar moved by hand: the tick to seek to.
std::int32_t TickOfBar(int bar, std::int32_t lastTick);

}  // namespace trovela

namespace trovela {

// A list of songs the catalogue page opens: ".jbk", ".cat", ".m3u", ".m3u8" (any case).
bool IsCatalogueFile(std::string_view path);

}  // namespace trovela
