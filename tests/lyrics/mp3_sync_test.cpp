// The MP3 lyric source: a song's lyric file read into the timeline, and the syllables
// scheduled against the decoder's time reports as a fake clock gives them (play, pause,
// seek, restart).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/tool_runner.h"
#include "lyrics/midi_lyrics.h"
#include "lyrics/mp3_sync.h"
#include "platform/window_messages.h"

namespace trovela {
namespace {

using test::ScratchDir;

// Keeps what was posted to the karaoke window: "on" and "off".
class TRecordingPoster : public TMessagePoster {
  public:
    bool Post(TMessageTarget target, std::uint32_t message, std::uintptr_t,
              std::intptr_t lParam) override {
        if (target == TMessageTarget::Karaoke && message == WM_KARA_SYNCHRO)
            Posted.push_back(lParam == kSyllableOnMarker ? "on" : "off");
        else
            Posted.push_back("other");
        return true;
    }
    std::vector<std::string> Take() { return std::exchange(Posted, {}); }
    std::vector<std::string> Posted;
};

class TRecordingHost : public TPlainLyricHost {
  public:
    void ShowKaraoke() override { ++Shown; }
    void NoLyricsFound() override { ++Hidden; }
    void RefreshLyrics() override { ++Refreshed; }
    int Shown = 0, Hidden = 0, Refreshed = 0;
};

class Mp3SyncTest : public ::testing::Test {
  protected:
    // Loads a song whose lyric file beside it holds `text` as `extension`.
    bool Load(const std::string& extension, const std::string& text) {
        const std::string song = (dir / "song.mp3").string();
        test::WriteBytes(song, std::vector<std::uint8_t>(200, 0xFF));
        test::WriteBytes(dir / ("song." + extension),
                         std::vector<std::uint8_t>(text.begin(), text.end()));
        host.SetCaption("song");
        return sync.LoadMp3Lyrics(song, "back.jpg");
    }
    // A time report of the decoder at `seconds`.
    std::vector<std::string> At(double seconds) {
        sync.OnMp3Time(static_cast<std::int32_t>(seconds * 1000));
        return poster.Take();
    }

