// The synthesizer's own PulseAudio stream on the test services' null sink: what it reports as
// the time until a rendered sample reaches the sink is what the sink's monitor records.
#include "platform/devices/pulse_stream.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/monitor_recording.h"
#include "platform/devices/embedded_synth.h"

namespace trovela {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 44100;
constexpr const char* kTestFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

using test::MonitorRecording;
using test::NowNs;

bool SoundServerRuns() {
    return std::system("pactl info >/dev/null 2>&1") == 0;
}

// Renders silence, then a loud square wave for 50 ms from the first call after a click is
// asked for, noting when that call came and the latency the stream reported then.
struct Clicker {
    std::atomic<bool> wanted{false};
    std::atomic<std::int64_t> renderedNs{0};
    std::atomic<std::int32_t> heardUsThen{0};
    int loudLeft = 0;
    std::int64_t phase = 0;
    TPulseStream* stream = nullptr;

    static void Render(void* self, float* out, int frames) {
        auto* c = static_cast<Clicker*>(self);
        if (c->wanted.exchange(false)) {
            c->loudLeft = kRate / 20;
            c->renderedNs = NowNs();
            c->heardUsThen = c->stream->HeardLatencyUs();
        }
        for (int i = 0; i < frames; ++i, ++c->phase) {
            const float v = c->loudLeft > 0 ? ((c->phase / 50) % 2 == 0 ? 0.5f : -0.5f) : 0.0f;
            if (c->loudLeft > 0) --c->loudLeft;
            out[2 * i] = out[2 * i + 1] = v;
        }
    }
};

TEST(PulseStreamTest, TheReportedLatencyIsWhenTheSoundReachesTheSink) {
    if (!SoundServerRuns()) GTEST_SKIP() << "needs the sound server of scripts/with-test-services.sh";
    MonitorRecording monitor;
    ASSERT_TRUE(monitor.Start());
    Clicker clicker;
    TPulseStream stream(&Clicker::Render, &clicker);
    clicker.stream = &stream;
    std::string why;
    ASSERT_TRUE(stream.Open("", kRate, &why)) << why;
    for (int i = 0; i < 300 && monitor.Count() == 0; ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(500ms);  // the stream settles to its buffer
    std::vector<double> errorsMs;
    std::vector<std::int64_t> rendered;
    std::vector<std::int32_t> reported;
    for (int click = 0; click < 12; ++click) {
        clicker.wanted = true;
        std::this_thread::sleep_for(250ms);
        rendered.push_back(clicker.renderedNs.load());
        reported.push_back(clicker.heardUsThen.load());
    }
    std::this_thread::sleep_for(300ms);
    const std::vector<std::int64_t> onsets = monitor.Onsets(2000);
    for (std::size_t i = 0; i < rendered.size(); ++i) {
        // The render call came within a block of the request; the sound of that call reaches
        // the sink after what was queued before it.
        const std::int64_t due = rendered[i] + (reported[i] - TPulseStream::kBlockUs / 2) * 1000LL;
        const auto heard = std::min_element(onsets.begin(), onsets.end(), [due](auto a, auto b) {
            return std::llabs(a - due) < std::llabs(b - due);
        });
        ASSERT_NE(heard, onsets.end()) << "nothing reached the sink";
        errorsMs.push_back(static_cast<double>(*heard - due) / 1e6);
        EXPECT_GT(reported[i], TPulseStream::kBlockUs / 2) << "a latency was measured";
        EXPECT_LT(reported[i], 200000);
    }
    std::sort(errorsMs.begin(), errorsMs.end());
    // The median click is heard within 10 ms of the time reported (the monitor's own chunking
    // and the recorder's clock estimate are in that), none beyond 30 ms.
    EXPECT_NEAR(errorsMs[errorsMs.size() / 2], 0.0, 10.0);
    EXPECT_LT(std::abs(errorsMs.front()), 30.0);
    EXPECT_LT(std::abs(errorsMs.back()), 30.0);
}

TEST(PulseStreamTest, AnUnknownSinkIsRefusedWithItsReasonAndNothingLeftOpen) {
    if (!SoundServerRuns()) GTEST_SKIP() << "needs the sound server of scripts/with-test-services.sh";
    Clicker clicker;
    std::atomic<std::int32_t> mirror{77};
    TPulseStream stream(&Clicker::Render, &clicker, &mirror);
    clicker.stream = &stream;
    std::string why;
    EXPECT_FALSE(stream.Open("no_such_sink_here", kRate, &why));
    EXPECT_NE(why.find("pulseaudio"), std::string::npos) << why;
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.HeardLatencyUs(), 0);
    EXPECT_EQ(mirror.load(), 0);
}

// The synthesizer sounds through its own stream by default and tells its latency; with its
// output closed (pulled) it has none.
TEST(PulseStreamTest, TheSynthesizerSoundsThroughItsOwnStreamAndReportsItsLatency) {
    if (!SoundServerRuns()) GTEST_SKIP() << "needs the sound server of scripts/with-test-services.sh";
    TEmbeddedSynth synth(kTestFont, TSynthOutput::Audio);
    EXPECT_EQ(synth.AudioDriver(), "pulseaudio");
    EXPECT_FALSE(synth.Draining());
    for (int i = 0; i < 200 && synth.HeardLatencyUs() == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_GT(synth.HeardLatencyUs(), 0);
    EXPECT_LT(synth.HeardLatencyUs(), 200000);
    TEmbeddedSynth pulled(kTestFont, TSynthOutput::Pulled);
    EXPECT_EQ(pulled.HeardLatencyUs(), 0);
}

}  // namespace
}  // namespace trovela
