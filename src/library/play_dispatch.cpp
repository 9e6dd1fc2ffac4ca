#include "library/play_dispatch.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "library/cdg_partner.h"
#include "library/extraction.h"
#include "mp3/mp3_player.h"

namespace trovela {

namespace {

// The caption of a playing song: a MIDI file's row caption (its file name), for the other
// kinds the title column when the row has one.
std::string SongCaption(const SongRow& row) {
    if (row.entry.EffectiveKind() == skMidi || row.entry.Kind == skMidi) return row.caption;
    if (row.columns.size() >= 2) return std::string(row.Column(kColumnTitle));
    return row.caption;
}

bool PlaysInConsole(int kind) {
    return kind == skArchive || kind == skKar || kind == skMidi || kind == skTxk;
}

bool PlaysInMp3Player(int kind) {
    return kind == skMp3 || kind == skOgg;
}

// Clears a flag when the scope ends, also through an exception.
class TBusyMark {
  public:
    TBusyMark(bool& flag, bool restore) : FFlag(flag), FRestore(restore) { FFlag = true; }
    ~TBusyMark() { FFlag = FRestore; }
    TBusyMark(const TBusyMark&) = delete;
    TBusyMark& operator=(const TBusyMark&) = delete;

  private:
    bool& FFlag;
    bool FRestore;
};

}  // namespace

bool TPlayDispatcher::PlayEntry(SongList& list, std::optional<bool> forceInternal) {
    if (FDispatchBusy) return false;
    const std::vector<std::size_t> selected = FHost.SelectedRows(list);
    if (selected.empty() || selected.front() >= list.size()) {
        ScheduleNext();
        return true;
    }
    // The row is copied: messages processed while the old song stops may change the list.
    return PlayRow(list[selected.front()], forceInternal);
}

bool TPlayDispatcher::PlayRow(SongRow row, std::optional<bool> forceInternal) {
    if (FDispatchBusy) return false;
    // A singer's key belongs to the song started here only.
    const std::optional<TSongKeyTempo> keyTempo = std::exchange(FStartKeyTempo, std::nullopt);
    {
        TBusyMark busy(FDispatchBusy, false);
        {
            // The old song's end schedules nothing here: this song follows it at once.
            TBusyMark replacing(FReplacingSong, false);
            StopPlayback();
        }
        // Stopping the old song scheduled the jukebox's next step for it; the song started
        // here schedules its own when it ends.
        FHost.CancelDelay();

        TKItem entry = row.entry;
        const int kind = entry.EffectiveKind();
        // An MP3+CDG pair plays whichever half the row names: a ".cdg" without its sound
        // cannot play; an MP3 with graphics beside it shows them.
        std::string pair;
        if (kind == skCdg) {
            const CdgPartner audio = Mp3PartnerOf(entry);
            if (!audio.found) {
                FHost.ReportProblem(audio.problem, FJukeboxActive);
                FDispatchBusy = false;
                ScheduleNext();
                return true;
            }
            pair = audio.name;
        } else if (PlaysInMp3Player(kind)) {
            const CdgPartner graphics = CdgPartnerOf(entry);
            if (graphics.found) pair = graphics.name;
        }
        if (!PlaysInConsole(kind) && !PlaysInMp3Player(kind) && kind != skCdg &&
            kind != skVideo) {
            // Comments and unknown rows are passed over as the jukebox passes over rows it
            // cannot play.
            FDispatchBusy = false;
            ScheduleNext();
            return true;
        }
        std::string currentPicture;
        const std::string picture = FHost.PictureOf(row, &currentPicture);
        const bool internal = forceInternal.value_or(FHost.Options().internalPlayer);
        if (!FScreenSaverHeld) FScreenSaverHeld = FHost.InhibitScreenSaver();
        FHost.LogSong(FHost.InfoFileOf(entry));
        FPlayingEntry = entry;
        FHost.WaveSongStarted();
        if (PlaysInMp3Player(kind) || kind == skCdg) {
            PlayMp3Entry(row, entry, picture, currentPicture, internal, pair);
            if (keyTempo && FMp3Playing && internal) FHost.ApplyKeyTempo(false, *keyTempo);
            return true;
        }
        if (kind == skVideo) {
            PlayVideoEntry(row, entry);
            return true;
        }

        FHost.ShowSongCaption(SongCaption(row));
        FHost.ResetPositionBars();
        FMidiPlaying = true;
        const std::string path = FHost.PlayFileOf(entry);
        if (!internal) {
            RunExternalPlayer(path);
            FMidiPlaying = false;
            ScheduleNext();
            return true;
        }
        FHost.SongPicture(picture, currentPicture);
        FHost.BusyCursor(true);
        try {
            FHost.LoadMidi(path, kind, picture, !FJukeboxActive);
            if (keyTempo) FHost.ApplyKeyTempo(true, *keyTempo);
            FHost.PositionTimer(true);
            FHost.BusyCursor(false);
        } catch (const std::exception& error) {
            if (FScreenSaverHeld) {
                FHost.ReleaseScreenSaver();
                FScreenSaverHeld = false;
            }
            FHost.BusyCursor(false);
            if (!FJukeboxActive) FHost.ShowError(error.what());
            FHost.PositionTimer(false);
            // The stopped player's end report arrives meanwhile: SongEnded clears the flag
            // and schedules the next song.
            FHost.StopMidi();
            WaitWhileMidiPlaying(kErrorWaitSteps);
            FMidiPlaying = false;
            if (!FJukeboxActive) FHost.ShowLoadFailure();
            SongEnded();
        }
    }
    return true;
}

void TPlayDispatcher::PlayMp3Entry(const SongRow& row, TKItem& entry, const std::string& picture,
                                   const std::string& currentPicture, bool internal,
                                   const std::string& pair) {
    FHost.ShowSongCaption(SongCaption(row));
    // For an archive member this extracts the pair's other half beside it too.
    const std::string file = FHost.PlayFileOf(entry);
    std::string other = pair;
    if (!pair.empty() && entry.IsMember()) {
        try {
            other = ExtractedPath(pair);
        } catch (const std::exception&) {
            other.clear();
        }
    }
    const bool graphicsRow = entry.EffectiveKind() == skCdg;
    const std::string path = graphicsRow ? other : file;
    std::string graphics = graphicsRow ? file : other;
    FMp3Playing = true;
    if (!internal) {
        // An external player is given the row's own file (for a pair it finds the other).
        RunExternalPlayer(file);
        FMp3Playing = false;
        ScheduleNext();
        return;
    }
    FHost.SongPicture(picture, currentPicture);
    bool failed = false;
    if (!graphics.empty()) {
        FHost.ClearLyrics();
        const std::string problem = FHost.ShowCdg(graphics);
        FCdgShown = problem.empty();
        if (!FCdgShown) {
            // An MP3 plays on with its lyrics when the graphics beside it are unreadable; a
            // ".cdg" row has nothing to show.
            FHost.ReportProblem(problem, FJukeboxActive || !graphicsRow);
            failed = graphicsRow;
            graphics.clear();
        }
    }
    if (graphics.empty() && !failed) FHost.LoadMp3Lyrics(path, picture);
    FHost.ResetPositionBars();
    bool started = false;
    if (!failed) {
        FHost.BusyCursor(true);
        started = FHost.StartMp3(path);
        FHost.BusyCursor(false);
    }
    if (!started) {
        // No stopped state will come from a player that never started: the song ends here,
        // so the next stop does not wait for it and the jukebox moves on.
        FMp3Playing = false;
        if (FCdgShown) {
            FCdgShown = false;
            FHost.CloseCdg();
        }
        FHost.ShowIdle();
        ReleaseScreenSaver();
        ScheduleNext();
    }
}

void TPlayDispatcher::PlayVideoEntry(const SongRow& row, TKItem& entry) {
    // Videos always play in the karaoke window: the picture is the video itself.
    FHost.ShowSongCaption(SongCaption(row));
    FVideoPlaying = true;
    FHost.ResetPositionBars();
    const std::string path = FHost.PlayFileOf(entry);
    FHost.BusyCursor(true);
    const bool started = FHost.StartVideo(path);
    FHost.BusyCursor(false);
    if (started) {
        FHost.PositionTimer(true);
        return;
    }
    // A file the control cannot open sends no stopped state: the song ends here.
    FVideoPlaying = false;
    FHost.ShowIdle();
    ReleaseScreenSaver();
    ScheduleNext();
}

void TPlayDispatcher::VideoEnded() {
    if (!FVideoPlaying) return;
    FHost.ShowIdle();
    ReleaseScreenSaver();
    FVideoPlaying = false;
    FHost.PositionTimer(false);
    FHost.VideoSongClosed();
    ScheduleNext();
}

void TPlayDispatcher::ReleaseScreenSaver() {
    if (FScreenSaverHeld) {
        FHost.ReleaseScreenSaver();
        FScreenSaverHeld = false;
    }
}

void TPlayDispatcher::Mp3State(int state) {
    switch (state) {
        case xsStopped:
            // A stop report while the player still plays belongs to an earlier input. Without
            // a song there is nothing to end (a second report schedules nothing more).
            if (FHost.Mp3Running() || !FMp3Playing) return;
            EndMp3Song();
            return;
        case xsPlaying:
        case xsPaused:
            return;
        case xsEndOfStream:
            // The decoder is done but its last blocks still play: let them out, then stop;
            // the stopped state that follows ends the song.
            for (int i = 0; i < kMp3DrainSteps; ++i) {
                FHost.ProcessMessages();
                FHost.Sleep(kMp3DrainStepMs);
            }
            FHost.StopMp3();
            return;
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "Stat Xaudio : %x", static_cast<unsigned>(state));
            FHost.ShowError(text);
            return;
        }
    }
}

