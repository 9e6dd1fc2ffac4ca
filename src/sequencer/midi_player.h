#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "midi/midi_event.h"
#include "platform/periodic_timer.h"
#include "sequencer/midi_iterator.h"

namespace trovela {

class TMidiDevice;
class TMidiTrack;
class TMidiOutputPort;
class TTrackOutputs;

enum class TMidiPlayerState {
    stStopped = 0,
    stStopping = 1,  // never entered
    stPaused = 2,
    stPlaying = 3,
    stFastForward = 4,
};

// The synthesizer resets the console and the player thread send (GM, GS, XG).
std::span<const std::uint8_t> SynthResetMessage(int kind);

// Plays the song of a TTrackOutputs through its ports. A periodic timer advances the
// position by TimerResolution milliseconds per step (four times that in fast forward); the
// count of steps is the song time, so a late step delays the song rather than making it
// jump. Every event that becomes due is dispatched at once: channel messages to the port of
// their track after mute, transposition and velocity offsets; system exclusive messages as
// long messages (when Sysex is on); meta events and the markers of the synchro and chord
// tracks to the handlers.
//
// Threads. The timer step runs on the timer's thread and fires OnEvent, OnSynchro, OnChord,
// OnMetaEvent, and at the end of a song OnStop or (in pause mode) OnPause there: handlers
// must only post messages. Every other operation is for the UI thread. The step and the UI
// operations that move the position, stop, or send to the ports exclude each other with
// one lock that the timer thread only tries, never waits for: a UI call that finds a step
// running waits for that step to end, and a step that finds the UI thread holding the player
// is deferred and run together with the next one (so a busy UI thread never delays the
// song); a move or a stop cancels the deferred steps. The UI thread may re-enter from a
// handler. Display values (Position, Time, bar, beat, tempo) are published after each step
// and read without the lock.
//
// The markers of the synchro and chord tracks colour the lyrics, so they reach their handlers
// when their notes are heard rather than when they are sent: each waits (in a fixed ring,
// on the timer thread) for the heard latency its device reports at the time it comes due,
// counted in real steps (not song time, which fast forward speeds up), plus its own time
// within the step it came due in (as its notes are sent with theirs), and goes out with the
// step nearest to that instant.
class TMidiPlayer {
  public:
    using NotifyEvent = std::function<void(TMidiPlayer&)>;
    // The channel message as stored in the song (before transposition and velocity).
    using NotifyMidiEvent = std::function<void(TMidiPlayer&, const TEventData&)>;
    // A meta or system exclusive event, with its track for the payload.
    using NotifyTrackEvent =
        std::function<void(TMidiPlayer&, const TMidiTrack&, const TMidiEventData&)>;

    // The 2-second ring-out between the last events of a song and its stop.
    static constexpr int kRingOutMs = 2000;

    // Without a timer the player makes a TRealtimeTimer; tests give a TManualTimer.
    explicit TMidiPlayer(std::unique_ptr<TPeriodicTimer> timer = nullptr);
    ~TMidiPlayer();
    TMidiPlayer(const TMidiPlayer&) = delete;
    TMidiPlayer& operator=(const TMidiPlayer&) = delete;

    TMidiPlayerState State() const { return FState.load(); }
    bool GetPlay() const { return State() == TMidiPlayerState::stPlaying; }
    void SetPlay(bool value);
    bool GetFastForward() const { return State() == TMidiPlayerState::stFastForward; }
    void SetFastForward(bool value);
    bool GetPaused() const { return State() == TMidiPlayerState::stPaused; }
    void SetPaused(bool value);
    std::int32_t GetPosition() const { return FShownPosition.load(); }
    void SetPosition(std::int32_t tick);
    std::int32_t MaxPosition() const { return FMaxPosition.load(); }
    std::int32_t GetTime() const { return FShownTime.load(); }
    int TimerPeriod() const { return FTimerPeriod; }
    void SetTimerPeriod(int ms);
    int TimerResolution() const { return FTimerResolution; }
    // Takes effect at the next start of the timer.
    void SetTimerResolution(int ms);
    TTrackOutputs* TrackOutputs() const { return FTrackOutputs; }
    void SetTrackOutputs(TTrackOutputs* outputs);
    bool Sysex() const { return FSysex.load(); }
    void SetSysex(bool value) { FSysex.store(value); }
    bool BoostPriority = false;  // kept for the console; the timer thread asks for priority itself

    void SetOnStop(NotifyEvent handler);
    void SetOnPlay(NotifyEvent handler);
    void SetOnFastForward(NotifyEvent handler);
    void SetOnPause(NotifyEvent handler);
    void SetOnEvent(NotifyMidiEvent handler);
    void SetOnMetaEvent(NotifyTrackEvent handler);
    void SetOnSynchro(NotifyTrackEvent handler);
    void SetOnChord(NotifyTrackEvent handler);

    void Reset();
    void PrePlay(bool pauseMode);
    void NewPlay();
    void PlayIt(int speed);
    void Stop();
    void Rewind();
    void SetBarPos(std::int32_t bar, std::int32_t beat, std::int32_t tickInBeat);
    void GetBarPos(std::int32_t& bar, std::int32_t& beat, std::int32_t& tickInBeat) const;
    void SetEndPosition();
    bool GetEndOfSong() const { return FShownEndOfSong.load(); }
    std::int32_t TimeMax();
    void GetCurrentTempo(std::int32_t& msPerQuarter, std::int32_t& denominator) const;
    std::int32_t GetDeltaT() const { return FShownDeltaT.load(); }
    void SetDeltaT(std::int32_t offset);
    void AllNotesOff();
    void ResetAllControllers();
    void VolumeSet(std::int16_t offset);
    void ExpressionSet(std::int16_t offset);
    void ReverbSet(std::int16_t offset);
    void OutLongEvent(const TMidiTrack& track, const TMidiEventData& event);
    // A system exclusive message given as bytes (the resets): status, then the rest.
    void OutLongMessage(std::span<const std::uint8_t> message);
    void PrimeMidiPlayers();
    // The routing's ChangePatch, kept apart from the timer step; a program change inserted
    // before the playing position counts as already played (it was sent at once).
    void ChangePatch(std::uint8_t channel, std::uint8_t newProgram, std::uint8_t oldProgram);

