#include "console/midi_session.h"

#include <algorithm>
#include <filesystem>

#include "library/song_kind.h"
#include "lyrics/midi_lyrics.h"
#include "lyrics/txk_reader.h"
#include "platform/periodic_timer.h"
#include "platform/window_messages.h"

namespace trovela {

std::string BpmText(std::int32_t bpm, std::int32_t offset) {
    std::string text = std::to_string(bpm);
    if (offset > 0)
        text += " (+" + std::to_string(offset) + ")";
    else if (offset < 0)
        text += " (" + std::to_string(offset) + ")";
    return text;
}

TMidiSession::TMidiSession(TMessagePoster& poster, TUiThreadPoster& ui,
                           std::unique_ptr<TPeriodicTimer> timer)
    : FPoster(poster) {
    FSong.SetPPQN(180);
    FOutputs.SetMidiData(&FSong);
    FOutputs.SetDefaultOutputPort(0);
    TPlayerHost& host = *this;
    FPlayerThread = std::make_unique<THPlayer>(FOutputs, host, FPoster, ui, std::move(timer));
    FMix = std::make_unique<TChannelMix>(Player(), FSong, FOutputs, [this] { SilenceNotes(); });
}

TMidiSession::~TMidiSession() {
    FPlayerThread.reset();
    FOutputs.SetActive(false);
    FSong.SetActive(false);
}

void TMidiSession::AddObserver(TMidiSessionObserver* observer) {
    if (observer != nullptr &&
        std::find(FObservers.begin(), FObservers.end(), observer) == FObservers.end())
        FObservers.push_back(observer);
}

void TMidiSession::RemoveObserver(TMidiSessionObserver* observer) {
    FObservers.erase(std::remove(FObservers.begin(), FObservers.end(), observer), FObservers.end());
}

// By index, so that an observer added while the others are told is told too.
template <typename F>
void TMidiSession::Tell(F&& notify) {
    for (std::size_t i = 0; i < FObservers.size(); ++i) notify(*FObservers[i]);
}

// ---------------------------------------------------------------------------------------------
// Song loading and transport

void TMidiSession::DeliverQueuedMessages() {
    Tell([](TMidiSessionObserver& o) { o.DeliverQueuedMessages(); });
}

void TMidiSession::LoadSong(const std::string& fileName, int songKind, const std::string& picture,
                            bool startPaused) {
    // A stop of the previous song may still wait in the queues; it must be handled before
    // the new routing is activated, or it would close the new song's devices.
    DeliverQueuedMessages();
    if (Player().State() != TMidiPlayerState::stStopped) {
        Player().Stop();
        DeliverQueuedMessages();
    }
    FOutputs.SetActive(false);
    FTempoMap.SetMidiData(nullptr);
    FSong.SetActive(false);
    ResetMix();
    FStarted = false;
    FPauseModeSong = false;
    // A ".TXK" song plays the MIDI file of its name; a MIDI file chosen for it keeps its
    // ".TXK" beside it.
    const TTxkPaths txk = songKind == skTxk ? TxkPaths(fileName) : TTxkPaths{fileName, ""};
    FSong.SetFileName(txk.Midi);
    if (FLyricHost == nullptr) FPlainHost = std::make_unique<TPlainLyricHost>();
    Tell([&](TMidiSessionObserver& o) { o.SongOpening(picture); });
    TLyricBuildHost& host = FLyricHost != nullptr ? *FLyricHost : *FPlainHost;

    if (songKind == skTxk) {
        // The lyrics are timed by the notes of the channel the ".TXK" file names.
        FLyricChannel = 0;
        FSong.SetActive(true);
        FLyricChannel =
            (FTxkReader ? FTxkReader(FSong, host, txk.Txk) : LoadTxkLyrics(FSong, host, txk.Txk)) &
            0x0F;
    } else {
        FLyricChannel = kDefaultLyricChannel;
        FSong.SetActive(true);
        FLyricChannel = BuildMidiLyrics(FSong, host).LyricChannel & 0x0F;
    }
    FOutputs.SetActive(true);

    FTempoMap.SetMidiData(&FSong);
    FTempoMap.MoveTo(0);
    FStartBpm = TMidiPosition::BeatsPerMinute(FTempoMap.FileTempo(), FTempoMap.Denominator());
    Tell([](TMidiSessionObserver& o) { o.SongLoaded(); });

    FPauseModeSong = FStartPausedOption && startPaused;
    FPlayerThread->StartSong(startPaused);
}

bool TMidiSession::WaitingInStartPause() const {
    return FPauseModeSong && !FStarted && Player().GetPaused();
}

void TMidiSession::LyricsToBeginning() {
    Tell([](TMidiSessionObserver& o) { o.LyricsToBeginning(); });
}

void TMidiSession::SeekTo(std::int32_t tick) {
    if (!FSong.Active()) return;
    // The move releases the sounding notes.
    Tell([](TMidiSessionObserver& o) { o.NotesReleased(); });
    if (WaitingInStartPause()) {
        // The timer starts and holds at once, so that the next pause toggle plays on; a
        // song prepared paused has never run and would otherwise stop.
        Player().PlayIt(1);
        Player().SetPaused(true);
        FStarted = true;
        StartKaraokeDisplay();
    }
    const std::int32_t max = Player().MaxPosition();
    tick = std::max<std::int32_t>(ClampJumpTick(tick, max), 0);
    Player().SetPosition(tick);
    Tell([&](TMidiSessionObserver& o) { o.PositionJumped(tick, max); });
}

void TMidiSession::SeekBy(std::int32_t ticks) {
    SeekTo(Player().GetPosition() + ticks);
}

void TMidiSession::PauseToggle() {
    SilenceNotes();
    // A stopped song has nothing to pause; toggling it would report a second end of song.
    if (Player().State() == TMidiPlayerState::stStopped) return;
    if (WaitingInStartPause()) {
        Player().PlayIt(1);
        FStarted = true;
        StartKaraokeDisplay();
        LyricsToBeginning();
    } else {
        Player().SetPaused(!Player().GetPaused());
    }
}

void TMidiSession::StopSong() {
    Player().Stop();
    FStarted = false;
}

void TMidiSession::ShiftSynchro(std::int32_t ticks) {
    if (!FSong.Active()) return;
    ::trovela::ShiftSynchro(FSong, ticks);
}

void TMidiSession::SilenceNotes() {
    Tell([](TMidiSessionObserver& o) { o.NotesReleased(); });
    Player().AllNotesOff();
}

void TMidiSession::SendReset(int kind) {
    SilenceNotes();
    Player().OutLongMessage(SynthResetMessage(kind));
}

// ---------------------------------------------------------------------------------------------
// Notifications

void TMidiSession::HandlePlayerMessage(std::uint32_t message, std::intptr_t lParam) {
    switch (message) {
        case WM_PLAYER_EVENT: {
            const auto packed = static_cast<std::uint32_t>(lParam);
            if ((packed & 0xF0) == 0xC0)
                FMix->ProgramSeen(static_cast<int>(packed & 0x0F),
                                  static_cast<int>((packed >> 8) & 0x7F));
            Tell([packed](TMidiSessionObserver& o) { o.ChannelMessage(packed); });
            break;
        }
        case WM_PLAYER_STOP:
            StopHandler();
            break;
        case WM_PLAYER_PAUSE:
            PauseHandler();
            break;
        default:
            break;
    }
}

void TMidiSession::StopHandler() {
    FLyricChannel = 0;
    Player().ResetAllControllers();
    // Releases the notes, resets the controllers and closes the devices; the song itself
    // stays loaded until the next one.
    FOutputs.SetActive(false);
    Tell([](TMidiSessionObserver& o) { o.SongStopped(); });
    // The jukebox moves on.
    FPoster.Post(TMessageTarget::Library, WM_PLAYER_STOP, 0, 0);
}

void TMidiSession::PauseHandler() {
    // Only the rewind of a song in pause mode at its end concerns the session.
    if (Player().GetPosition() != 0) return;
    LyricsToBeginning();
    FStarted = false;
}

void TMidiSession::StartKaraokeDisplay() {
    Tell([](TMidiSessionObserver& o) { o.KaraokeDisplayStarted(); });
}

void TMidiSession::ReportError(const std::exception& error) {
    Tell([&error](TMidiSessionObserver& o) { o.ErrorReported(error); });
}

// ---------------------------------------------------------------------------------------------
// Mix, options and master controls

void TMidiSession::SetChannelMute(int channel, bool muted) {
    FMix->SetMuted(channel, muted);
    FLyricChannel = channel & 0x0F;
}

void TMidiSession::ToggleChannelMute(int channel) {
    SetChannelMute(channel, !FMix->Muted(channel));
}

void TMidiSession::ResetMix() {
    FMix->Reset();
    SetTempoOffset(0);
}

void TMidiSession::SetSysex(bool on) {
    Player().SetSysex(on);
}

void TMidiSession::SetExpression(std::int16_t offset) {
    FExpression = offset;
    Player().ExpressionSet(offset);
}

void TMidiSession::SetReverb(std::int16_t offset) {
    FReverb = offset;
    Player().ReverbSet(offset);
}

void TMidiSession::SetVolume(std::int16_t offset) {
    Player().VolumeSet(offset);
}

std::int32_t TMidiSession::TempoOffset() const {
    return Player().GetDeltaT();
}

void TMidiSession::SetTempoOffset(std::int32_t offset) {
    Player().SetDeltaT(offset);
}

TTempoFields TMidiSession::TempoFields() {
    std::int32_t tempo = TMidiPosition::kDefaultTempo;
    std::int32_t denominator = 2;
    if (FSong.Active()) {
        FTempoMap.MoveTo(Player().GetPosition());
        tempo = FTempoMap.FileTempo();
        denominator = FTempoMap.Denominator();
    }
    std::int32_t bar = 0;
    std::int32_t beat = 0;
    std::int32_t tick = 0;
    Player().GetBarPos(bar, beat, tick);
    TTempoFields fields;
    fields.Bar = bar;
    fields.Beat = beat + 1;
    fields.Bpm = TMidiPosition::BeatsPerMinute(std::max(1, tempo), denominator);
    fields.Offset = Player().GetDeltaT();
    return fields;
}

// ---------------------------------------------------------------------------------------------
// Saving the mixed song

void TMidiSession::SaveMixedSong(const std::string& fileName) {
    if (!FSong.Active()) return;
    for (std::size_t c = 0; c < 16; ++c) {
        FSong.FTranspose[c] = Player().FTranspose[c].load();
        // A muted channel's notes are kept, at velocity 1.
        FSong.FVelocityOffset[c] =
            Player().FMute[c].load() ? std::int16_t{-127} : Player().FVelocityOffset[c].load();
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool existed = fs::exists(fileName, ec);
    fs::perms old = fs::perms::unknown;
    if (existed) {
        // A read-only file is replaced too; it keeps its permissions.
        old = fs::status(fileName, ec).permissions();
        fs::permissions(fileName, fs::perms::owner_write, fs::perm_options::add, ec);
    }
    FSong.SetFileName(fileName);
    try {
        FSong.Save();
    } catch (...) {
        if (existed && old != fs::perms::unknown)
            fs::permissions(fileName, old, fs::perm_options::replace, ec);
        throw;
    }
    if (existed && old != fs::perms::unknown)
        fs::permissions(fileName, old, fs::perm_options::replace, ec);
}

TMidiSession::TRenderSnapshot TMidiSession::RenderSnapshot() {
    TRenderSnapshot snapshot;
    if (!FSong.Active()) return snapshot;
    // The writer applies the song's own tables (set by a save of the mixed song): the render
    // applies the mix itself, so the events are taken without them.
    std::int16_t transpose[16], velocity[16];
    std::copy(std::begin(FSong.FTranspose), std::end(FSong.FTranspose), transpose);
    std::copy(std::begin(FSong.FVelocityOffset), std::end(FSong.FVelocityOffset), velocity);
    std::fill(std::begin(FSong.FTranspose), std::end(FSong.FTranspose), std::int16_t{0});
    std::fill(std::begin(FSong.FVelocityOffset), std::end(FSong.FVelocityOffset), std::int16_t{0});
    try {
        snapshot.smf = FSong.SaveToBytes();
    } catch (...) {
        std::copy(transpose, transpose + 16, FSong.FTranspose);
        std::copy(velocity, velocity + 16, FSong.FVelocityOffset);
        throw;
    }
    std::copy(transpose, transpose + 16, FSong.FTranspose);
    std::copy(velocity, velocity + 16, FSong.FVelocityOffset);
    for (std::size_t c = 0; c < 16; ++c) {
        snapshot.mix.mute[c] = FMix->Muted(static_cast<int>(c));
        snapshot.mix.transpose[c] = Player().FTranspose[c].load();
        snapshot.mix.velocity[c] = Player().FVelocityOffset[c].load();
    }
    snapshot.mix.tempo = TempoOffset();
    snapshot.mix.reset = FResetKind;
    return snapshot;
}

}  // namespace trovela
