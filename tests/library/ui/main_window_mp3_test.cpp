// An MP3 song in the program's window set, off screen: the library window starts it through
// the player's commands and handles the reports the player sends through WM_XAUDIO (times
// on both windows, the lyric schedule, the console's page, the end of the stream, errors,
// refusals and unexpected states). The player here replays reports the test writes; the
// decoder itself is tested on its own and the whole chain by the end-to-end test.

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "common/cdg_writer.h"
#include "console/recording_mp3_player.h"
#include "console/ui/mp3_page.h"
#include "console/ui/player_console.h"
#include "library/ui/main_window.h"
#include "library/ui/play_control.h"
#include "library/ui/splash.h"
#include "library/ui/transport_bar.h"
#include "lyrics/mp3_sync.h"
#include "lyrics/ui/cdg_view.h"
#include "lyrics/ui/karaoke_window.h"
#include "platform/devices/midi_device_service.h"
#include "platform/time_display.h"
#include "platform/ui/qt_message_poster.h"
#include "settings/language.h"
#include "settings/program_frame.h"

namespace trovela {
namespace {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 8000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// The player's side of the conversation: commands recorded, reports queued by the test and
// handed over when the window asks (after the WM_XAUDIO the player posts). A stop reports
// the stopped state, as the real player does.
class TScriptedPlayer : public test::TRecordingPlayer {
  public:
    TMessagePoster* poster = nullptr;
    std::vector<std::function<void(TXaudioObserver&)>> queued;

    void Report(std::function<void(TXaudioObserver&)> report) {
        queued.push_back(std::move(report));
        poster->Post(TMessageTarget::Library, WM_XAUDIO, 0, 0);
    }
    void Play() override {
        TRecordingPlayer::Play();
        playing = true;
        paused = false;
        Report([](TXaudioObserver& o) { o.OnXaudioState(xsPlaying); });
    }
    void Pause() override {
        TRecordingPlayer::Pause();
        paused = true;
    }
    void Stop() override {
        TRecordingPlayer::Stop();
        playing = false;
        paused = false;
        Report([](TXaudioObserver& o) { o.OnXaudioState(xsStopped); });
    }
    void DeliverReports(TXaudioObserver& observer) override {
        auto reports = std::move(queued);
        queued.clear();
        for (auto& report : reports) report(observer);
    }
    // A heard clock running from `ms` at `rate` since it was set; none until then.
    void RunClock(double ms, double rate, std::uint32_t jumps) {
        clockMs = ms;
        clockRate = rate;
        clockJumps = jumps;
        clockSince.start();
    }
    bool HeardTimeNow(TMp3HeardTime& time) const override {
        if (!clockSince.isValid()) return false;
        time.Ms = clockMs + clockRate * static_cast<double>(clockSince.nsecsElapsed()) / 1e6;
        time.Rate = clockRate;
        time.Jumps = clockJumps;
        return true;
    }
    double clockMs = 0, clockRate = 0;
    std::uint32_t clockJumps = 0;
    QElapsedTimer clockSince;
};

class Mp3WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const std::string root = dir.path().toStdString();
        std::filesystem::create_directories(root + "/app");
        TMidiDeviceService::Instance().UseCaptureDevice(true);
        SetStartupFile("");
        SetCurrentLocale("");
        RegistryStore store;
        store.SetFilePath(root + "/config/registry.reg");
        program = std::make_unique<TTrovelaProgram>(std::move(store), root + "/app/", nullptr);
        Main().Links().ShowError = [this](const QString& text) { messages.push_back(text); };
        Main().Links().ShowInfo = [this](const QString& text) { messages.push_back(text); };
        auto owned = std::make_unique<TScriptedPlayer>();
        player = owned.get();
        player->poster = Main().Poster();
        Main().SetMp3Player(std::move(owned));
        song = root + "/songs/song.mp3";
        std::filesystem::create_directories(root + "/songs");
        std::ofstream(song) << "ID3 not decoded here";
        std::ofstream(root + "/songs/song.lrc") << "[00:01.00]Do re\n[00:02.00]mi fa\n";
    }
    void TearDown() override { program.reset(); }