    // The per-channel tables the console writes while the song plays.
    std::array<std::atomic<bool>, 16> FMute{};
    std::array<std::atomic<std::int16_t>, 16> FTranspose{};
    std::array<std::atomic<std::int16_t>, 16> FVelocityOffset{};

    // The timer the steps come from (a TManualTimer to step by hand).
    TPeriodicTimer& Timer() { return *FTimer; }
    // Timer steps run, and timer steps that found the UI thread holding the player (they
    // ran with the next step).
    std::int64_t StepsRun() const { return FStepsRun.load(); }
    std::int64_t StepsDeferred() const { return FStepsDeferred.load(); }

    // At most this many deferred steps are caught up at once (100 ms of song).
    static constexpr int kMaxCatchUpSteps = 25;
    // Markers that can wait for their sound at once; beyond it a marker goes out when due.
    static constexpr int kMaxWaitingMarkers = 512;
    // Markers waiting for their sound now (timer thread and the UI under the player's lock).
    int WaitingMarkers() const { return FMarkersWaiting.load(); }
    // Off: markers go out with their notes, whatever the device's latency (any thread).
    void SetFollowHeardLatency(bool on) { FFollowHeard.store(on); }
    bool FollowHeardLatency() const { return FFollowHeard.load(); }

  private:
    static void TimerStep(void* self);
    static void IterateThunk(void* self, int track, std::int32_t index);
    void Step();
    void RunOneStep();
    void OnIterate(int track, std::int32_t index);
    void SetState(TMidiPlayerState state);
    bool HasActiveOutputs() const;
    bool Running() const;
    void StopLocked();
    // The state handling around a move: playing or fast forward pause (silently) so the
    // moved position is not stepped, sounding notes are released; afterwards a state still
    // paused returns to what it was.
    TMidiPlayerState BeginMove(bool backwards);
    void EndMove(TMidiPlayerState previous);
    void SetPositionLocked(std::int32_t tick);
    void AllNotesOffLocked();
    TMidiOutputPort* FirstPort() const;
    void Publish();
    void ClearTables();
    // The marker handlers for one event of the synchro or chord track.
    void HandMarkerOn(int track, std::int32_t index);
    // Hands on the waiting markers whose sound is heard by now (all of them with `all`).
    void ReleaseMarkers(bool all);
    void DropWaitingMarkers();

    std::unique_ptr<TPeriodicTimer> FTimer;
    mutable std::recursive_mutex FLock;
    std::atomic<TMidiPlayerState> FState{TMidiPlayerState::stStopped};
    int FSpeed = 1;
    TMidiPlayerState FStateBeforePause = TMidiPlayerState::stStopped;
    bool FPauseMode = false;
    std::atomic<bool> FBusy{false};
    int FMinPeriod = 1;
    int FTimerPeriod = 1;
    int FTimerResolution = 4;
    std::atomic<bool> FSysex{true};
    bool FDestroying = false;
    TTrackOutputs* FTrackOutputs = nullptr;
    std::array<TMidiOutputPort*, 256> FPortTable{};
    bool FPortTableValid = false;
    std::int32_t FStopPosition = 0;
    std::atomic<std::int32_t> FMaxPosition{0};
    // Steps left in the ring-out after the end of the song; -1 when not ringing out.
    int FRingOutSteps = -1;
    TMidiIterator FPosition;

    NotifyEvent FOnStop, FOnPlay, FOnFastForward, FOnPause;
    NotifyMidiEvent FOnEvent;
    NotifyTrackEvent FOnMetaEvent, FOnSynchro, FOnChord;

    std::atomic<std::int32_t> FShownPosition{0}, FShownTime{0}, FShownBar{0}, FShownBeat{0},
        FShownBeatTick{0}, FShownTempo{600}, FShownDenominator{2}, FShownDeltaT{0};
    std::atomic<bool> FShownEndOfSong{true};
    std::atomic<std::int64_t> FStepsRun{0}, FStepsDeferred{0};
    std::atomic<int> FOwedSteps{0};  // deferred steps not yet run

    // The device whose heard latency delays the markers (the first port's), set with the
    // port table; real milliseconds stepped since the song started playing.
    TMidiDevice* FHeardDevice = nullptr;
    std::int64_t FStepClockMs = 0;
    // The step being run: when it started (steady clock) and the song time it starts at.
    std::int64_t FStepStartNs = 0;
    std::int64_t FStepSongUs = 0;
    // Steady-clock time of an event of the running step (its offset in the step).
    std::int64_t DueNs(std::int32_t tick) const;
    struct TWaitingMarker {
        std::int64_t dueUs;  // on the step clock, in microseconds
        int track;
        std::int32_t index;
    };
    std::array<TWaitingMarker, kMaxWaitingMarkers> FWaiting{};
    int FWaitingHead = 0;
    std::atomic<int> FMarkersWaiting{0};
    std::atomic<bool> FFollowHeard{true};
};

}  // namespace trovela