void TPlayDispatcher::EndMp3Song() {
    if (FCdgShown) {
        FCdgShown = false;
        FHost.CloseCdg();
    }
    FHost.ShowIdle();
    FHost.Mp3SongClosed();
    FMp3Playing = false;
    ReleaseScreenSaver();
    ScheduleNext();
}

void TPlayDispatcher::RunExternalPlayer(const std::string& path) {
    const TDispatchOptions options = FHost.Options();
    FHost.RunExternal(options.extPlayer, path, FJukeboxActive);
    FHost.CleanFilesOf(FPlayingEntry);
    FHost.ProcessMessages();
    FHost.Sleep(kExternalPauseMs);
    FHost.ProcessMessages();
}

void TPlayDispatcher::PlaySelection(SongList& list, bool fromList) {
    if ((FMidiPlaying || FMp3Playing || FVideoPlaying) && !fromList) {
        // The play button resumes a paused song and leaves a playing one alone.
        if ((FMidiPlaying && FHost.MidiPaused()) || (FMp3Playing && FHost.Mp3Paused()) ||
            (FVideoPlaying && FHost.VideoPaused()))
            PauseResume();
        else if (FMp3Playing)
            FHost.PlayMp3();
        return;
    }
    if (FJukeboxActive) {
        if (!FHost.AskStopJukebox()) return;
        FJukeboxActive = false;
        FHost.JukeboxButtons(false);
    }
    PlayEntry(list);
}