    TKDf1& Main() { return program->Main(); }
    TMp3Page& Page() { return *program->Console().Mp3Page(); }
    TTransportBar& Transport() { return Main().Transport(); }
    const TPlayDispatcher& Dispatcher() { return Main().Player().Dispatcher(); }

    void StartSong() {
        Main().show();
        Main().PostHandOver(QString::fromStdString(song));
        ASSERT_TRUE(WaitUntil([&] { return player->playing; }));
        ASSERT_TRUE(WaitUntil([&] { return player->queued.empty(); }));
    }
    void Report(std::function<void(TXaudioObserver&)> report) {
        player->Report(std::move(report));
        ASSERT_TRUE(WaitUntil([&] { return player->queued.empty(); }));
    }

    QTemporaryDir dir;
    std::unique_ptr<TTrovelaProgram> program;
    TScriptedPlayer* player = nullptr;
    std::string song;
    std::vector<QString> messages;
};

TEST_F(Mp3WindowTest, ASongStartsWithItsLyricsAndTheReportsReachBothWindowsUntilItsEnd) {
    StartSong();
    EXPECT_EQ(player->calls, (std::vector<std::string>{"load", "output /dev/wave/0", "pitch 1000",
                                                       "volume 50 70 -1", "open " + song, "play"}));
    EXPECT_TRUE(Dispatcher().Mp3Playing());
    EXPECT_EQ(program->Console().findChild<QTabWidget*>("PageControl1")->currentWidget(), &Page());
    EXPECT_EQ(Page().NameLabel()->text().toStdString(), song);
    TKara& kara = program->Kara();
    EXPECT_EQ(kara.SongKind(), TKara::TSongKind::Mp3);
    ASSERT_NE(Main().Player().Mp3Lyrics(), nullptr);
    EXPECT_EQ(Main().Player().Mp3Lyrics()->Source(), TLyricSource::Lrc);
    EXPECT_TRUE(kara.Playing());

    Report([](TXaudioObserver& o) {
        o.OnXaudioInputDuration(0, 3, 5);
        o.OnXaudioInputStreamInfo(1, 3, 128, 44100, 1);
        o.OnXaudioInputPosition(1000, 250);
        o.OnXaudioInputTimeCode(0, 1, 2, 50);
    });
    EXPECT_EQ(Transport().PositionBar()->value(), 50);
    EXPECT_EQ(Transport().TotalTime()->text().toStdString(), FormatTimeDisplay(185'000));
    // Counting down by default: the time left.
    EXPECT_EQ(Transport().CurrentTime()->text().toStdString(), FormatTimeDisplay(185'000 - 62'500));
    // The lyric source has the time code as it is: the player's time code is the heard one.
    EXPECT_EQ(Main().Player().Mp3Lyrics()->Mp3LyricTime(), 62'500);
    EXPECT_EQ(Page().FrequencyLabel()->text(),
              QStringLiteral("44.1 Khz  MPEG Level: 1  MPEG Layer: 3  BitRate: 128  Mode:  JOINT STEREO"));
    Main().Player().ToggleCountUp();
    EXPECT_EQ(Transport().CurrentTime()->text().toStdString(), FormatTimeDisplay(62'500));

    // The position bar moved by hand seeks in two hundredths of the song.
    player->calls.clear();
    Transport().PositionBar()->setValue(120);
    EXPECT_EQ(player->calls, std::vector<std::string>{"seek 120/200"});
    // The pause button pauses and resumes.
    player->calls.clear();
    Main().PauseClick();
    Main().PauseClick();
    EXPECT_EQ(player->calls, (std::vector<std::string>{"pause", "play"}));

    // The end of the stream: two seconds for the queued sound, then the stop, whose stopped
    // state ends the song on every window.
    player->calls.clear();
    QElapsedTimer clock;
    clock.start();
    Report([](TXaudioObserver& o) { o.OnXaudioState(xsEndOfStream); });
    ASSERT_TRUE(WaitUntil([&] { return !Dispatcher().Mp3Playing(); }));
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_EQ(player->calls, (std::vector<std::string>{"stop", "close"}));
    EXPECT_EQ(Main().windowTitle(), QString::fromUtf8(kIdleCaption));
    EXPECT_TRUE(Page().NameLabel()->text().isEmpty());
    EXPECT_TRUE(Page().FrequencyLabel()->text().isEmpty());
    EXPECT_EQ(Transport().PositionBar()->value(), 0);
    EXPECT_FALSE(kara.Playing());
    EXPECT_TRUE(messages.empty());
}

// With the player's heard clock, a line turns on at its time without waiting for the next
// report (which here never comes), at the clock's rate, and the delay adds on top.
TEST_F(Mp3WindowTest, TheLyricsTurnOnAtTheHeardClocksTimeBetweenReports) {
    StartSong();
    TKara& kara = program->Kara();
    TXSync* sync = Main().Player().Mp3Lyrics();
    ASSERT_NE(sync, nullptr);
    struct Case {
        double startMs, rate;
        int delayTenths;
        double wallMs;  // until "Do re" (1 s into the song) turns on
    } cases[] = {
        {900, 1.0, 0, 100},
        {950, 0.5, 0, 100},  // half speed: 50 ms of song take 100 ms
        {900, 1.0, 1, 200},  // 0.1 s later
    };
    std::uint32_t jumps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startMs << " ms at " << c.rate);
        sync->SetMp3Delay(c.delayTenths);
        // A new stretch of the song from its start: the schedule finds its place at 0.
        player->RunClock(0, 0, ++jumps);
        Report([](TXaudioObserver& o) { o.OnXaudioInputTimeCode(0, 0, 0, 0); });
        ASSERT_EQ(sync->NextEntry(), 0);
        player->RunClock(c.startMs, c.rate, jumps);
        QElapsedTimer wall;
        wall.start();
        Report([](TXaudioObserver& o) { o.OnXaudioInputTimeCode(0, 0, 0, 90); });
        EXPECT_EQ(sync->NextEntry(), 0) << "not due yet";
        ASSERT_TRUE(WaitUntil([&] { return sync->NextEntry() == 1; }));
        const double took = static_cast<double>(wall.nsecsElapsed()) / 1e6;
        // Never early. How late it may come is the UI thread's wake-up, which a loaded
        // machine stretches: mp3_play_bench measures that; here only that nothing else is
        // waited for.
        EXPECT_GE(took, c.wallMs - 1);
        EXPECT_LT(took, c.wallMs + 500);
        // The schedule had the clock's time when the line came (no report after 0.9 s came).
        EXPECT_GE(sync->Mp3LyricTime(), 1000);
        EXPECT_LT(sync->Mp3LyricTime(), 1000 + 500 * c.rate);
        // And the karaoke window colours it.
        ASSERT_TRUE(WaitUntil([&] { return kara.Timeline().ActiveSyllable >= 0; }));
    }

    // After the slider's seek, the clock's readings from before it (the same jump count) are
    // stale: the report's time goes to the schedule until the player has jumped.
    sync->SetMp3Delay(0);
    player->RunClock(1500, 0, jumps);
    Transport().PositionBar()->setValue(10);
    Report([](TXaudioObserver& o) { o.OnXaudioInputTimeCode(0, 0, 0, 50); });
    EXPECT_EQ(sync->Mp3LyricTime(), 500);
    player->RunClock(600, 0, jumps + 1);
    Report([](TXaudioObserver& o) { o.OnXaudioInputTimeCode(0, 0, 0, 50); });
    EXPECT_EQ(sync->Mp3LyricTime(), 600);
}

TEST_F(Mp3WindowTest, ErrorsRefusalsLevelsAndUnexpectedStatesAreShownAsTheyCome) {
    StartSong();
    player->calls.clear();
    Report([](TXaudioObserver& o) {
        o.OnNack(8, -103);
        o.OnNack(7, -5);
        o.OnXaudioError("cannot decode frame");
        o.OnXaudioState(9);
        o.OnXaudioState(0x2a);
        o.OnXaudioOutputLevel(33, 100);
        o.OnXaudioOutputBalance(80);
        TEqualizerTable table{};
        table[40] = 9;
        o.OnXaudioEqualizer(table);
    });
    EXPECT_EQ(messages, (std::vector<QString>{QStringLiteral("-5"), QStringLiteral("cannot decode frame"),
                                              QStringLiteral("Stat Xaudio : 9"),
                                              QStringLiteral("Stat Xaudio : 2a")}));
    EXPECT_EQ(Page().VolumeFader()->value(), 33);
    EXPECT_EQ(Page().BalanceFader()->value(), 80);
    EXPECT_EQ(Page().Equalizer().Table()[40], 9);
    EXPECT_EQ(Page().EqualizerFader(8)->value(), 0);  // faders are not moved
    // The level reports were not sent back to the player.
    for (const std::string& call : player->calls) EXPECT_NE(call.rfind("volume", 0), 0u) << call;
    // The stop button ends the song at once (its stopped state comes with the next messages).
    Main().StopPlayback();
    EXPECT_FALSE(Dispatcher().Mp3Playing());
    EXPECT_EQ(player->calls.back(), "close");
}

// An MP3+CDG song handed over by its ".cdg" after an MP3 song with lyrics: its MP3 plays, the
// graphics follow the reported time code while the old lyric schedule gets none, and the end
// of the stream takes the graphics away. A ".cdg" alone says why it cannot play.
TEST_F(Mp3WindowTest, AnMp3CdgSongShowsItsGraphicsAtTheReportedTimesAndALoneCdgSaysItHasNoMp3) {
    StartSong();
    Report([](TXaudioObserver& o) { o.OnXaudioInputTimeCode(0, 0, 1, 50); });
    ASSERT_NE(Main().Player().Mp3Lyrics(), nullptr);
    const std::int32_t lyricTime = Main().Player().Mp3Lyrics()->Mp3LyricTime();

    const std::string root = dir.path().toStdString();
    test::CdgWriter graphics;
    graphics.Colours(false, {0x000, 0xF00, 0x00F, 0x0F0, 0, 0, 0, 0}).MemoryPreset(2);
    graphics.AtMs(1000).Block(8, 20, 3);
    std::ofstream(root + "/songs/Duet.cdg", std::ios::binary)
        .write(reinterpret_cast<const char*>(graphics.bytes().data()),
               static_cast<std::streamsize>(graphics.bytes().size()));
    std::ofstream(root + "/songs/Duet.mp3") << "not decoded here";
    player->calls.clear();
    Main().PostHandOver(QString::fromStdString(root + "/songs/Duet.cdg"));
    ASSERT_TRUE(WaitUntil([&] {
        return std::count(player->calls.begin(), player->calls.end(), "open " + root + "/songs/Duet.mp3") == 1 &&
               player->playing;
    }));
    ASSERT_TRUE(WaitUntil([&] { return player->queued.empty(); }));
    TCdgView* view = Main().Player().CdgGraphics();
    ASSERT_NE(view, nullptr);
    TKara& kara = program->Kara();
    EXPECT_EQ(view->parentWidget(), kara.PaintBox());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(kara.Timeline().Count(), 0) << "no lyric text under the graphics";

    // Screen pixel (122, 100), inside tile (8, 20), in the picture.
    const CdgPlacement place = PlaceCdgScreen(view->Picture().width(), view->Picture().height());
    const QPoint block(place.x + 122 * place.width / kCdgWidth, place.y + 100 * place.height / kCdgHeight);
    for (const auto& [at, colour] : std::vector<std::pair<int, QRgb>>{{500, 0xFF0000FF}, {1200, 0xFF00FF00}}) {
        SCOPED_TRACE(at);
        Report([at](TXaudioObserver& o) { o.OnXaudioInputTimeCode(0, 0, at / 1000, at % 1000 / 10); });
        EXPECT_EQ(view->Position(), at);
        EXPECT_EQ(view->Picture().pixel(block), colour);
    }
    EXPECT_EQ(Main().Player().Mp3Lyrics()->Mp3LyricTime(), lyricTime)
        << "the last song's lyric schedule was fed the new song's time";

    Report([](TXaudioObserver& o) { o.OnXaudioState(xsEndOfStream); });
    ASSERT_TRUE(WaitUntil([&] { return !Dispatcher().Mp3Playing(); }));
    EXPECT_EQ(Main().Player().CdgGraphics(), nullptr);
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(messages.empty());

    std::ofstream(root + "/songs/Lone.cdg") << "graphics";
    Main().PostHandOver(QString::fromStdString(root + "/songs/Lone.cdg"));
    ASSERT_TRUE(WaitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages, std::vector<QString>{QString::fromStdString("No MP3 beside " + root + "/songs/Lone.cdg")});
}

}  // namespace
}  // namespace trovela
