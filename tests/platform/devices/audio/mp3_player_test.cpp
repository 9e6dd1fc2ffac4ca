#include "mp3/mp3_player.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <cstring>
#include <vector>

#include "mp3/audio_test_data.h"
#include "mp3/effect_filter.h"
#include "platform/devices/audio/qt_audio_output.h"
#include "platform/ui/message_receiver.h"
#include "platform/ui/qt_message_poster.h"

namespace trovela {
namespace {

using test::AudioFixture;

// What the player reported, each checked to arrive on the UI thread.
struct TRecorder : TXaudioObserver {
    std::vector<int> states;
    std::vector<std::int32_t> times;  // time codes in ms
    std::vector<qint64> timesAt;      // when each arrived, on `clock`
    QElapsedTimer clock;
    std::vector<std::pair<int, int>> nacks;
    std::vector<std::string> errors;
    std::vector<std::pair<int, int>> positions;
    std::vector<int> durationsMs;
    std::vector<std::vector<int>> streamInfos;
    std::vector<std::pair<int, int>> levels;
    std::vector<int> balances;
    int offThread = 0;

    void Check() { offThread += QThread::currentThread() != QCoreApplication::instance()->thread(); }
    void OnXaudioState(int state) override { Check(); states.push_back(state); }
    void OnXaudioError(const std::string& text) override { Check(); errors.push_back(text); }
    void OnNack(int command, int code) override { Check(); nacks.emplace_back(command, code); }
    void OnXaudioInputPosition(int max, int now) override { Check(); positions.emplace_back(max, now); }
    void OnXaudioInputDuration(int h, int m, int s) override {
        Check();
        durationsMs.push_back(((h * 60 + m) * 60 + s) * 1000);
    }
    void OnXaudioInputTimeCode(int h, int m, int s, int hundredths) override {
        Check();
        times.push_back(((h * 60 + m) * 60 + s) * 1000 + hundredths * 10);
        timesAt.push_back(clock.isValid() ? clock.elapsed() : -1);
    }
    void OnXaudioInputStreamInfo(int level, int layer, int bitrate, int frequency, int mode) override {
        Check();
        streamInfos.push_back({level, layer, bitrate, frequency, mode});
    }
    void OnXaudioOutputLevel(int volume, int master) override { Check(); levels.emplace_back(volume, master); }
    void OnXaudioOutputBalance(int balance) override { Check(); balances.push_back(balance); }
};

// The null sink's monitor recorded from now on (16-bit stereo at 44100 Hz) until Finish.
class TSinkRecording {
  public:
    static constexpr int Rate = 44100;
    // False when there is no parec or the monitor gives nothing.
    bool Start() {
        const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
        if (parec.isEmpty() || !FDir.isValid()) return false;
        FPath = FDir.filePath(QStringLiteral("sink.raw"));
        FProcess.setStandardOutputFile(FPath);
        FProcess.start(parec, {QStringLiteral("--device=trovela_null.monitor"), QStringLiteral("--raw"),
                               QStringLiteral("--format=s16le"), QStringLiteral("--channels=2"),
                               QStringLiteral("--rate=%1").arg(Rate), QStringLiteral("--latency-msec=5")});
        if (!FProcess.waitForStarted(5000)) return false;
        QElapsedTimer timer;
        timer.start();
        while (QFileInfo(FPath).size() == 0 && timer.elapsed() < 5000) QThread::msleep(2);
        return QFileInfo(FPath).size() > 0;
    }
    // The right channel's samples.
    std::vector<std::int16_t> Finish() {
        FProcess.terminate();
        FProcess.waitForFinished(5000);
        QFile raw(FPath);
        std::vector<std::int16_t> right;
        if (!raw.open(QIODevice::ReadOnly)) return right;
        const QByteArray bytes = raw.readAll();
        std::vector<std::int16_t> frames(static_cast<std::size_t>(bytes.size()) / 2);
        std::memcpy(frames.data(), bytes.constData(), frames.size() * 2);
        for (std::size_t i = 1; i < frames.size(); i += 2) right.push_back(frames[i]);
        return right;
    }