void TPlayDispatcher::PauseResume() {
    if (FMidiPlaying) {
        FHost.MidiPauseToggle();
    } else if (FMp3Playing) {
        if (FHost.Mp3Paused()) {
            FHost.ProcessMessages();
            FHost.PlayMp3();
        } else if (FHost.Mp3Running()) {
            FHost.PauseMp3();
        }
    } else if (FVideoPlaying) {
        if (FHost.VideoPaused())
            FHost.PlayVideo();
        else
            FHost.PauseVideo();
    }
}

void TPlayDispatcher::WaitWhileMidiPlaying(int steps) {
    FHost.WaitWhile([this] { return FMidiPlaying; }, kStopWaitStepMs, steps);
}

void TPlayDispatcher::StopPlayback() {
    FHost.BusyCursor(true);
    TBusyMark busy(FDispatchBusy, FDispatchBusy);
    // A song of the external player is not ours to stop: MidiPlaying is clear then.
    if (FMidiPlaying) {
        const TDispatchOptions options = FHost.Options();
        const int knob = FHost.ExpressionKnob();
        if (options.fadeStep > 0) {
            for (int n = knob; n >= -127; n -= 2) {
                FHost.SetExpression(n);
                FHost.ProcessMessages();
                FHost.Sleep(options.fadeStep);
            }
        }
        FHost.SilenceNotes();
        FHost.SetExpression(knob);
        FHost.Sleep(4);
        FHost.StopMidi();
        FHost.PositionTimer(false);
        WaitWhileMidiPlaying(kStopWaitSteps);
        FHost.SetExpression(knob);
    } else if (FMp3Playing) {
        FHost.StopMp3();
        FHost.WaitWhile([this] { return FMp3Playing; }, kMp3StopStepMs, kMp3StopSteps);
        // No stopped state came in time: the song ends all the same, so the next one does
        // not find it still marked as playing.
        if (FMp3Playing) EndMp3Song();
    } else if (FVideoPlaying) {
        FHost.CloseVideo();
        FHost.WaitWhile([this] { return FHost.VideoBusy(); }, kStopWaitStepMs, kErrorWaitSteps);
        // The stopped report normally ended the song inside the wait; without one it ends
        // here, so the next song does not find it still playing.
        VideoEnded();
    }
    FHost.BusyCursor(false);
    FHost.ClearLyrics();
}