    ScratchDir dir;
    TRecordingHost host;
    TRecordingPoster poster;
    TXSync sync{host, poster};
    using Posts = std::vector<std::string>;
};

TEST_F(Mp3SyncTest, ALineIsSungOneSecondAfterItsStampPlusTheDelay) {
    ASSERT_TRUE(Load("lrc", "[ar:Singer]\n[00:10.00]Line one\n[00:12.00]Line two\n"));
    EXPECT_EQ(sync.Source(), TLyricSource::Lrc);
    EXPECT_EQ(host.Timeline().TitleLines[0], "Singer");
    EXPECT_EQ(sync.PicturePath(), "back.jpg");
    EXPECT_EQ(host.Shown > 0 && host.Hidden == 0, true);

    EXPECT_EQ(At(0.0), Posts{});
    EXPECT_EQ(At(10.99), Posts{});
    EXPECT_EQ(At(11.00), Posts{"on"});
    EXPECT_EQ(sync.Mp3LyricTime(), 10'000);
    EXPECT_EQ(At(11.5), Posts{});
    // Reports far apart catch up with every entry passed.
    EXPECT_EQ(At(20.0), Posts{"on"});
    EXPECT_EQ(At(21.0), Posts{});

    // With a delay of 1.5 s everything comes 1.5 s later.
    ASSERT_TRUE(Load("lrc", "[00:10.00]Line one\n"));
    sync.SetMp3Delay(15);
    EXPECT_EQ(At(12.4), Posts{});
    EXPECT_EQ(At(12.5), Posts{"on"});

    // A line at the very start is sung at the first report; in the timeline it starts 1 ms
    // in, since a start of 0 means "not timed" there.
    ASSERT_TRUE(Load("lrc", "[00:00]At once\n"));
    EXPECT_EQ(host.Timeline().SyllableStart(sync.Entries()[0].TimelineIndex), 1);
    EXPECT_EQ(At(0.5), Posts{"on"});
    EXPECT_EQ(At(0.6), Posts{});
}

TEST_F(Mp3SyncTest, PauseSeekAndRestartFindTheirPlaceAgain) {
    ASSERT_TRUE(Load("lrc", "[00:02]a\n[00:04]b\n[00:06]c\n[00:08]d\n"));
    EXPECT_EQ(At(3.0), Posts{"on"});
    // A pause: no reports for a while, then the same time again; nothing more is posted.
    EXPECT_EQ(At(3.0), Posts{});
    EXPECT_EQ(At(4.9), Posts{});

    // A jump forward to 8.5 s (7.5 s of lyric time): "c" is the line being sung.
    sync.ResetMp3Schedule();
    EXPECT_EQ(At(8.5), Posts{"on"});
    const TLyricTimeline& timeline = host.Timeline();
    EXPECT_EQ(timeline.Chain[static_cast<std::size_t>(timeline.NextSyllable)].Text, "c");
    EXPECT_EQ(sync.NextEntry(), 3);
    EXPECT_EQ(At(9.0), Posts{"on"});  // "d"

    // A jump back announced by the slider.
    sync.ResetMp3Schedule();
    EXPECT_EQ(At(5.5), Posts{"on"});
    EXPECT_EQ(timeline.Chain[static_cast<std::size_t>(timeline.NextSyllable)].Text, "b");
    EXPECT_EQ(At(7.0), Posts{"on"});

    // The song restarts from its beginning without a word from the slider: the first line
    // comes again at its time.
    EXPECT_EQ(At(0.2), Posts{});
    EXPECT_EQ(sync.NextEntry(), 0);
    EXPECT_EQ(At(2.9), Posts{});
    EXPECT_EQ(At(3.0), Posts{"on"});
}

TEST_F(Mp3SyncTest, TheLastSyllableOfAKokLineIsReleasedHalfwayToTheNextLine) {
    // Line one ends at 2 s; the next line starts at 3 s: "lo" is released at 2.5 s.
    ASSERT_TRUE(Load("kok", "Hel;1,5;lo;2;\nNext;3;\nFar;20;\n"));
    EXPECT_EQ(sync.Source(), TLyricSource::KokText);
    EXPECT_EQ(At(2.5), Posts{"on"});
    EXPECT_EQ(At(3.0), Posts{"on"});
    EXPECT_EQ(At(3.5), Posts{});
    EXPECT_EQ(At(3.6), Posts{"off"});
    EXPECT_EQ(At(3.7), Posts{});
    EXPECT_EQ(At(4.0), Posts{"on"});  // "Next" at 3 s
    // The next line is far: "Next" is released 2 s after it started.
    EXPECT_EQ(At(6.0), Posts{});
    EXPECT_EQ(At(6.1), Posts{"off"});
    const int next = sync.Entries()[2].TimelineIndex;
    EXPECT_EQ(host.Timeline().SyllableEnd(next), 5'000);
    EXPECT_EQ(At(21.0), Posts{"on"});
    // After the last line, its last syllable still goes after 2 s.
    EXPECT_EQ(At(23.1), Posts{"off"});
}

// A caller with a clock finer than the reports asks when the schedule next has something to
// do: nothing happens a millisecond before that time, and the syllable turns on or off at it.
TEST_F(Mp3SyncTest, TheNextDueTimeIsTheFirstTimeTheScheduleActsOn) {
    // Syllables at 1.5, 2 (line end), 3 (line end) and 20 s (line end) of lyric time; the
    // reports run 1 s ahead of it (the default lead), and the delay adds on top.
    struct Step {
        std::int64_t due;  // decoder ms, without the delay
        const char* posted;
    };
    const Step steps[] = {
        {2500, "on"},   // "Hel"
        {3000, "on"},   // "lo"
        {3501, "off"},  // "lo" held halfway to "Next" (2.5 s) and released just after
        {4000, "on"},   // "Next"
        {6001, "off"},  // "Next" held 2 s, the longest hold
        {21000, "on"},  // "Far"
        {23001, "off"}, // the last line's syllable, held 2 s
    };
    for (int delayTenths : {0, 15}) {
        SCOPED_TRACE(testing::Message() << "delay " << delayTenths);
        ASSERT_TRUE(Load("kok", "Hel;1,5;lo;2;\nNext;3;\nFar;20;\n"));
        sync.SetMp3Delay(delayTenths);
        const std::int64_t shift = delayTenths * 100;
        EXPECT_EQ(At(0.0), Posts{});
        for (const Step& step : steps) {
            SCOPED_TRACE(step.due);
            ASSERT_EQ(sync.NextDueMs(), step.due + shift);
            sync.OnMp3Time(static_cast<std::int32_t>(step.due + shift - 1));
            EXPECT_EQ(poster.Take(), Posts{});
            sync.OnMp3Time(static_cast<std::int32_t>(step.due + shift));
            EXPECT_EQ(poster.Take(), Posts{step.posted});
        }
        EXPECT_EQ(sync.NextDueMs(), -1);
    }
}

TEST_F(Mp3SyncTest, NoLyricFileHidesTheWindowAndSchedulesNothing) {
    const std::string song = (dir / "quiet.mp3").string();
    test::WriteBytes(song, std::vector<std::uint8_t>(200, 0xFF));
    EXPECT_FALSE(sync.LoadMp3Lyrics(song, ""));
    EXPECT_EQ(host.Hidden, 1);
    EXPECT_TRUE(host.Timeline().Empty());
    EXPECT_EQ(At(5.0), Posts{});
    EXPECT_EQ(Mp3TimeCodeMs(1, 2, 3, 45), 3'723'450);
}

}  // namespace
}  // namespace trovela
