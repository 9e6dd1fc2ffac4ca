// The library window's side of the built-in MP3 player: the dispatcher's MP3 steps and the
// player's reports (state, position, times, stream line, levels, errors and refusals).

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cmath>

#include "console/mp3_commands.h"
#include "console/mp3_page_model.h"
#include "console/ui/mp3_page.h"
#include "console/ui/player_console.h"
#include "library/ui/main_window.h"
#include "library/ui/play_control.h"
#include "library/ui/transport_bar.h"
#include "lyrics/mp3_sync.h"
#include "midi/tick_math.h"
#include "lyrics/ui/cdg_view.h"
#include "lyrics/ui/karaoke_window.h"
#include "platform/ui/qt_message_poster.h"
#include "settings/ui/message_boxes.h"

namespace trovela {

namespace {

// The start sequence's steps on the console and the event loop.
class TConsoleStartSteps : public TMp3StartSteps {
  public:
    explicit TConsoleStartSteps(TKFPlayer* console) : FConsole(console) {}
    void ShowMp3Page() override {
        if (FConsole != nullptr) FConsole->ShowMp3Page();
    }
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    void ShowName(const std::string& path) override {
        if (FConsole != nullptr) FConsole->Mp3Page()->ShowName(path);
    }

  private:
    TKFPlayer* FConsole;
};

}  // namespace

TMp3Commands* TPlayControl::Mp3() const {
    return FMain.Mp3Player();
}

void TPlayControl::ShowInfo(const QString& text) {
    if (FMain.Links().ShowInfo)
        FMain.Links().ShowInfo(text);
    else
        InfoBox(text);
}

void TPlayControl::DeliverMp3Reports() {
    if (TMp3Commands* player = Mp3()) player->DeliverReports(*this);
}

// ---------------------------------------------------------------------------------------------
// The dispatcher's MP3 steps

void TPlayControl::LoadMp3Lyrics(const std::string& path, const std::string& picture) {
    if (FKara == nullptr) return;
    if (!FXSync) {
        if (FMain.Poster() == nullptr) return;
        FXSync = std::make_unique<TXSync>(*FKara, *FMain.Poster());
        // The built-in player's time code is the position heard at the output, not the
        // decoder's position ahead of its buffers: the lyrics take it as it is.
        FXSync->SetReportLead(0);
    }
    TKara& kara = *FKara;
    AnnounceSongFile();
    kara.ClearLyrics();
    kara.SetSongKind(TKara::TSongKind::Mp3);
    kara.SetMidiSong(nullptr);
    TXSync* sync = FXSync.get();
    kara.SetSongClock([sync] { return sync->Mp3LyricTime(); });
    kara.SetSongPicture(QString::fromStdString(picture));
    sync->SetMp3Delay(kara.Options().Mp3Delay);
    sync->LoadMp3Lyrics(path, picture);
    kara.SetPlaying(true);
}

bool TPlayControl::StartMp3(const std::string& path) {
    FMp3Bar = 0;
    FMp3TimeMs = 0;
    FMp3TotalMs = 0;
    TMp3Commands* player = Mp3();
    if (player == nullptr || FConsole == nullptr) {
        ShowError("Cannot start MP3 Decoder");
        return false;
    }
    TMp3Page& page = *FConsole->Mp3Page();
    TConsoleStartSteps steps(FConsole);
    std::string error;
    const bool started = StartMp3Song(*player, path, page.Equalizer(),
                                      page.StartOptions(FConsole->StartPausedBox()->isChecked()),
                                      steps, &error);
    if (!started) ShowError("Failed to load library: " + error);
    return started;
}

void TPlayControl::StopMp3() {
    if (TMp3Commands* player = Mp3()) player->Stop();
}

void TPlayControl::PlayMp3() {
    if (TMp3Commands* player = Mp3()) player->Play();
}

void TPlayControl::PauseMp3() {
    if (TMp3Commands* player = Mp3()) player->Pause();
}

bool TPlayControl::Mp3Paused() {
    TMp3Commands* player = Mp3();
    return player != nullptr && player->Paused();
}

bool TPlayControl::Mp3Running() {
    TMp3Commands* player = Mp3();
    return player != nullptr && player->Playing();
}

void TPlayControl::Mp3SongClosed() {
    FMp3LyricTimer.stop();
    FMp3Bar = 0;
    FMp3TimeMs = 0;
    FMp3TotalMs = 0;
    if (FConsole != nullptr) FConsole->Mp3Page()->ClearLabels();
    if (FKara != nullptr) {
        FKara->SetPlaying(false);
        FKara->RefreshLyrics();
        if (FKara->Options().AutoClose && !FKara->FullScreen()) FKara->hide();
    }
    if (TMp3Commands* player = Mp3()) player->CloseInput();
}

// ---------------------------------------------------------------------------------------------
// The player's reports

void TPlayControl::OnXaudioState(int state) {
    FDispatcher.Mp3State(state);
}

void TPlayControl::OnXaudioError(const std::string& text) {
    ShowError(text);
}

void TPlayControl::OnNack(int /*command*/, int code) {
    if (Mp3RefusalShown(code)) ShowInfo(QString::number(code));
}

void TPlayControl::ShowMp3Position() {
    const std::int64_t shown = FDispatcher.CountUp() ? FMp3TimeMs : FMp3TotalMs - FMp3TimeMs;
    FTransport.ShowPosition(FMp3Bar, shown, FMp3TotalMs);
    emit PositionShown(FMp3Bar, shown, FMp3TotalMs);
}

void TPlayControl::OnXaudioInputPosition(int positionMax, int positionNow) {
    if (!FDispatcher.Mp3Playing()) return;
    FMp3Bar = Mp3PositionBar(positionMax, positionNow);
    ShowMp3Position();
}

void TPlayControl::OnXaudioInputDuration(int hours, int minutes, int seconds) {
    if (!FDispatcher.Mp3Playing()) return;
    FMp3TotalMs = Mp3DurationMs(hours, minutes, seconds);
    ShowMp3Position();
}

void TPlayControl::OnXaudioInputTimeCode(int hours, int minutes, int seconds, int hundredths) {
    if (!FDispatcher.Mp3Playing()) return;
    const std::int32_t t = Mp3TimeCodeMs(hours, minutes, seconds, hundredths);
    FMp3TimeMs = t;
    ShowMp3Position();
    // An MP3+CDG song's graphics take the time; the lyric schedule has no song then.
    if (FCdg)
        FCdg->ShowAt(t);
    else if (FXSync)
        FollowMp3Lyrics(t);
}

void TPlayControl::FollowMp3Lyrics(std::int64_t reportedMs) {
    // Reports come every 20 ms in hundredths: on them alone a syllable turns on up to 30 ms
    // after it is heard. The player's own clock, read now, gives the time to the ms, and the
    // timer brings the next syllable at its time.
    TMp3Commands* player = Mp3();
    TMp3HeardTime heard;
    const bool fine = player != nullptr && player->HeardTimeNow(heard) &&
                      !(FMp3SeekPending && heard.Jumps == FMp3SeekJumps);
    if (!fine) {
        FMp3LyricTimer.stop();
        FXSync->OnMp3Time(SaturatedInt32(reportedMs));
        return;
    }
    FMp3SeekPending = false;
    // Between jumps the time never goes back (a reading may fall a little behind the last
    // one carried forward); a jump back restarts the schedule.
    if (heard.Jumps == FMp3ClockJumps) heard.Ms = std::max(heard.Ms, FMp3ClockMs);
    FMp3ClockJumps = heard.Jumps;
    FMp3ClockMs = heard.Ms;
    FXSync->OnMp3Time(SaturatedInt32(static_cast<std::int64_t>(heard.Ms)));
    const std::int64_t due = FXSync->NextDueMs();
    // Standing still (paused, played out): the next report arms it again. Every report sets
    // it afresh, so a change of tempo meanwhile moves it too.
    const double waitMs = heard.Rate > 0 && due >= 0 ? (static_cast<double>(due) - heard.Ms) / heard.Rate : -1;
    if (waitMs < 0) {
        FMp3LyricTimer.stop();
        return;
    }
    FMp3LyricTimer.start(std::max(1, static_cast<int>(std::ceil(std::min(waitMs, 3'600'000.0)))));
}

void TPlayControl::OnXaudioInputStreamInfo(int level, int layer, int bitrate, int frequency, int mode) {
    if (FConsole != nullptr) FConsole->Mp3Page()->ShowStreamInfo(level, layer, bitrate, frequency, mode);
}

void TPlayControl::OnXaudioOutputLevel(int volume, int /*master*/) {
    if (FConsole != nullptr) FConsole->Mp3Page()->ShowVolume(volume);
}

void TPlayControl::OnXaudioOutputBalance(int balance) {
    if (FConsole != nullptr) FConsole->Mp3Page()->ShowBalance(balance);
}

void TPlayControl::OnXaudioEqualizer(const TEqualizerTable& table) {
    if (FConsole != nullptr) FConsole->Mp3Page()->EqualizerReported(table);
}

}  // namespace trovela