void TPlayDispatcher::SongEnded() {
    FHost.ShowIdle();
    if (FScreenSaverHeld) {
        FHost.ReleaseScreenSaver();
        FScreenSaverHeld = false;
    }
    if (FMidiPlaying) {
        FMidiPlaying = false;
        FHost.PositionTimer(false);
        ScheduleNext();
    }
}

void TPlayDispatcher::ScheduleNext() {
    FHost.WaveNextScheduled();
    FHost.ShowBetweenSongs(!FJukeboxActive);
    const int delay = std::max(FHost.Options().songDelay, 1);
    if (FRotation != nullptr && FJukeboxActive && FJukeboxList == &FRotationList && !FReplacingSong)
        FHost.ShowNextSinger(FRotation->NextCaption(), delay);
    FHost.StartDelay(delay * 1000);
    FHost.CleanFilesOf(FPlayingEntry);
}

void TPlayDispatcher::Tick(SongList& list, std::size_t row) {
    list.Update(row, [](SongRow& r) { r.checked = true; });
}

void TPlayDispatcher::ClearTicks() {
    for (SongList* list : FHost.AllLists()) {
        for (std::size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].checked) list->Update(i, [](SongRow& r) { r.checked = false; });
    }
}

int TPlayDispatcher::RandomStart(const SongList& list) {
    return list.empty() ? 0 : static_cast<int>(FHost.Random() % list.size());
}

void TPlayDispatcher::PlayNextFromJukebox() {
    if (!FJukeboxActive || FJukeboxList == nullptr) return;
    if (FDispatchBusy) {
        // A dispatch is waiting for a player: the jukebox's step comes once it is done.
        FHost.StartDelay(kStopWaitStepMs);
        return;
    }
    if (FJukeboxList == &FRotationList) {
        PlayNextOfRotation();
        return;
    }
    SongList& list = *FJukeboxList;
    const int count = static_cast<int>(list.size());
    if (FMode == jmRandom) {
        FJukeboxIndex = RandomStart(list);
        if (count > 0) {
            const int start = FJukeboxIndex;
            while (list[static_cast<std::size_t>(FJukeboxIndex)].checked) {
                FJukeboxIndex = (FJukeboxIndex + 1) % count;
                if (FJukeboxIndex == start) {
                    FJukeboxIndex = count;  // every row was played
                    break;
                }
            }
        }
    } else {
        ++FJukeboxIndex;
    }
    if (FJukeboxIndex >= 0 && FJukeboxIndex < count) {
        const auto row = static_cast<std::size_t>(FJukeboxIndex);
        Tick(list, row);
        const std::vector<std::size_t> users = FHost.SelectedRows(list);
        FHost.SelectRows(list, {row});
        PlayEntry(list);
        FHost.SelectRows(list, users);
    } else if (FJukeboxActive) {
        StartStopJukebox(list);
    }
}