  private:
    QTemporaryDir FDir;
    QString FPath;
    QProcess FProcess;
};

// The sound in a recorded channel, in 5 ms windows that are loud (a peak above a quarter of
// the fixtures' level) or quiet: from the first loud window to the last, and the longest run
// of quiet windows between (a dropout).
struct TSoundSpan {
    double lengthMs = 0;
    double longestGapMs = 0;
};

TSoundSpan MeasureSound(const std::vector<std::int16_t>& samples) {
    constexpr std::size_t Window = TSinkRecording::Rate / 200;
    std::vector<bool> loud;
    for (std::size_t at = 0; at + Window <= samples.size(); at += Window) {
        int peak = 0;
        for (std::size_t i = at; i < at + Window; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        loud.push_back(peak > 4000);
    }
    TSoundSpan span;
    const auto first = std::find(loud.begin(), loud.end(), true);
    if (first == loud.end()) return span;
    const auto last = std::find(loud.rbegin(), loud.rend(), true).base();
    span.lengthMs = static_cast<double>(last - first) * 5.0;
    int gap = 0;
    for (auto it = first; it != last; ++it) {
        gap = *it ? 0 : gap + 1;
        span.longestGapMs = std::max(span.longestGapMs, gap * 5.0);
    }
    return span;
}

class Mp3PlayerTest : public testing::Test {
  protected:
    void SetUp() override {
        FReceiver = std::make_unique<TMessageReceiver>();
        FPoster = std::make_unique<TQtMessagePoster>();
        FPoster->SetReceiver(TMessageTarget::Library, FReceiver.get());
        QObject::connect(FReceiver.get(), &TMessageReceiver::Received, FReceiver.get(),
                         [this](quint32 message, quintptr, qintptr) {
                             if (message == WM_XAUDIO) {
                                 ++FWakeUps;
                                 FPlayer->DeliverReports(FRecorder);
                             }
                         });
        FPlayer = std::make_unique<TMp3Player>(*FPoster, MakeQtAudioOutputFactory());
        std::string error;
        ASSERT_TRUE(FPlayer->Load(&error))
            << "no audio output (run under scripts/with-test-services.sh): " << error;
    }
    void TearDown() override {
        FPlayer.reset();
        FPoster.reset();
        FReceiver.reset();
    }

    // Runs the event loop until `done` or `ms` pass; gives `done`'s last answer.
    bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
    void Spin(int ms) {
        WaitFor([] { return false; }, ms);
    }
    bool LastStateIs(int state) { return !FRecorder.states.empty() && FRecorder.states.back() == state; }

    std::unique_ptr<TMessageReceiver> FReceiver;
    std::unique_ptr<TQtMessagePoster> FPoster;
    std::unique_ptr<TMp3Player> FPlayer;
    TRecorder FRecorder;
    int FWakeUps = 0;
};

TEST_F(Mp3PlayerTest, PlaysPausesResumesToTheEndAndStops) {
    const std::string path = AudioFixture("tone-440-stereo.mp3");
    FPlayer->OpenInput(path);
    EXPECT_EQ(FPlayer->InputName(), path);
    EXPECT_FALSE(FPlayer->Playing());
    ASSERT_TRUE(WaitFor([&] { return !FRecorder.durationsMs.empty(); }));
    // The reports of the opening came as one batch: one wake-up.
    EXPECT_EQ(FWakeUps, 1);
    EXPECT_EQ(FRecorder.durationsMs, std::vector<int>{2000});
    ASSERT_FALSE(FRecorder.streamInfos.empty());
    EXPECT_EQ(FRecorder.streamInfos.front(), (std::vector<int>{1, 3, 64, 44100, 1}));
    EXPECT_TRUE(FRecorder.states.empty()) << "opening reports no state";

    const std::size_t beforePlay = FRecorder.times.size();
    FRecorder.clock.start();
    FPlayer->Play();
    EXPECT_TRUE(FPlayer->Playing());
    ASSERT_TRUE(WaitFor([&] { return LastStateIs(xsPlaying); }));
    // Sound is heard: the time code moves on.
    ASSERT_TRUE(WaitFor([&] { return !FRecorder.times.empty() && FRecorder.times.back() >= 400; }));
    // It is the time heard, not the time decoded: the decoder runs a few hundred ms ahead
    // (the ring and the sink's buffer), the time code does not run ahead of the clock.
    for (std::size_t i = beforePlay; i < FRecorder.times.size(); ++i)
        EXPECT_LE(FRecorder.times[i], FRecorder.timesAt[i] + 40) << i;

    FPlayer->Pause();
    EXPECT_TRUE(FPlayer->Paused());
    ASSERT_TRUE(WaitFor([&] { return LastStateIs(xsPaused); }));
    Spin(100);
    const std::size_t reportsWhenPaused = FRecorder.times.size();
    const std::int32_t pausedAt = FRecorder.times.back();
    Spin(300);
    EXPECT_EQ(FRecorder.times.size(), reportsWhenPaused) << "no time passes while paused";
    EXPECT_LT(pausedAt, 1500);

    FPlayer->Play();
    ASSERT_TRUE(WaitFor([&] { return LastStateIs(xsPlaying); }));
    // Generous: the null sink of the tests sometimes stalls for seconds when a stream starts.
    ASSERT_TRUE(WaitFor([&] { return LastStateIs(xsEndOfStream); }, 10000))
        << "time code stuck at " << FRecorder.times.back() << " ms";
    EXPECT_TRUE(FPlayer->Playing()) << "the end of the stream waits for the stop";
    EXPECT_EQ(FRecorder.states, (std::vector<int>{xsPlaying, xsPaused, xsPlaying, xsEndOfStream}));
    // The time heard went up steadily to the end.
    ASSERT_GT(FRecorder.times.size(), 40u);
    for (std::size_t i = 1; i < FRecorder.times.size(); ++i)
        ASSERT_GE(FRecorder.times[i], FRecorder.times[i - 1]) << i;
    EXPECT_NEAR(FRecorder.times.back(), 2000, 80);
    ASSERT_FALSE(FRecorder.positions.empty());
    EXPECT_EQ(FRecorder.positions.back().first, 2000);

    FPlayer->Stop();
    EXPECT_FALSE(FPlayer->Playing());
    ASSERT_TRUE(WaitFor([&] { return LastStateIs(xsStopped); }));
    EXPECT_EQ(FRecorder.offThread, 0);
    EXPECT_TRUE(FRecorder.errors.empty());
    EXPECT_TRUE(FRecorder.nacks.empty());
}

// The heard time read between the reports: none without a song; while playing it runs at
// the song's rate (the tempo change included) and keeps with the time code, going back only
// by a few ms where the sink stalled;
// paused it stands; a seek counts as a jump and lands at its place.
TEST_F(Mp3PlayerTest, TheHeardTimeBetweenReportsRunsWithTheSongAndStandsWhenPaused) {
    TMp3HeardTime heard;
    EXPECT_FALSE(FPlayer->HeardTimeNow(heard)) << "no song open";
    for (int tempo : {100, 80, 150}) {
        SCOPED_TRACE(testing::Message() << "tempo " << tempo);
        FPlayer->SetTempo(tempo);
        FRecorder.states.clear();
        FRecorder.times.clear();
        FPlayer->OpenInput(AudioFixture("tone-440-stereo.ogg"));
        FPlayer->Play();
        ASSERT_TRUE(WaitFor([&] { return !FRecorder.times.empty() && FRecorder.times.back() >= 200; }));
        ASSERT_TRUE(FPlayer->HeardTimeNow(heard));
        const std::uint32_t jumps = heard.Jumps;
        EXPECT_NEAR(heard.Rate, tempo / 100.0, 0.02);
        // 400 ms of wall time read every 2 ms: the time only grows and keeps with the reports.
        QElapsedTimer wall;
        wall.start();
        const double startMs = heard.Ms;
        const std::int32_t startCode = FRecorder.times.back();
        double last = heard.Ms;
        double back = 0;
        std::vector<double> ahead;
        while (wall.elapsed() < 400) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            ASSERT_TRUE(FPlayer->HeardTimeNow(heard));
            ASSERT_EQ(heard.Jumps, jumps);
            back = std::max(back, last - heard.Ms);
            last = std::max(last, heard.Ms);
            ahead.push_back(heard.Ms - FRecorder.times.back());
        }
        // Ahead of the last report, which is up to 20 real ms old and counted in hundredths.
        std::sort(ahead.begin(), ahead.end());
        const double medianAhead = ahead[ahead.size() / 2];
        EXPECT_GT(medianAhead, -5) << "behind the time code";
        EXPECT_LT(medianAhead, 40.0 * tempo / 100) << "ahead of the time code";
        // A reading carried forward past a stalled sink is taken back by the next one: by
        // no more than the two carries (the output's and the player's).
        EXPECT_LT(back, 25) << "went back";
        EXPECT_NEAR(last - startMs, FRecorder.times.back() - startCode, 40) << "ran apart from the time code";

        FPlayer->Pause();
        ASSERT_TRUE(WaitFor([&] { return LastStateIs(xsPaused); }));
        Spin(50);
        ASSERT_TRUE(FPlayer->HeardTimeNow(heard));
        const double pausedAt = heard.Ms;
        EXPECT_EQ(heard.Rate, 0);
        Spin(200);
        ASSERT_TRUE(FPlayer->HeardTimeNow(heard));
        EXPECT_NEAR(heard.Ms, pausedAt, 1) << "no time passes while paused";

        FPlayer->Seek(150, 200);  // 1.5 s of 2
        ASSERT_TRUE(WaitFor([&] { return FPlayer->HeardTimeNow(heard) && heard.Jumps != jumps; }));
        EXPECT_NEAR(heard.Ms, 1500, 30);
        FPlayer->Stop();
        ASSERT_TRUE(WaitFor([&] { return LastStateIs(xsStopped); }));
    }
    FPlayer->SetTempo(100);
}

// A song started right after a stopped one, the way the windows do it (Stop, the stopped
// state, CloseInput, OpenInput, Play), is heard whole and without a dropout at the sink.
// The first song plays on the left only, so the right channel of the recording holds the
// second song alone: its 660 Hz tone lasts the fixture's 2 s.
TEST_F(Mp3PlayerTest, ASongStartedRightAfterAStoppedOneIsHeardWholeAtTheSink) {
    TSinkRecording recording;
    if (!recording.Start()) GTEST_SKIP() << "needs parec and the null sink of scripts/with-test-services.sh";
    const std::string path = AudioFixture("tone-440-stereo.mp3");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        FRecorder.times.clear();
        FPlayer->SetVolume(0, -1, -1);  // fully left
        FPlayer->OpenInput(path);
        FPlayer->Play();
        ASSERT_TRUE(WaitFor([&] { return !FRecorder.times.empty() && FRecorder.times.back() >= 600; }))
            << "time codes " << FRecorder.times.size() << " last " << (FRecorder.times.empty() ? -1 : FRecorder.times.back());
        FPlayer->Stop();
        ASSERT_TRUE(WaitFor([&] { return LastStateIs(xsStopped); }));
        FPlayer->SetVolume(50, -1, -1);
        FPlayer->CloseInput();
        FPlayer->OpenInput(path);
        FPlayer->Play();
        ASSERT_TRUE(WaitFor([&] { return LastStateIs(xsEndOfStream); }, 10000));
        Spin(200);
        const TSoundSpan heard = MeasureSound(recording.Finish());
        EXPECT_NEAR(heard.lengthMs, 2000, 40) << "the second song's sound at the sink";
        EXPECT_LE(heard.longestGapMs, 10) << "a dropout in the sound at the sink";
        FPlayer->Stop();
        ASSERT_TRUE(WaitFor([&] { return LastStateIs(xsStopped); }));
        if (round == 0 && !recording.Start()) FAIL() << "the monitor gave nothing the second time";
    }
    EXPECT_TRUE(FRecorder.errors.empty());
}

TEST_F(Mp3PlayerTest, SeekJumpsTheTimeCodeAndPlaysOnFromThere) {
    FPlayer->OpenInput(AudioFixture("tone-440-stereo.ogg"));
    FPlayer->Play();
    ASSERT_TRUE(WaitFor([&] { return !FRecorder.times.empty() && FRecorder.times.back() >= 100; }));
    FPlayer->Seek(150, 200);  // 1.5 s of 2
    ASSERT_TRUE(WaitFor([&] { return FRecorder.times.back() >= 1500; }));
    const std::size_t at = FRecorder.times.size();
    ASSERT_TRUE(WaitFor([&] { return LastStateIs(xsEndOfStream); }, 10000));
    // From the seek on, the time only grows, from 1.5 s to the end.
    for (std::size_t i = at; i < FRecorder.times.size(); ++i) {
        EXPECT_GE(FRecorder.times[i], 1480) << i;
        EXPECT_LE(FRecorder.times[i], 2080) << i;
    }
    EXPECT_TRUE(FRecorder.errors.empty());
}

TEST_F(Mp3PlayerTest, RefusalsAndBadInputs) {
    // Nothing to play: harmless refusals; Play also ends the song that never began.
    FPlayer->Play();
    FPlayer->Pause();
    FPlayer->Stop();
    FPlayer->Seek(10, 200);
    ASSERT_TRUE(WaitFor([&] { return FRecorder.nacks.size() == 4; }));
    EXPECT_EQ(FRecorder.nacks,
              (std::vector<std::pair<int, int>>{{XaudioPlay, XaudioNackHarmless},
                                                {XaudioPause, XaudioNackHarmless},
                                                {XaudioStop, XaudioNackHarmless},
                                                {XaudioSeek, XaudioNackHarmless}}));
    EXPECT_EQ(FRecorder.states, std::vector<int>{xsStopped});

    // A file that is not audio: an error, and the player stays usable.
    FPlayer->OpenInput(AudioFixture("../mp3/CMakeLists.txt"));
    ASSERT_TRUE(WaitFor([&] { return !FRecorder.errors.empty(); }));
    EXPECT_EQ(FRecorder.errors.back(), "The input is not an MP3 or Ogg Vorbis stream");
    EXPECT_EQ(FPlayer->InputName(), "");
    EXPECT_FALSE(FPlayer->Playing());

    // The truncated MP3 plays the half it has, then says so, then ends.
    FRecorder.states.clear();
    FPlayer->OpenInput(AudioFixture("tone-440-truncated.mp3"));
    FPlayer->Play();
    ASSERT_TRUE(WaitFor([&] { return LastStateIs(xsEndOfStream); }, 10000));
    EXPECT_EQ(FRecorder.errors.back(), "The input stream is truncated");
    EXPECT_NEAR(FRecorder.times.back(), 1000, 100);

    FPlayer->OpenOutput("/dev/nowhere/0");
    ASSERT_TRUE(WaitFor([&] { return FRecorder.errors.back() == "Unknown output device"; }));
    EXPECT_EQ(FRecorder.offThread, 0);
}

TEST_F(Mp3PlayerTest, VolumeAndBalanceAreReportedBack) {
    FPlayer->SetVolume(-1, 70, -1);
    FPlayer->SetVolume(20, -1, -1);
    FPlayer->SetVolume(-1, -1, 40);
    ASSERT_TRUE(WaitFor([&] { return FRecorder.levels.size() == 2 && FRecorder.balances.size() == 1; }));
    EXPECT_EQ(FRecorder.levels, (std::vector<std::pair<int, int>>{{70, 100}, {70, 40}}));
    EXPECT_EQ(FRecorder.balances, std::vector<int>{20});
}

// What the null sink plays, recorded from its monitor (16-bit stereo at 44100 Hz).
class TSinkRecorder {
  public:
    bool Start() {
        FProcess.start("parec", {"-d", "trovela_null.monitor", "--raw", "--format=s16le",
                                 "--rate=44100", "--channels=2", "--latency-msec=20"});
        return FProcess.waitForStarted(3000);
    }
    std::vector<std::int16_t> Stop() {
        FProcess.terminate();
        FProcess.waitForFinished(3000);
        const QByteArray bytes = FProcess.readAllStandardOutput();
        std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        return samples;
    }

