/*
 * Plays a song through the ports of its tracks from timer callbacks. Step tries the lock, and
 * RunOneStep advances the song position, whose handler leads to OnIterate; that sends each event
 * with mute, transpose and velocity applied, or queues synchro and chord markers until their sound
 * is heard. Methods take FLock again while already holding it, so it has to be recursive, and
 * handlers run with it held. PrimeMidiPlayers must fill the port table before events can sound.
 * Publish copies the position for callers that read without the lock.
 */
#include "sequencer/midi_player.h"

#include <algorithm>
#include <chrono>

#include "midi/midi_data.h"
#include "midi/midi_track.h"
#include "platform/midi_device.h"
#include "platform/periodic_timer.h"
#include "sequencer/midi_output.h"
#include "sequencer/track_outputs.h"

namespace trovela {

namespace {

constexpr std::uint8_t kGmReset[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
constexpr std::uint8_t kGsReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40,
                                     0x00, 0x7F, 0x00, 0x41, 0xF7};
constexpr std::uint8_t kXgReset[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

using PlayerState = TMidiPlayerState;

bool IsRunning(PlayerState s) {
    return s == PlayerState::stPlaying || s == PlayerState::stFastForward;
}
// Paused counts as sounding so that events reported during a move still reach the device, although
// BeginMove has stored the paused state.
bool IsSounding(PlayerState s) {
    return s == PlayerState::stPaused || IsRunning(s);
}

}  // namespace

// Any kind but 1 and 2 gets kGmReset. The span points to a static array, so it stays valid after
// the call.
std::span<const std::uint8_t> SynthResetMessage(int kind) {
    switch (kind) {
        case 1:
            return kGsReset;
        case 2:
            return kXgReset;
        default:
            return kGmReset;
    }
}

TMidiPlayer::TMidiPlayer(std::unique_ptr<TPeriodicTimer> timer) : FTimer(std::move(timer)) {
    if (!FTimer) FTimer = std::make_unique<TRealtimeTimer>();
    FPosition.SetOnIterate(&TMidiPlayer::IterateThunk, this);
    FTimerPeriod = FMinPeriod;
    FTimerResolution = 4;
    FSysex = true;
    Reset();
}

TMidiPlayer::~TMidiPlayer() {
    // Set before Stop, so that SetState calls no handler while the player goes away.
    FDestroying = true;
    FPosition.SetDestroying(true);
    Stop();
    // StopLocked stops the timer only from a sounding state; here it is stopped whatever the
    // state.
    FTimer->Stop();
}

// ---- handlers (changed under the lock so a running step never sees half an assignment)

void TMidiPlayer::SetOnStop(NotifyEvent handler) {
    std::lock_guard lock(FLock);
    FOnStop = std::move(handler);
}
void TMidiPlayer::SetOnPlay(NotifyEvent handler) {
    std::lock_guard lock(FLock);
    FOnPlay = std::move(handler);
}
void TMidiPlayer::SetOnFastForward(NotifyEvent handler) {
    std::lock_guard lock(FLock);
    FOnFastForward = std::move(handler);
}
void TMidiPlayer::SetOnPause(NotifyEvent handler) {
    std::lock_guard lock(FLock);
    FOnPause = std::move(handler);
}
void TMidiPlayer::SetOnEvent(NotifyMidiEvent handler) {
    std::lock_guard lock(FLock);
    FOnEvent = std::move(handler);
}
void TMidiPlayer::SetOnMetaEvent(NotifyTrackEvent handler) {
    std::lock_guard lock(FLock);
    FOnMetaEvent = std::move(handler);
}
void TMidiPlayer::SetOnSynchro(NotifyTrackEvent handler) {
    std::lock_guard lock(FLock);
    FOnSynchro = std::move(handler);
}
void TMidiPlayer::SetOnChord(NotifyTrackEvent handler) {
    std::lock_guard lock(FLock);
    FOnChord = std::move(handler);
}

// ---- state

void TMidiPlayer::SetState(PlayerState state) {
    // A repeated state is not announced again, except that each stop calls FOnStop, even when
    // already stopped.
    if (state == FState.load() && state != PlayerState::stStopped) return;
    FState.store(state);
    if (FDestroying) return;
    switch (state) {
        case PlayerState::stStopped:
            if (FOnStop) FOnStop(*this);
            break;
        case PlayerState::stPaused:
            if (FOnPause) FOnPause(*this);
            break;
        case PlayerState::stPlaying:
            if (FOnPlay) FOnPlay(*this);
            break;
        case PlayerState::stFastForward:
            if (FOnFastForward) FOnFastForward(*this);
            break;
        case PlayerState::stStopping:
            break;
    }
}

bool TMidiPlayer::HasActiveOutputs() const {
    return FTrackOutputs != nullptr && FTrackOutputs->Active() &&
           FTrackOutputs->MidiData() != nullptr;
}

void TMidiPlayer::SetPlay(bool value) {
    std::lock_guard lock(FLock);
    PlayerState s = FState.load();
    if (s == PlayerState::stStopped) {
        if (value) PlayIt(1);
    } else if (s == PlayerState::stPaused && value && !FTimer->Running()) {
        // Paused before any timer ran (a song prepared in pause mode): start it for real.
        PlayIt(1);
    } else if (s == PlayerState::stPaused || s == PlayerState::stFastForward) {
        FSpeed = 1;
        // A paused player that gets here still has its timer running, so a change of state is
        // enough: the next Step finds a running state and plays on.
        if (value) SetState(PlayerState::stPlaying);
    } else if (s == PlayerState::stPlaying && !value) {
        Stop();
    }
}

void TMidiPlayer::SetFastForward(bool value) {
    std::lock_guard lock(FLock);
    PlayerState s = FState.load();
    if ((s == PlayerState::stPaused || s == PlayerState::stPlaying) && value) {
        // Each step then covers four times its real length in song time: 16 ms for a 4 ms step.
        FSpeed = 4;
        SetState(PlayerState::stFastForward);
    } else if (s == PlayerState::stFastForward && !value) {
        FSpeed = 1;
        SetState(PlayerState::stPlaying);
    }
}

void TMidiPlayer::SetPaused(bool value) {
    std::lock_guard lock(FLock);
    PlayerState s = FState.load();
    if (s == PlayerState::stPaused) {
        // Goes back to the state the pause began in, so fast forward survives a pause.
        if (!value) SetState(FStateBeforePause);
    } else if (value) {
        FStateBeforePause = s;
        SetState(PlayerState::stPaused);
    } else {
        SetState(FStateBeforePause);
    }
}

void TMidiPlayer::SetTimerPeriod(int ms) {
    FTimerPeriod = std::max(ms, FMinPeriod);
}

void TMidiPlayer::SetTimerResolution(int ms) {
    std::lock_guard lock(FLock);
    // Must stay above zero, as RunOneStep divides by it.
    FTimerResolution = std::max(ms, 1);
}

void TMidiPlayer::SetTrackOutputs(TTrackOutputs* outputs) {
    if (outputs == FTrackOutputs) return;
    std::lock_guard lock(FLock);
    // Stops while FTrackOutputs still names the old outputs, so the note-offs go to the ports that
    // started the notes.
    Stop();
    FTrackOutputs = outputs;
    Reset();
}

void TMidiPlayer::ClearTables() {
    for (int c = 0; c < 16; ++c) {
        FMute[static_cast<std::size_t>(c)] = false;
        FTranspose[static_cast<std::size_t>(c)] = 0;
        FVelocityOffset[static_cast<std::size_t>(c)] = 0;
    }
}

void TMidiPlayer::Reset() {
    std::lock_guard lock(FLock);
    // Comes first because stopping drops the port table that PrimeMidiPlayers fills below.
    Stop();
    ClearTables();
    if (HasActiveOutputs()) {
        FPosition.SetMidiData(FTrackOutputs->MidiData());
        PrimeMidiPlayers();
        FPosition.SetEndPosition();
        FMaxPosition = FPosition.Position();
    } else {
        FPosition.SetMidiData(nullptr);
    }
    Publish();
}

// Prepares a song without starting it: fills the port table, finds the last tick and goes to the
// start. NewPlay then reads FPauseMode to either play or wait paused. Without active outputs and a
// song the player just stops.
void TMidiPlayer::PrePlay(bool pauseMode) {
    std::lock_guard lock(FLock);
    if (!HasActiveOutputs()) {
        SetState(PlayerState::stStopped);
        return;
    }
    FPauseMode = pauseMode;
    FRingOutSteps = -1;
    FPosition.SetMidiData(FTrackOutputs->MidiData());
    PrimeMidiPlayers();
    ResetAllControllers();
    FMaxPosition = FPosition.LastTick();
    FStopPosition = 0;
    FPosition.SetEndPosition();
    FPosition.SetBarPos(0, 0, 0);
    FPosition.Reset();
    Publish();
}

void TMidiPlayer::NewPlay() {
    std::lock_guard lock(FLock);
    if (!HasActiveOutputs()) {
        SetState(PlayerState::stStopped);
    } else if (FPauseMode) {
        // No timer is started here; SetPlay(true) tests for that and calls PlayIt.
        SetState(PlayerState::stPaused);
    } else {
        PlayIt(1);
    }
}

void TMidiPlayer::PlayIt(int speed) {
    std::lock_guard lock(FLock);
    if (!HasActiveOutputs()) {
        SetState(PlayerState::stStopped);
        return;
    }
    FPosition.SetMidiData(FTrackOutputs->MidiData());
    // A stop dropped the port table; playing again without one would be silent.
    if (!FPortTableValid) PrimeMidiPlayers();
    // Stored directly, so FOnPause is not called, and the SetState below sees a change and
    // announces play even if the player was playing already.
    FState.store(PlayerState::stPaused);
    FSpeed = speed;
    FRingOutSteps = -1;
    FOwedSteps = 0;
    DropWaitingMarkers();
    // The system timer's precision request has no counterpart here: always granted.
    // The first step runs before the timer starts: were the timer first, a UI thread slowed
    // down while it still holds the player would make the timer drop its first step.
    const bool startTimer = !FTimer->Running();
    // The state must be running before the first step, or OnIterate would not pass on its synchro
    // and chord markers.
    SetState(speed == 1 ? PlayerState::stPlaying : PlayerState::stFastForward);
    FPosition.Iterate(0, FTimerResolution * FSpeed);
    Publish();
    // A timer that fails to start puts the player back to stopped, with the notes of the first
    // step released.
    if (startTimer && !FTimer->Start(FTimerResolution, &TMidiPlayer::TimerStep, this)) StopLocked();
}

void TMidiPlayer::Stop() {
    std::lock_guard lock(FLock);
    StopLocked();
}

void TMidiPlayer::StopLocked() {
    if (IsSounding(FState.load())) {
        FTimer->Stop();
        AllNotesOffLocked();
        FStopPosition = FPosition.Position();
    }
    FRingOutSteps = -1;
    FOwedSteps = 0;
    DropWaitingMarkers();
    SetState(PlayerState::stStopped);
    // Without the table OnIterate ignores reports, so a move while stopped changes the position
    // but sends nothing. PlayIt and PrePlay fill it again.
    FPortTableValid = false;
    FPortTable.fill(nullptr);
    FHeardDevice = nullptr;
}

void TMidiPlayer::Rewind() {
    std::lock_guard lock(FLock);
    Stop();
    SetBarPos(0, 0, 0);
}

// ---- moves

TMidiPlayerState TMidiPlayer::BeginMove(bool backwards) {
    PlayerState previous = FState.load();
    // Stored without SetState, so no handler sees a pause. The paused state lets OnIterate send
    // the controllers and programs that Chase reports, while it holds back synchro and chord
    // markers.
    if (IsRunning(previous)) FState.store(PlayerState::stPaused);
    FRingOutSteps = -1;
    // The lyrics find their place again from the new position.
    DropWaitingMarkers();
    // Chase leaves out note-offs, so sounding notes would hang if they were not released before
    // the position moves.
    AllNotesOffLocked();
    if (backwards) ResetAllControllers();
    return previous;
}

void TMidiPlayer::EndMove(PlayerState previous) {
    // The steps missed while the position moved are not caught up: it plays on from there.
    FOwedSteps = 0;
    // Restores only over a pause: if something stopped the player during the move, it stays
    // stopped.
    if (FState.load() == PlayerState::stPaused) FState.store(previous);
    Publish();
}

void TMidiPlayer::SetPositionLocked(std::int32_t tick) {
    PlayerState previous = BeginMove(tick < FPosition.Position());
    FPosition.SetPosition(tick);
    EndMove(previous);
}

void TMidiPlayer::SetPosition(std::int32_t tick) {
    std::lock_guard lock(FLock);
    SetPositionLocked(tick);
}

void TMidiPlayer::SetBarPos(std::int32_t bar, std::int32_t beat, std::int32_t tickInBeat) {
    std::lock_guard lock(FLock);
    // The first field that differs decides: from bar 5 beat 1 to bar 4 beat 3 is backwards, as 4
    // is less than 5.
    bool backwards = bar != FPosition.Bar()     ? bar < FPosition.Bar()
                     : beat != FPosition.Beat() ? beat < FPosition.Beat()
                                                : tickInBeat < FPosition.BeatTick();
    PlayerState previous = BeginMove(backwards);
    FPosition.SetBarPos(bar, beat, tickInBeat);
    EndMove(previous);
}

void TMidiPlayer::GetBarPos(std::int32_t& bar, std::int32_t& beat, std::int32_t& tickInBeat) const {
    // Reads the copies left by Publish, so the caller does not wait for a running step.
    bar = FShownBar.load();
    beat = FShownBeat.load();
    tickInBeat = FShownBeatTick.load();
}

void TMidiPlayer::SetEndPosition() {
    std::lock_guard lock(FLock);
    if (FTrackOutputs != nullptr) FPosition.SetMidiData(FTrackOutputs->MidiData());
    PlayerState previous = BeginMove(false);
    FPosition.SetEndPosition();
    FMaxPosition = FPosition.Position();
    EndMove(previous);
}

std::int32_t TMidiPlayer::TimeMax() {
    std::lock_guard lock(FLock);
    return FPosition.TimeMax();
}

void TMidiPlayer::GetCurrentTempo(std::int32_t& msPerQuarter, std::int32_t& denominator) const {
    msPerQuarter = FShownTempo.load();
    denominator = FShownDenominator.load();
}

void TMidiPlayer::SetDeltaT(std::int32_t offset) {
    std::lock_guard lock(FLock);
    FPosition.SetDeltaT(offset);
    Publish();
}

// ---- ports

TMidiOutputPort* TMidiPlayer::FirstPort() const {
    if (FTrackOutputs == nullptr) return nullptr;
    for (int slot = 0; slot < TMidiData::kSlots; ++slot) {
        if (TMidiOutputPort* port = FTrackOutputs->GetTrackPort(slot)) return port;
    }
    return nullptr;
}

void TMidiPlayer::AllNotesOff() {
    std::lock_guard lock(FLock);
    AllNotesOffLocked();
}

void TMidiPlayer::AllNotesOffLocked() {
    if (FTrackOutputs == nullptr) return;
    for (int slot = 0; slot < TMidiData::kSlots; ++slot) {
        // Slots may share a port; a repeated call finds its note counts already at zero.
        if (TMidiOutputPort* port = FTrackOutputs->GetTrackPort(slot)) port->AllNotesOff();
    }
}

void TMidiPlayer::ResetAllControllers() {
    // The ports reset their controllers themselves when they are detached; this finds the
    // first port and sends nothing, so it changes nothing on the devices.
    [[maybe_unused]] TMidiOutputPort* first = FirstPort();
}

void TMidiPlayer::VolumeSet(std::int16_t offset) {
    std::lock_guard lock(FLock);
    // One port is enough to store the offset, as it is process-wide; the resend goes to that
    // port's device.
    if (TMidiOutputPort* port = FirstPort()) port->SetVolume(offset);
}

void TMidiPlayer::ExpressionSet(std::int16_t offset) {
    std::lock_guard lock(FLock);
    if (TMidiOutputPort* port = FirstPort()) port->SetExpression(offset);
}

void TMidiPlayer::ReverbSet(std::int16_t offset) {
    std::lock_guard lock(FLock);
    if (TMidiOutputPort* port = FirstPort()) port->SetReverb(offset);
}

void TMidiPlayer::OutLongEvent(const TMidiTrack& track, const TMidiEventData& event) {
    std::lock_guard lock(FLock);
    if (FTrackOutputs == nullptr) return;
    if (TMidiOutputPort* port = FTrackOutputs->GetTrackPort(0)) port->SendLong(track, event);
}

void TMidiPlayer::OutLongMessage(std::span<const std::uint8_t> message) {
    std::lock_guard lock(FLock);
    if (FTrackOutputs == nullptr || message.empty()) return;
    // The first byte travels as the status and the rest as payload, hence the refusal of an empty
    // message above.
    if (TMidiOutputPort* port = FTrackOutputs->GetTrackPort(0))
        port->SendLong(message[0], message.data() + 1, message.size() - 1);
}

// Looks up the port of each slot once, so that OnIterate only indexes a table. A port given to a
// track later is not used until the next call. The first port's device stands for all when marker
// latency is read, and is null without a port.
void TMidiPlayer::PrimeMidiPlayers() {
    std::lock_guard lock(FLock);
    for (int slot = 0; slot < TMidiData::kSlots; ++slot) {
        FPortTable[static_cast<std::size_t>(slot)] =
            FTrackOutputs == nullptr ? nullptr : FTrackOutputs->GetTrackPort(slot);
    }
    FPortTableValid = true;
    TMidiOutputPort* first = FirstPort();
    FHeardDevice = first == nullptr ? nullptr : first->Handle();
}

void TMidiPlayer::ChangePatch(std::uint8_t channel, std::uint8_t newProgram,
                              std::uint8_t oldProgram) {
    std::lock_guard lock(FLock);
    if (FTrackOutputs == nullptr || FTrackOutputs->MidiData() == nullptr) return;
    const TMidiData& song = *FTrackOutputs->MidiData();
    // Comparing the event counts before and after the change shows which tracks gained an event.
    std::array<std::int32_t, 256> counts{};
    for (int slot = 0; slot < TMidiData::kSlots; ++slot) {
        const TMidiTrack* t = song.GetTrack(slot);
        counts[static_cast<std::size_t>(slot)] = t == nullptr ? 0 : t->Count();
    }
    FTrackOutputs->ChangePatch(channel, newProgram, oldProgram);
    for (int slot = 0; slot < TMidiData::kSlots; ++slot) {
        const TMidiTrack* t = song.GetTrack(slot);
        if (t == nullptr || t->Count() == counts[static_cast<std::size_t>(slot)]) continue;
        // The program change went in at tick 0 after the events there, before an
        // end-of-track at tick 0.
        std::int32_t index = t->FindEventNo(0, TFindEventType::feLast);
        // Steps back to the inserted event: with an end-of-track at index 3 as the last event of
        // tick 0, the new one is at 2.
        if (index > 0 && t->GetBuffer()[index].Status == 0xFF) {
            const std::uint8_t* payload = t->Payload(t->GetBuffer()[index]);
            if (payload != nullptr && payload[0] == 0x2F) --index;
        }
        // The position keeps an index of the next event for each slot, and an insertion shifts the
        // events behind it.
        FPosition.EventInserted(slot, index, 0);
    }
}

// ---- the timer step

void TMidiPlayer::TimerStep(void* self) {
    static_cast<TMidiPlayer*>(self)->Step();
}

void TMidiPlayer::Step() {
    // The timer thread does not wait for a call that holds the player: a step that finds it busy
    // is counted as owed and left to a later one.
    std::unique_lock lock(FLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        FStepsDeferred.fetch_add(1, std::memory_order_relaxed);
        FOwedSteps.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Takes all owed steps at once and drops what exceeds the limit, so a long hold does not end
    // in a long burst. Three missed steps give four now, if the limit allows.
    int steps = 1 + std::min(FOwedSteps.exchange(0), kMaxCatchUpSteps);
    // Tested before each step, as a handler may pause or stop the player in the midst of catching
    // up. While paused the timer keeps calling, but no step runs.
    for (int i = 0; i < steps && IsRunning(FState.load()); ++i) RunOneStep();
}

void TMidiPlayer::RunOneStep() {
    FBusy = true;
    FStepsRun.fetch_add(1, std::memory_order_relaxed);
    // Counts real step time, at any speed and also while the last notes ring, so waiting markers
    // still come due after the last event.
    FStepClockMs += FTimerResolution;
    // In pause mode the song goes back to its start and waits. Otherwise the first step here sets
    // the ring-out, rounded up to whole steps: two seconds at 4 ms give (2000 + 3) / 4 = 500, and
    // the 500th step after that stops the player.
    if (FPosition.EndOfSong()) {
        if (FPauseMode) {
            // Markers still waiting are handed on now, because the move to 0 would drop them.
            ReleaseMarkers(true);
            SetPositionLocked(0);
            SetState(PlayerState::stPaused);
            FTimer->Stop();
            AllNotesOffLocked();
            FStopPosition = FPosition.Position();
        } else if (FRingOutSteps < 0) {
            // The last notes ring for two seconds, counted in steps so that neither this
            // thread nor the UI waits; a move or stop meanwhile cancels the count.
            FRingOutSteps = (kRingOutMs + FTimerResolution - 1) / FTimerResolution;
        } else if (--FRingOutSteps <= 0) {
            // Stopping empties the queue, so the last markers go out first.
            ReleaseMarkers(true);
            StopLocked();
        }
    } else {
        // DueNs needs the clock and the song time from before Iterate moves the position.
        FStepStartNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
        FStepSongUs = std::int64_t{FPosition.Time()} * 1000;
        FPosition.Iterate(0, FTimerResolution * FSpeed);
        // Zero marks that no step is under way, so events reported by a later chase carry no due
        // time.
        FStepStartNs = 0;
    }
    ReleaseMarkers(false);
    Publish();
    FBusy = false;
}

// Places an event inside its step in real time. At speed 4 with 4 ms steps, an event 8 ms of song
// time into the step is due 8000 * 1000 / 4 ns, or 2 ms, after the step began.
std::int64_t TMidiPlayer::DueNs(std::int32_t tick) const {
    // An event before a tempo change within the step times at the new tempo: held to the step.
    const std::int64_t stepUs = std::int64_t{FTimerResolution} * FSpeed * 1000;
    const std::int64_t inStepUs =
        std::clamp<std::int64_t>(FPosition.TickTimeUs(tick) - FStepSongUs, 0, stepUs);
    return FStepStartNs + inStepUs * 1000 / std::max(FSpeed, 1);
}

void TMidiPlayer::IterateThunk(void* self, int track, std::int32_t index) {
    static_cast<TMidiPlayer*>(self)->OnIterate(track, index);
}

void TMidiPlayer::OnIterate(int track, std::int32_t index) {
    if (!FPortTableValid || FTrackOutputs == nullptr || FTrackOutputs->MidiData() == nullptr)
        return;
    const TMidiTrack* t = FTrackOutputs->MidiData()->GetTrack(track);
    if (t == nullptr || index < 0 || index >= t->Count()) return;
    const TMidiEventData& e = t->GetBuffer()[index];
    TMidiOutputPort* port = FPortTable[static_cast<std::size_t>(track)];
    const PlayerState state = FState.load();
    const std::uint8_t status = e.Status;

    if (status >= 0x80 && status < 0xF0 && IsSounding(state)) {
        const std::size_t channel = status & 0x0F;
        TEventData body{status, {e.Data[0], e.Data[1], e.Data[2], e.Data[3]}};
        // FOnEvent gets the event as the song holds it, without transpose or velocity offset, and
        // also for muted channels.
        const TEventData stored = body;
        // Only the steps of playback know their time; other reports go at once.
        const std::int64_t due = FStepStartNs != 0 ? DueNs(e.Tick) : 0;
        if ((status & 0xF0) == 0xB0) {
            // Controllers go out even on muted channels.
            if (port != nullptr) {
                // Volume, expression and reverb have a master offset to add; other controllers go
                // out unchanged.
                switch (body.Data[0]) {
                    case 7:
                        port->SendVolume(body, due);
                        break;
                    case 11:
                        port->SendExpression(body, due);
                        break;
                    case 91:
                        port->SendReverb(body, due);
                        break;
                    default:
                        port->SendShort(body, due);
                        break;
                }
            }
        } else if (!FMute[channel].load(std::memory_order_relaxed)) {
            // Covers note-off and note-on alike, so that, while the transpose stays the same, a
            // release names the key that was started.
            if (status < 0xA0) {
                int key = body.Data[0] + FTranspose[channel].load(std::memory_order_relaxed);
                body.Data[0] = static_cast<std::uint8_t>(std::clamp(key, 0, 127));
            }
            // Velocity 0 means release and is left alone. A struck note stays at 1 or more: 20
            // with offset -30 becomes 1, not a release.
            if ((status & 0xF0) == 0x90 && body.Data[1] != 0) {
                int velocity =
                    body.Data[1] + FVelocityOffset[channel].load(std::memory_order_relaxed);
                body.Data[1] = static_cast<std::uint8_t>(std::clamp(velocity, 1, 127));
            }
            if (port != nullptr) port->SendShort(body, due);
        }
        if (FOnEvent) FOnEvent(*this, stored);
        return;
    }
    if ((status == 0xF0 || status == 0xF7) && FSysex.load()) {
        if (port != nullptr) port->SendLong(*t, e);
        return;
    }
    if (IsRunning(state) &&
        (track == TMidiData::kSynchroTrack || track == TMidiData::kChordTrack)) {
        const std::int32_t latencyUs =
            FHeardDevice == nullptr || !FFollowHeard.load(std::memory_order_relaxed)
                ? 0
                : FHeardDevice->HeardLatencyUs();
        const int waiting = FMarkersWaiting.load(std::memory_order_relaxed);
        // Waiting behind an earlier marker keeps them in order when the latency shrinks.
        if ((latencyUs > 0 || waiting > 0) && waiting < kMaxWaitingMarkers) {
            // Its note is due that far into the step (real time), so it is heard that much
            // later than the step's start: the marker waits for the same instant.
            const std::int64_t inStepUs =
                FStepStartNs != 0 ? (DueNs(e.Tick) - FStepStartNs) / 1000 : 0;
            const std::size_t slot =
                static_cast<std::size_t>((FWaitingHead + waiting) % kMaxWaitingMarkers);
            // With the step clock at 100 ms, an event 2 ms into the step and a latency of 30000
            // us, the marker is due at 132000 us.
            FWaiting[slot] = {FStepClockMs * 1000 + inStepUs + latencyUs, track, index};
            FMarkersWaiting.store(waiting + 1, std::memory_order_relaxed);
        } else {
            // Reached with nothing to wait for or with a full queue; earlier markers go first so
            // that the order holds.
            ReleaseMarkers(true);
            HandMarkerOn(track, index);
        }
    }
    // Called at once, also for a marker that still waits in the queue.
    if (FOnMetaEvent) FOnMetaEvent(*this, *t, e);
}

// A marker may have waited, so its track and index are checked again against the current song.
void TMidiPlayer::HandMarkerOn(int track, std::int32_t index) {
    if (FTrackOutputs == nullptr || FTrackOutputs->MidiData() == nullptr) return;
    const TMidiTrack* t = FTrackOutputs->MidiData()->GetTrack(track);
    if (t == nullptr || index < 0 || index >= t->Count()) return;
    const TMidiEventData& e = t->GetBuffer()[index];
    if (track == TMidiData::kSynchroTrack && FOnSynchro) FOnSynchro(*this, *t, e);
    if (track == TMidiData::kChordTrack && FOnChord) FOnChord(*this, *t, e);
}

void TMidiPlayer::ReleaseMarkers(bool all) {
    // A marker whose time falls within half a step of this one goes now: on average it is
    // then neither early nor late.
    const std::int64_t nowUs = FStepClockMs * 1000 + FTimerResolution * 500;
    int waiting = FMarkersWaiting.load(std::memory_order_relaxed);
    while (waiting > 0) {
        const TWaitingMarker& m = FWaiting[static_cast<std::size_t>(FWaitingHead)];
        // With 4 ms steps, a marker due at 132000 us goes at clock 132 ms, where nowUs is 134000;
        // one step earlier it is only 130000. Later markers stay behind the first that is not due,
        // which keeps their order.
        if (!all && m.dueUs > nowUs) break;
        FWaitingHead = (FWaitingHead + 1) % kMaxWaitingMarkers;
        FMarkersWaiting.store(--waiting, std::memory_order_relaxed);
        HandMarkerOn(m.track, m.index);
    }
}

// Forgets the queue without calling handlers, for when the position jumps or playback starts or
// stops.
void TMidiPlayer::DropWaitingMarkers() {
    FWaitingHead = 0;
    FMarkersWaiting.store(0, std::memory_order_relaxed);
}

// Has to follow a change of position, with the lock still held: readers such as GetBarPos see only
// these copies.
void TMidiPlayer::Publish() {
    FShownPosition = FPosition.Position();
    FShownTime = FPosition.Time();
    FShownBar = FPosition.Bar();
    FShownBeat = FPosition.Beat();
    FShownBeatTick = FPosition.BeatTick();
    FShownTempo = FPosition.Tempo();
    FShownDenominator = FPosition.Denominator();
    FShownDeltaT = FPosition.DeltaT();
    FShownEndOfSong = FPosition.EndOfSong();
}

}  // namespace trovela