void TPlayDispatcher::StartStopJukebox(SongList& current) {
    ClearTicks();
    if (FJukeboxActive) {
        // The song that plays goes on.
        FJukeboxActive = false;
        FHost.JukeboxButtons(false);
        return;
    }
    FJukeboxList = &current;
    int start = 0;
    if (FMode == jmRandom) {
        start = RandomStart(current);
    } else if (FMode == jmFromSelection) {
        const std::vector<std::size_t> selected = FHost.SelectedRows(current);
        if (!selected.empty() && selected.front() < current.size())
            start = static_cast<int>(selected.front());
    }
    if (current.empty()) {
        FHost.JukeboxButtons(false);
        return;
    }
    FJukeboxIndex = start;
    const auto row = static_cast<std::size_t>(start);
    Tick(current, row);
    const std::vector<std::size_t> users = FHost.SelectedRows(current);
    FHost.SelectRows(current, {row});
    FJukeboxActive = true;
    FHost.JukeboxButtons(true);
    PlayEntry(current);
    FHost.SelectRows(current, users);
}

void TPlayDispatcher::StartStopRotation() {
    if (FJukeboxActive) {
        // The song that plays goes on; the rotation keeps its order.
        FJukeboxActive = false;
        FHost.JukeboxButtons(false);
        return;
    }
    if (FRotation == nullptr) return;
    FJukeboxList = &FRotationList;
    FJukeboxActive = true;
    FHost.JukeboxButtons(true);
    PlayNextOfRotation();
}

void TPlayDispatcher::PlayNextOfRotation() {
    if (FDispatchBusy) {
        // A dispatch is waiting for a player: the singer is called once it is done, so that
        // their song is not taken from the queue for a start that would be refused.
        FHost.StartDelay(kStopWaitStepMs);
        return;
    }
    SongRow row;
    TSongKeyTempo keyTempo;
    if (FRotation == nullptr || !FRotation->TakeNext(row, keyTempo)) {
        // Nobody left to call: the jukebox stops, as at the end of a list.
        FJukeboxActive = false;
        FHost.JukeboxButtons(false);
        return;
    }
    FRotationList.Clear();
    FRotationList.Append(row);
    FStartKeyTempo = keyTempo;
    if (!PlayRow(std::move(row), std::nullopt)) FStartKeyTempo.reset();
}

void TPlayDispatcher::NextSong(SongList& current) {
    StopPlayback();
    if (FJukeboxActive) return;  // the end of the song moves the jukebox on
    if (current.empty()) return;
    std::vector<std::size_t> selected = FHost.SelectedRows(current);
    std::size_t row = selected.empty() ? 0 : selected.front();
    row = std::min(row + 1, current.size() - 1);
    FHost.SelectRows(current, {row});
    PlayEntry(current);
}

void TPlayDispatcher::PreviousSong(SongList& current) {
    StopPlayback();
    if (FJukeboxActive) {
        // The jukebox's next step lands on the previous song, or on the first again.
        FJukeboxIndex -= 2;
        if (FJukeboxIndex == -2) FJukeboxIndex = -1;
        return;
    }
    if (current.empty()) return;
    std::vector<std::size_t> selected = FHost.SelectedRows(current);
    const std::size_t row = selected.empty() || selected.front() == 0 ? 0 : selected.front() - 1;
    FHost.SelectRows(current, {row});
    PlayEntry(current);
}

TPositionShown ShowPosition(std::int32_t tick, std::int32_t lastTick, std::int32_t elapsedMs,
                            std::int32_t lengthMs, bool countUp) {
    TPositionShown shown;
    shown.bar = lastTick > 0 ? static_cast<int>(static_cast<std::int64_t>(tick) * 200 / lastTick) : 0;
    shown.bar = std::clamp(shown.bar, 0, 200);
    shown.total = lengthMs;
    shown.current = countUp ? elapsedMs : lengthMs - elapsedMs;
    shown.overrun = elapsedMs > lengthMs + 10;
    return shown;
}

std::int32_t TickOfBar(int bar, std::int32_t lastTick) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(bar) * lastTick / 200);
}


}  // namespace trovela

namespace trovela {

bool IsCatalogueFile(std::string_view path) {
    std::string extension(ExtensionOf(path));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension == ".jbk" || extension == ".cat" || extension == ".m3u" || extension == ".m3u8";
}

}  // namespace trovela
