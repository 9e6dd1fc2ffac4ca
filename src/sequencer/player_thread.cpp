#include "sequencer/player_thread.h"

#include <cstring>

#include "midi/midi_track.h"
#include "platform/periodic_timer.h"
#include "sequencer/track_outputs.h"

namespace trovela {

namespace {
// The meta type of a meta event, or -1.
int MetaType(const TMidiTrack& track, const TMidiEventData& event) {
    if (event.Status != 0xFF || event.Size < 1) return -1;
    const std::uint8_t* payload = track.Payload(event);
    return payload == nullptr ? -1 : payload[0];
}
}  // namespace

THPlayer::THPlayer(TTrackOutputs& outputs, TPlayerHost& host, TMessagePoster& poster,
                   TUiThreadPoster& ui, std::unique_ptr<TPeriodicTimer> timer)
    : FOutputs(outputs),
      FHost(host),
      FPoster(poster),
      FUi(ui),
      FPlayer(std::make_unique<TMidiPlayer>(std::move(timer))),
      FUiThread(std::this_thread::get_id()),
      FSync(std::make_shared<Sync>()) {
    FSync->owner = this;
    FPlayer->SetTrackOutputs(&FOutputs);
    InstallHandlers();
    FPlayer->BoostPriority = true;
    // The thread only sequences the steps (they run on the UI thread), so it keeps the
    // ordinary priority; the timer thread is the one that asks for more.
    FThread = std::thread([this] { ThreadBody(); });
}

THPlayer::~THPlayer() {
    FPlayer->SetOnStop(nullptr);
    FPlayer.reset();
    {
        std::lock_guard lock(FSync->mutex);
        FSync->terminated = true;
        FSync->owner = nullptr;
    }
    FSync->wake.notify_all();
    if (FThread.joinable()) FThread.join();
}

void THPlayer::InstallHandlers() {
    TMessagePoster& poster = FPoster;
    FPlayer->SetOnEvent([&poster](TMidiPlayer&, const TEventData& body) {
        std::intptr_t packed = body.Status | (body.Data[0] << 8) | (body.Data[1] << 16);
        poster.Post(TMessageTarget::Console, WM_PLAYER_EVENT, 0, packed);
    });
    FPlayer->SetOnSynchro(
        [&poster](TMidiPlayer&, const TMidiTrack& track, const TMidiEventData& e) {
            int type = MetaType(track, e);
            if (type >= 0x60 && type <= 0x62)
                poster.Post(TMessageTarget::Karaoke, WM_KARA_SYNCHRO, 0, type);
        });
    FPlayer->SetOnChord([&poster](TMidiPlayer&, const TMidiTrack& track, const TMidiEventData& e) {
        if (MetaType(track, e) != 0x60 || e.Size < 5) return;
        // The chord-list index is the marker's first int32 after the type byte.
        std::int32_t index;
        std::memcpy(&index, track.Payload(e) + 1, sizeof index);
        poster.Post(TMessageTarget::Karaoke, WM_KARA_CHORD, 0, index);
    });
    FPlayer->SetOnStop(
        [&poster](TMidiPlayer&) { poster.Post(TMessageTarget::Console, WM_PLAYER_STOP, 0, 0); });
    FPlayer->SetOnPause([this](TMidiPlayer&) {
        if (std::this_thread::get_id() == FUiThread) {
            FHost.PauseHandler();
        } else {
            FPoster.Post(TMessageTarget::Console, WM_PLAYER_PAUSE, 0, 0);
        }
    });
}

void THPlayer::StartSong(bool startPausedRequest) {
    FSongStartRequest = startPausedRequest;
    {
        std::lock_guard lock(FSync->mutex);
        ++FSync->resumes;
    }
    FSync->wake.notify_all();
}

void THPlayer::RunSongSteps() {
    ++FSongsRun;
    try {
        // Prepare; when it fails the song is not reset nor started.
        bool pauseMode = FHost.StartPausedOption() && FSongStartRequest;
        FPlayer->PrePlay(pauseMode);
        FHost.SetSongLength(FPlayer->TimeMax());
        FHost.StartKaraokeDisplay();
    } catch (const std::exception& e) {
        FHost.ReportError(e);
        return;
    }
    try {
        // 3 ("none") and any other value send no reset.
        const int reset = FHost.SynthReset();
        if (reset >= 0 && reset <= 2) FPlayer->OutLongMessage(SynthResetMessage(reset));
        FPlayer->ExpressionSet(FHost.ExpressionKnob());
        FPlayer->ReverbSet(FHost.ReverbKnob());
        FPlayer->NewPlay();
    } catch (const std::exception& e) {
        FHost.ReportError(e);
    }
}

void THPlayer::ThreadBody() {
    std::shared_ptr<Sync> sync = FSync;
    std::unique_lock lock(sync->mutex);
    for (;;) {
        sync->wake.wait(lock, [&] { return sync->terminated || sync->resumes > 0; });
        if (sync->terminated) return;
        --sync->resumes;
        sync->stepsDone = false;
        lock.unlock();
        FUi.PostToUiThread([sync] {
            THPlayer* owner;
            {
                std::lock_guard guard(sync->mutex);
                owner = sync->owner;
            }
            // The owner is destroyed on this same (UI) thread, so it cannot go away while
            // the steps run.
            if (owner != nullptr) owner->RunSongSteps();
            {
                std::lock_guard guard(sync->mutex);
                sync->stepsDone = true;
            }
            sync->wake.notify_all();
        });
        lock.lock();
        sync->wake.wait(lock, [&] { return sync->terminated || sync->stepsDone; });
        if (sync->terminated) return;
    }
}

}  // namespace trovela
