#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/channel_mix.h"
#include "midi/midi_data.h"
#include "sequencer/midi_position.h"
#include "sequencer/midi_render.h"
#include "sequencer/player_thread.h"
#include "sequencer/track_outputs.h"

namespace trovela {

class TLyricBuildHost;
class TPeriodicTimer;

// What a MIDI session tells the windows around it (the console, the karaoke window, the
// piano). Every method has an empty default, so an observer overrides what it shows.
//
// Threads: called on the UI thread only, from the session's own calls and from
// HandlePlayerMessage.
class TMidiSessionObserver {
  public:
    virtual ~TMidiSessionObserver() = default;

    // The player's messages still queued for the session (the stop of the previous song)
    // must reach HandlePlayerMessage before this returns: handled later, that stop would
    // close the devices of the song being loaded.
    virtual void DeliverQueuedMessages() {}
    // LoadSong closed the previous song and reset the mix; the new song's file is named but
    // not read yet. `picture` is its background picture.
    virtual void SongOpening(const std::string& /*picture*/) {}
    // The song is read, its lyrics built and its routing active; the player thread starts
    // it next.
    virtual void SongLoaded() {}
    // Playback starts: the karaoke display timer runs from now on.
    virtual void KaraokeDisplayStarted() {}
    // The song is back at its beginning in the pause: so are the lyrics.
    virtual void LyricsToBeginning() {}
    // The position jumped to `tick` of a song whose last event is at `lastTick`.
    virtual void PositionJumped(std::int32_t /*tick*/, std::int32_t /*lastTick*/) {}
    // Every sounding note was released (the note display clears).
    virtual void NotesReleased() {}
    // A channel message the sequencer played, packed: status | data 1 << 8 | data 2 << 16.
    virtual void ChannelMessage(std::uint32_t /*message*/) {}
    // The song ended or was stopped: its routing is closed (the song stays loaded). The
    // library window is told after every observer has returned.
    virtual void SongStopped() {}
    // A step of the player thread failed.
    virtual void ErrorReported(const std::exception& /*error*/) {}
};

// What the tempo fields show while a song plays.
struct TTempoFields {
    std::int32_t Bar = 0;   // counted from 0
    std::int32_t Beat = 1;  // counted from 1
    std::int32_t Bpm = 0;   // the song's own tempo at the position, without the offset
    std::int32_t Offset = 0;
};

// The BPM field's text: the beats per minute followed by the tempo offset when there is
// one, "120 (+5)" or "120 (-5)".
std::string BpmText(std::int32_t bpm, std::int32_t offset);

// The player console's MIDI session: the song (a TMidiData), its routing to the output
// devices (TTrackOutputs) and the player thread with the program's one TMidiPlayer, with
// the transport (load, seek, pause, stop), the tempo offset and master knobs, the channel
// mix and the saving of the mixed song. It has no window: a console widget, a test or a
// tool shows what its observers are told.
//
// Loading builds the lyric markers into the song's synchro and chord tracks through the
// lyric host (the karaoke window, or a plain host of its own), activates the routing and
// hands the song to the player thread, which prepares, resets and starts it on the UI
// thread.
//
// Threads: made, used and destroyed on the UI thread. The sequencer's timer thread never
// calls it: the player's handlers post WM_PLAYER_EVENT, WM_PLAYER_STOP and WM_PLAYER_PAUSE
// for TMessageTarget::Console through `poster`, and whoever receives them on the UI thread
// hands them to HandlePlayerMessage. The end-of-song message for the library window
// (WM_PLAYER_STOP for TMessageTarget::Library) is posted the same way.
class TMidiSession : private TPlayerHost {
  public:
    static constexpr int kPercussionChannel = TChannelMix::kPercussionChannel;
    static constexpr int kDefaultLyricChannel = 3;

    // Reads a song's ".TXK" lyric file into the host's timeline, times its syllables by
    // the notes of the song (which is open) and returns the lyric channel.
    using TTxkReader =
        std::function<int(TMidiData& song, TLyricBuildHost& host, const std::string& txkPath)>;

    // Without a timer the player runs on the real 4 ms timer thread; tests give a
    // TManualTimer.
    TMidiSession(TMessagePoster& poster, TUiThreadPoster& ui,
                 std::unique_ptr<TPeriodicTimer> timer = nullptr);
    // The player goes first (closing posts no stop), then the devices, then the song.
    ~TMidiSession() override;
    TMidiSession(const TMidiSession&) = delete;
    TMidiSession& operator=(const TMidiSession&) = delete;

    // Observers are told in the order they were added; they must outlive the session or be
    // removed first.
    void AddObserver(TMidiSessionObserver* observer);
    void RemoveObserver(TMidiSessionObserver* observer);
    // The host the lyric builder fills (the karaoke window). Without one each song gets a
    // plain host of its own, and its lyrics are shown nowhere.
    void SetLyricHost(TLyricBuildHost* host) { FLyricHost = host; }
    // Without one, a song of kind 6 takes its lyrics through LoadTxkLyrics.
    void SetTxkReader(TTxkReader reader) { FTxkReader = std::move(reader); }

