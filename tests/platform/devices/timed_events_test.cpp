// Events handed to the embedded synthesizer with their due time start at that sample of the
// rendered sound, not at the start of the block being rendered; the queue between the sender
// and the render never loses one and never lets a note start after its channel was silenced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/embedded_synth.h"
#include "platform/devices/spsc_queue.h"

namespace trovela {
namespace {

constexpr const char* kTestFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int kRate = TEmbeddedSynth::kSampleRate;
// FluidSynth starts notes on the bounds of its own blocks: a note lands within half of one.
constexpr int kWithin = TEmbeddedSynth::kFluidBlock / 2 + 1;
constexpr std::uint32_t kOrgan = 0xC0 | (19u << 8);  // a held organ note sounds until its off

std::uint32_t NoteOn(int channel, int key) {
    return 0x90u | static_cast<std::uint32_t>(channel) | (static_cast<std::uint32_t>(key) << 8) |
           (100u << 16);
}

// The steady-clock time of a frame when frame 0 stands for time 0; rounded up, so that the
// render puts an event due then on that very frame.
std::int64_t FrameNs(std::int64_t frame) {
    return (frame * 1'000'000'000 + kRate - 1) / kRate;
}

// Renders `frames` frames in blocks of `block`, calling `between(firstFrame)` before each.
template <typename Between>
std::vector<float> RenderBlocks(TEmbeddedSynth& synth, int frames, int block, Between between) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    for (int first = 0; first < frames; first += block) {
        between(first);
        const int n = std::min(block, frames - first);
        synth.RenderTimed(out.data() + 2 * first, n, (first * std::int64_t{1'000'000'000}) / kRate);
    }
    return out;
}

// The first frame from `from` on with sound; -1 when silent throughout.
int Onset(const std::vector<float>& interleaved, int from = 0) {
    for (std::size_t i = static_cast<std::size_t>(from) * 2; i < interleaved.size(); ++i)
        if (std::fabs(interleaved[i]) > 1e-4f) return static_cast<int>(i / 2);
    return -1;
}

class TimedEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        synth_ = std::make_unique<TEmbeddedSynth>(kTestFont, TSynthOutput::Pulled);
        synth_->SendShort(kOrgan);
        synth_->SendShort(kOrgan | 1);
        synth_->SetTimedEvents(true);
    }
    // How long the note takes to be audible when it starts on frame 0 (its attack).
    int AttackFrames() {
        TEmbeddedSynth reference(kTestFont, TSynthOutput::Pulled);
        reference.SendShort(kOrgan);
        reference.SendShort(NoteOn(0, 60));
        return Onset(RenderBlocks(reference, 4096, 512, [](int) {}));
    }
    std::unique_ptr<TEmbeddedSynth> synth_;
};

TEST_F(TimedEventsTest, ANoteStartsAtItsDueSampleWhereverTheBlocksBegin) {
    const int attack = AttackFrames();
    ASSERT_GE(attack, 0) << "the reference note is silent";
    struct Case {
        const char* name;
        int due;         // frame the note is due on
        int block;       // frames per render
        int sentBefore;  // the block starting here is the first rendered after the send
        int expected;    // frame it must start on
    };
    const Case cases[] = {
        {"mid-block", 1000, 256, 0, 1000},
        {"on a block start", 1024, 256, 0, 1024},
        {"on the first frame", 0, 512, 0, 0},
        {"blocks after the send", 5000, 512, 512, 5000},
        {"inside one long block", 3001, 4096, 0, 3001},
        {"already due: the start of the next block", 700, 256, 1024, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<float> out = RenderBlocks(*synth_, 8192, c.block, [&](int first) {
            if (first == c.sentBefore) synth_->SendShortAt(NoteOn(0, 60), FrameNs(c.due));
        });
        const int onset = Onset(out);
        ASSERT_GE(onset, 0);
        EXPECT_NEAR(onset - attack, c.expected, kWithin);
    }
}

TEST_F(TimedEventsTest, WithoutTimedRenderingEventsGoAtOnce) {
    const int attack = AttackFrames();
    synth_->SetTimedEvents(false);
    const std::vector<float> out = RenderBlocks(*synth_, 4096, 1024, [&](int first) {
        if (first == 1024) synth_->SendShortAt(NoteOn(0, 60), FrameNs(3000));
    });
    EXPECT_NEAR(Onset(out) - attack, 1024, 2);
}

TEST_F(TimedEventsTest, AFullQueueSendsAtOnceAndLosesNothing) {
    const int attack = AttackFrames();
    const int due = 20000;
    // Harmless controllers fill the queue but one place, which a note takes.
    for (std::size_t i = 0; i + 1 < TEmbeddedSynth::kTimedQueueSize; ++i)
        synth_->SendShortAt(0xB1u | (1u << 8) | (static_cast<std::uint32_t>(i % 128) << 16),
                            FrameNs(due));
    synth_->SendShortAt(NoteOn(1, 67), FrameNs(due));
    // No room left: this one sounds from the next block on.
    synth_->SendShortAt(NoteOn(0, 60), FrameNs(due));
    const std::vector<float> out = RenderBlocks(*synth_, 30000, 512, [](int) {});
    EXPECT_NEAR(Onset(out) - attack, 0, 2);

    // The queued note came on its frame: the sound changes there, and more voices play.
    TEmbeddedSynth alone(kTestFont, TSynthOutput::Pulled);
    alone.SendShort(kOrgan);
    alone.SendShort(NoteOn(0, 60));
    const std::vector<float> without = RenderBlocks(alone, 30000, 512, [](int) {});
    int differs = -1;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (std::fabs(out[i] - without[i]) > 1e-4f) {
            differs = static_cast<int>(i / 2);
            break;
        }
    }
    EXPECT_NEAR(differs - attack, due, kWithin);
    EXPECT_GT(synth_->ActiveVoices(), alone.ActiveVoices());
}

TEST_F(TimedEventsTest, SilencingAChannelDropsItsQueuedNotes) {
    struct Case {
        const char* name;
        std::uint32_t silence;  // sent at once after the notes were queued
        bool resets;            // through SystemReset instead
        bool otherChannelSounds;
    };
    const Case cases[] = {
        {"all notes off", 0xB0u | (123u << 8), false, true},
        {"all sound off", 0xB0u | (120u << 8), false, true},
        {"its note-off", 0x80u | (60u << 8), false, true},
        {"a note-on of velocity 0", 0x90u | (60u << 8), false, true},
        {"a reset", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        synth_->SendShortAt(NoteOn(0, 60), FrameNs(3000));
        synth_->SendShortAt(NoteOn(1, 67), FrameNs(3000));
        if (c.resets) {
            synth_->SystemReset();
        } else {
            synth_->SendShort(c.silence);
        }
        RenderBlocks(*synth_, 8192, 512, [](int) {});
        // The organ holds a note as long as it is on: one left on channel 0 would sound here.
        TEmbeddedSynth other(kTestFont, TSynthOutput::Pulled);
        other.SendShort(kOrgan | 1);
        other.SendShort(NoteOn(1, 67));
        RenderBlocks(other, 512, 512, [](int) {});
        EXPECT_EQ(synth_->ActiveVoices(), c.otherChannelSounds ? other.ActiveVoices() : 0);
    }
}

TEST(SpscQueueTest, KeepsOrderAcrossTheWrapAndRefusesWhenFull) {
    TSpscQueue<int, 3> queue;
    int next = 0, expected = 0;
    // Rounds of pushes and pops of different sizes walk the slots around several times.
    const int rounds[][2] = {{3, 2}, {2, 3}, {1, 1}, {3, 3}, {3, 1}, {2, 4}};
    for (const auto& r : rounds) {
        for (int i = 0; i < r[0]; ++i)
            if (queue.TryPush(next)) ++next;
        for (int i = 0; i < r[1]; ++i) {
            const int* front = queue.Front();
            if (front == nullptr) break;
            EXPECT_EQ(*front, expected++);
            queue.Pop();
        }
    }
    EXPECT_EQ(queue.Front(), nullptr);
    EXPECT_EQ(expected, next);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(queue.TryPush(i));
    EXPECT_FALSE(queue.TryPush(99));
    EXPECT_EQ(*queue.Front(), 0);
}

}  // namespace
}  // namespace trovela