  private:
    QProcess FProcess;
};

// Level and rising zero crossings per second of one channel, over its loud part.
void Measure(const std::vector<std::int16_t>& samples, int channel, double& rms, double& hz) {
    double sum = 0;
    std::size_t loud = 0;
    int crossings = 0;
    for (std::size_t i = 2 + static_cast<std::size_t>(channel); i < samples.size(); i += 2) {
        const int v = samples[i];
        if (std::abs(v) < 200 && std::abs(int{samples[i - 2]}) < 200) continue;  // silence
        sum += static_cast<double>(v) * v;
        ++loud;
        crossings += samples[i - 2] < 0 && v >= 0;
    }
    rms = loud > 0 ? std::sqrt(sum / static_cast<double>(loud)) : 0;
    hz = loud > 0 ? crossings * 44100.0 / static_cast<double>(loud) : 0;
}

TEST_F(Mp3PlayerTest, TheToneReachesTheSinkWithItsVolumeAndBalance) {
    const struct {
        int balance, volume;
        bool leftHeard, rightHeard;
    } cases[] = {
        {50, 100, true, true},
        {0, 100, true, false},  // balance fully left: the right side is silent
        {50, 0, false, false},  // volume 0: nothing
    };
    for (const auto& c : cases) {
        FPlayer->SetVolume(c.balance, c.volume, 100);
        TSinkRecorder recorder;
        ASSERT_TRUE(recorder.Start()) << "parec (pulseaudio-utils) is needed";
        FRecorder.states.clear();
        FPlayer->OpenInput(AudioFixture("tone-440-stereo.mp3"));
        FPlayer->Play();
        ASSERT_TRUE(WaitFor([&] { return LastStateIs(xsEndOfStream); }, 10000));
        Spin(200);
        const std::vector<std::int16_t> samples = recorder.Stop();
        FPlayer->Stop();
        ASSERT_GT(samples.size(), 2u * 44100) << "the monitor recorded too little";
        double leftRms = 0, leftHz = 0, rightRms = 0, rightHz = 0;
        Measure(samples, 0, leftRms, leftHz);
        Measure(samples, 1, rightRms, rightHz);
        // The fixture's tones are at -6 dB (rms about 11600): 440 Hz left, 660 Hz right.
        if (c.leftHeard) {
            EXPECT_GT(leftRms, 8000) << c.balance << "/" << c.volume;
            EXPECT_NEAR(leftHz, 440, 15) << c.balance << "/" << c.volume;
        } else {
            EXPECT_LT(leftRms, 300) << c.balance << "/" << c.volume;
        }
        if (c.rightHeard) {
            EXPECT_GT(rightRms, 8000) << c.balance << "/" << c.volume;
            EXPECT_NEAR(rightHz, 660, 20) << c.balance << "/" << c.volume;
        } else {
            EXPECT_LT(rightRms, 300) << c.balance << "/" << c.volume;
        }
    }
}

TEST_F(Mp3PlayerTest, KeyAndTempoChangeThePitchHeardAndHowFastTheTimeCodeRuns) {
    // The time code from 0.4 s to 1.6 s of the song (1.2 s at tempo 100) in wall time, and the
    // left tone (440 Hz) in the sink's monitor.
    const struct {
        int key, tempo;
        double leftHz;
        qint64 minMs, maxMs;
    } cases[] = {
        {2, 100, 440 * 1.122462, 1000, 1900},  // 493.9 Hz, 1.2 s
        {0, 80, 440, 1300, 2300},               // 1.5 s
        {-3, 150, 440 * 0.840896, 550, 1250},   // 370 Hz, 0.8 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << ", tempo " << c.tempo);
        FPlayer->SetKey(c.key);
        FPlayer->SetTempo(c.tempo);
        EXPECT_EQ(FPlayer->Key(), c.key);
        EXPECT_EQ(FPlayer->Tempo(), c.tempo);
        TSinkRecorder recorder;
        ASSERT_TRUE(recorder.Start()) << "parec (pulseaudio-utils) is needed";
        FRecorder.states.clear();
        FRecorder.times.clear();
        FPlayer->OpenInput(AudioFixture("tone-440-stereo.mp3"));
        FPlayer->Play();
        auto reached = [&](std::int32_t ms) { return !FRecorder.times.empty() && FRecorder.times.back() >= ms; };
        ASSERT_TRUE(WaitFor([&] { return reached(400); }));
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(WaitFor([&] { return reached(1600); }));
        const qint64 elapsed = timer.elapsed();
        EXPECT_GT(elapsed, c.minMs);
        EXPECT_LT(elapsed, c.maxMs);
        // The song still ends: what the stretcher held is played out.
        ASSERT_TRUE(WaitFor([&] { return LastStateIs(xsEndOfStream); }, 10000));
        Spin(200);
        const std::vector<std::int16_t> samples = recorder.Stop();
        FPlayer->Stop();
        double leftRms = 0, leftHz = 0;
        Measure(samples, 0, leftRms, leftHz);
        EXPECT_GT(leftRms, 6000);
        EXPECT_NEAR(leftHz, c.leftHz, c.leftHz * 0.02);
    }
    FPlayer->SetKey(0);
    FPlayer->SetTempo(100);
}

TEST_F(Mp3PlayerTest, PitchAndEchoSpeedChangeHowFastTheSongPlays) {
    // /dev/dsound/0 plays the pitch, /dev/wave/0 does not; the echo speed counts on both.
    // Measured as the wall time the song's time code takes from 0.4 s to 1.6 s (1.2 s at
    // normal speed), away from the device's start and end.
    const struct {
        const char* output;
        int pitch;
        int speed;
        qint64 minMs, maxMs;
    } cases[] = {
        {"/dev/dsound/0", 1500, 100, 500, 1050},  // 0.8 s
        {"/dev/wave/0", 500, 200, 350, 950},      // 0.6 s (at pitch 500 it would be 1.2 s)
        {"/dev/wave/0", 1000, 100, 1000, 1900},   // 1.2 s
    };
    for (const auto& c : cases) {
        FPlayer->OpenOutput(c.output);
        FPlayer->SetPitch(c.pitch);
        Mp3FilterSettings().EchoSpeedLevel = c.speed;
        FRecorder.times.clear();
        FPlayer->OpenInput(AudioFixture("tone-440-stereo.mp3"));
        FPlayer->Play();
        auto reached = [&](std::int32_t ms) { return !FRecorder.times.empty() && FRecorder.times.back() >= ms; };
        ASSERT_TRUE(WaitFor([&] { return reached(400); })) << c.output;
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(WaitFor([&] { return reached(1600); })) << c.output;
        const qint64 elapsed = timer.elapsed();
        EXPECT_GT(elapsed, c.minMs) << c.output << " pitch " << c.pitch << " speed " << c.speed;
        EXPECT_LT(elapsed, c.maxMs) << c.output << " pitch " << c.pitch << " speed " << c.speed;
        FPlayer->Stop();
    }
    Mp3FilterSettings().EchoSpeedLevel = 100;
}

}  // namespace
}  // namespace trovela