    // --- Song loading and transport
    // Loads a MIDI song (kind 4 ".KAR", 5 ".MID"/".RMI", 6 ".TXK": the ".TXK" file or the
    // MIDI file of its name) and starts it through the
    // player thread, held in a pause when the start-paused option is on and `startPaused`
    // asks for it. Errors opening the song or a device pass out to the caller, leaving no
    // active song.
    void LoadSong(const std::string& fileName, int songKind, const std::string& picture,
                  bool startPaused);
    // Moves the song to `tick`; a jump into the last 10 ticks lands 400 ticks before the
    // end. A song waiting in its start pause counts as started from then on, held at the
    // target.
    void SeekTo(std::int32_t tick);
    void SeekBy(std::int32_t ticks);
    void PauseToggle();
    void StopSong();
    // Adds `ticks` to every event of the synchro track (the lyric delay changed). Nothing
    // happens while no song is active.
    void ShiftSynchro(std::int32_t ticks);
    // Releases every sounding note.
    void SilenceNotes();
    // Sends a synthesizer reset now: 0 GM, 1 GS, 2 XG.
    void SendReset(int kind);
    // Saves the song with the mix: transposition, velocity, and muted channels' notes at
    // velocity 1. The song takes the new file name; a read-only file is replaced too and
    // keeps its permissions.
    void SaveMixedSong(const std::string& fileName);
    // The loaded song as an audio export renders it: its events as a Standard MIDI File
    // (the mixer's instrument choices in them, the lyric markers left out) and the mix the
    // player applies now (mutes, transposition, velocity, tempo offset, the reset before the
    // song). Empty bytes while no song is loaded.
    struct TRenderSnapshot {
        std::vector<std::uint8_t> smf;
        TRenderMix mix;
    };
    TRenderSnapshot RenderSnapshot();

    // A message the player posted for TMessageTarget::Console: WM_PLAYER_EVENT,
    // WM_PLAYER_STOP or WM_PLAYER_PAUSE with its lParam.
    void HandlePlayerMessage(std::uint32_t message, std::intptr_t lParam);

    // --- Mutes of the current channel
    // The lyric channel is also the current channel of the mute keys: changing a channel's
    // mute makes it current.
    void SetChannelMute(int channel, bool muted);
    void ToggleChannelMute(int channel);
    // Every mute takes the "All" state, transposition, velocity and tempo offset back to 0.
    void ResetMix();

    // --- Options and master controls the player thread reads when it starts a song
    bool StartPausedOption() const override { return FStartPausedOption; }
    void SetStartPausedOption(bool on) { FStartPausedOption = on; }
    // The reset sent before each song: 0 GM, 1 GS, 2 XG, 3 none.
    int ResetKind() const { return FResetKind; }
    void SetResetKind(int kind) { FResetKind = kind; }
    void SetSysex(bool on);
    std::int16_t Expression() const { return FExpression; }
    void SetExpression(std::int16_t offset);
    std::int16_t Reverb() const { return FReverb; }
    void SetReverb(std::int16_t offset);
    void SetVolume(std::int16_t offset);
    std::int32_t TempoOffset() const;
    void SetTempoOffset(std::int32_t offset);

    // --- State
    TMidiData& Song() { return FSong; }
    const TMidiData& Song() const { return FSong; }
    const TTrackOutputs& Outputs() const { return FOutputs; }
    TMidiPlayer& Player() { return FPlayerThread->Player(); }
    const TMidiPlayer& Player() const { return FPlayerThread->Player(); }
    THPlayer& PlayerThread() { return *FPlayerThread; }
    TChannelMix& Mix() { return *FMix; }
    const TChannelMix& Mix() const { return *FMix; }
    // The channel of the melody (0 to 15): chosen while loading, 0 after a stop.
    int LyricChannel() const { return FLyricChannel; }
    // A song loaded in start-paused mode has been started by the user.
    bool Started() const { return FStarted; }
    // The song's length in milliseconds.
    std::int32_t SongLength() const { return FSongLength; }
    // The beats per minute at the start of the loaded song.
    std::int32_t StartBpm() const { return FStartBpm; }
    // The bar, beat and tempo at the playing position.
    TTempoFields TempoFields();

  private:
    // TPlayerHost: the player thread's steps, on the UI thread.
    int SynthReset() const override { return FResetKind; }
    std::int16_t ExpressionKnob() const override { return FExpression; }
    std::int16_t ReverbKnob() const override { return FReverb; }
    void SetSongLength(std::int32_t ms) override { FSongLength = ms; }
    void StartKaraokeDisplay() override;
    void PauseHandler() override;
    void ReportError(const std::exception& error) override;

    void DeliverQueuedMessages();
    void StopHandler();
    bool WaitingInStartPause() const;
    void LyricsToBeginning();
    template <typename F>
    void Tell(F&& notify);

    TMessagePoster& FPoster;
    TMidiData FSong;
    TTrackOutputs FOutputs;
    std::unique_ptr<THPlayer> FPlayerThread;
    std::unique_ptr<TChannelMix> FMix;
    std::vector<TMidiSessionObserver*> FObservers;
    TLyricBuildHost* FLyricHost = nullptr;
    std::unique_ptr<TLyricBuildHost> FPlainHost;
    TTxkReader FTxkReader;

    int FLyricChannel = 0;
    bool FStarted = false;
    bool FPauseModeSong = false;  // the song was started paused (option and request)
    std::int32_t FSongLength = 0;
    std::int32_t FStartBpm = 0;
    // The song's own tempo at the playing position, for the tempo fields (the sequencer's
    // tempo already holds the offset, which the fields show apart).
    TMidiPosition FTempoMap;

    bool FStartPausedOption = false;
    int FResetKind = 3;
    std::int16_t FExpression = 0;
    std::int16_t FReverb = 0;
};

}  // namespace trovela
