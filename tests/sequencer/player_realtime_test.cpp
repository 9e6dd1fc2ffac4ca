// The player on the real timer thread: what only real time shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "common/song_builder.h"
#include "platform/devices/embedded_synth.h"
#include "platform/periodic_timer.h"
#include "sequencer/capture_fixture.h"
#include "sequencer/midi_player.h"
#include "sequencer/track_outputs.h"

namespace trovela {
namespace {

using namespace std::chrono_literals;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class PlayerRealtimeTest : public test::CaptureTest {
  protected:
    void Route() {
        outputs.SetMidiData(&song.song);
        outputs.SetActive(true);
        player.SetTrackOutputs(&outputs);
    }
    ~PlayerRealtimeTest() override {
        // The tests' handlers capture their locals, gone by now; a stop fires OnStop again.
        player.SetOnStop(nullptr);
        player.SetOnEvent(nullptr);
        player.Stop();
        outputs.SetActive(false);
    }

    test::TModelSong song{480};
    TTrackOutputs outputs;
    TMidiPlayer player;  // with its own real timer thread
};

TEST_F(PlayerRealtimeTest, AStopFromTheUiThreadWaitsForTheRunningStepAndNothingFollowsIt) {
    song.Tempo(0, 500000);
    for (int i = 0; i < 40; ++i) song.Short(1, 24 * i, 0x90, static_cast<std::uint8_t>(40 + i), 90);
    Route();
    std::atomic<bool> inStep{false}, stepEnded{false};
    player.SetOnEvent([&](TMidiPlayer&, const TEventData& e) {
        if (e.Data[0] != 50) return;
        inStep = true;
        std::this_thread::sleep_for(60ms);  // a slow step
        stepEnded = true;
    });
    player.PrePlay(false);
    player.NewPlay();
    ASSERT_TRUE(WaitUntil([&] { return inStep.load(); }, 5s));
    player.Stop();  // the step of key 50 is still running
    EXPECT_TRUE(stepEnded.load());
    std::size_t count = capture().Count();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(capture().Count(), count);  // no step ran after Stop returned
    // The stop's note-offs come after everything the last step sent.
    std::vector<test::Msg> sent = Shorts();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().status, 0x80);
    auto firstOff =
        std::find_if(sent.begin(), sent.end(), [](auto& m) { return m.status == 0x80; });
    EXPECT_TRUE(std::all_of(firstOff, sent.end(), [](auto& m) { return m.status == 0x80; }));
}

TEST_F(PlayerRealtimeTest, ASongEndsByItselfTwoSecondsAfterItsLastStep) {
    song.Tempo(0, 500000).Short(1, 0, 0x90, 60, 90).Short(1, 192, 0x80, 60, 0);  // 200 ms
    Route();
    std::atomic<std::int64_t> stoppedAt{0};
    player.SetOnStop([&](TMidiPlayer&) { stoppedAt = TRealtimeTimer::NowNs(); });
    player.PrePlay(false);
    std::int64_t start = TRealtimeTimer::NowNs();
    player.NewPlay();
    ASSERT_TRUE(WaitUntil([&] { return stoppedAt.load() != 0; }, 6s));
    double seconds = static_cast<double>(stoppedAt - start) / 1e9;
    // 200 ms of song, the step that finds the end, then 2 s of ring-out.
    EXPECT_NEAR(seconds, 2.2, 0.25);
    EXPECT_EQ(player.State(), TMidiPlayerState::stStopped);
    player.SetOnStop({});  // the fixture's closing Stop must not reach this test's locals
}

// The embedded synthesizer pulled for samples while the timer thread plays a short song:
// sound comes out while the notes play and stops after them.
class PlayerSoundTest : public testing::Test {
  protected:
    void SetUp() override {
        service.UseCaptureDevice(false);
        service.SetSoundFont("/usr/share/sounds/sf2/TimGM6mb.sf2");
        service.SetSynthOutput(TSynthOutput::Pulled);
    }
    TMidiDeviceService& service = TMidiDeviceService::Instance();
};

TEST_F(PlayerSoundTest, SoundComesOutWhileTheNotesPlay) {
    test::TModelSong song(480);
    // Silence for 300 ms, an organ chord for 400 ms, then silence.
    song.Tempo(0, 500000).Short(1, 0, 0xC0, 19);
    for (std::uint8_t key : {60, 64, 67})
        song.Short(1, 288, 0x90, key, 110).Short(1, 672, 0x80, key, 0);
    TTrackOutputs outputs;
    outputs.SetMidiData(&song.song);
    outputs.SetActive(true);
    TEmbeddedSynth& synth = service.Synth();
    {
        TMidiPlayer player;
        player.SetTrackOutputs(&outputs);
        player.PrePlay(false);
        player.NewPlay();
        // Pull 10 ms blocks in step with the clock, as an audio driver would.
        const int block = TEmbeddedSynth::kSampleRate / 100;
        std::vector<std::int16_t> samples(static_cast<std::size_t>(block) * 2);
        std::vector<double> rms;
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < 150; ++i) {
            next += 10ms;
            std::this_thread::sleep_until(next);
            synth.Render(samples.data(), block);
            double sum = 0;
            for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
            rms.push_back(std::sqrt(sum / static_cast<double>(samples.size())));
        }
        auto loudest = [&](int from, int to) {
            return *std::max_element(rms.begin() + from, rms.begin() + to);
        };
        EXPECT_LT(loudest(0, 25), 5.0);     // before the chord (0 to 250 ms)
        EXPECT_GT(loudest(35, 65), 500.0);  // while it plays (350 to 650 ms)
        EXPECT_LT(loudest(120, 150), 5.0);  // well after its release (1.2 s on)
        player.Stop();
    }
    outputs.SetActive(false);
}

}  // namespace
}  // namespace trovela
