// A video song in the program's window set: the jukebox reaches a video row, the play
// dispatcher gives it to the karaoke window, which plays the generated test video
// (scripts/make-video-fixture.sh) for real and shows it; the video's end schedules the next
// song, which then plays. Also the main window's "Multimedia" entries.
#include <QAction>
#include <QImage>
#include <QSlider>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "library/ui/play_control.h"
#include "library/ui/play_log_page.h"
#include "library/ui/transport_bar.h"
#include "library_window_fixture.h"
#include "lyrics/ui/karaoke_media.h"
#include "lyrics/ui/karaoke_window.h"

namespace trovela::test {
namespace {

std::string VideoFixture() {
    const char* folder = std::getenv("TROVELA_TEST_DATA");
    return std::string(folder != nullptr ? folder : "tests/data") + "/video-ball.avi";
}

int Changed(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

class VideoWindowTest : public LibraryWindowTest {
  protected:
    TPlayDispatcher& Dispatcher() { return Main().Player().Dispatcher(); }
    TKara& Kara() { return program->Kara(); }
};

TEST_F(VideoWindowTest, TheJukeboxPlaysAVideoInTheKaraokeWindowAndItsEndStartsTheNextSong) {
    std::filesystem::copy_file(VideoFixture(), songs + "a clip.avi");
    Kar("b song.kar", "Bravo", "Band");
    LibrarySettings settings;
    settings.songDelay = 1;
    Start(settings);
    ShowAndList();
    ASSERT_EQ(Pane().size(), 2u);

    const QImage idle = Kara().ScreenImage().copy();
    Main().JukeboxClick();
    ASSERT_TRUE(Dispatcher().VideoPlaying());
    EXPECT_TRUE(Kara().isVisible());
    EXPECT_TRUE(Kara().VideoSong());
    EXPECT_FALSE(Dispatcher().MidiPlaying());

    // The video's frames reach the page, and the ball moves.
    const int shown = Kara().Media().FramesShown();
    ASSERT_TRUE(WaitUntil([&] { return Kara().Media().FramesShown() >= shown + 3; }));
    ProcessEvents();
    const QImage early = Kara().ScreenImage().copy();
    ASSERT_TRUE(WaitUntil([&] { return Kara().Media().FramesShown() >= shown + 12; }));
    ProcessEvents();
    const QImage later = Kara().ScreenImage().copy();
    EXPECT_GT(Changed(idle, later), 1000);
    EXPECT_GT(Changed(early, later), 100);
    // The position bar follows the video.
    ASSERT_TRUE(WaitUntil([&] { return Main().Transport().PositionBar()->value() > 0; }));

    // The end: the video song is over, the next one is scheduled after the delay and plays.
    ASSERT_TRUE(WaitUntil([&] { return !Dispatcher().VideoPlaying(); }, 10000));
    EXPECT_FALSE(Kara().VideoSong());
    EXPECT_TRUE(Kara().Media().Frame().isNull());
    EXPECT_TRUE(Dispatcher().JukeboxActive());
    EXPECT_TRUE(Main().Player().DelayPending());
    ASSERT_TRUE(WaitUntil([&] { return Dispatcher().MidiPlaying(); }, 5000));
    EXPECT_EQ(Main().LogPage().Lines().size(), 2u);
    EXPECT_TRUE(messages.empty());
    Main().StopPlayback();
}

TEST_F(VideoWindowTest, StoppingAVideoSongEndsItAtOnceAndAMissingVideoMovesOn) {
    std::filesystem::copy_file(VideoFixture(), songs + "a clip.avi");
    LibrarySettings settings;
    settings.songDelay = 1;
    Start(settings);
    ShowAndList();
    ASSERT_TRUE(Main().Player().PlayPath(songs + "a clip.avi"));
    ASSERT_TRUE(Dispatcher().VideoPlaying());
    ASSERT_TRUE(WaitUntil([&] { return Kara().Media().Busy(); }));
    Main().StopPlayback();
    EXPECT_FALSE(Dispatcher().VideoPlaying());
    EXPECT_FALSE(Kara().Media().Busy());
    EXPECT_FALSE(Kara().VideoSong());

    // A video row whose file went away: said once, and nothing is left playing.
    ASSERT_TRUE(Main().Player().PlayPath(songs + "gone.avi"));
    EXPECT_FALSE(Dispatcher().VideoPlaying());
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(Main().Player().DelayPending());
}

TEST_F(VideoWindowTest, TheMainWindowsMultimediaEntriesToggleTheMultimediaWindow) {
    Start();
    ShowAndList();
    for (const char* name : {"Multimedia1", "Multimedia2"}) {
        SCOPED_TRACE(name);
        QAction* entry = Main().Action(name);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->isEnabled());
        entry->trigger();
        EXPECT_NE(Kara().MultimediaWindow(), nullptr);
        entry->trigger();
        EXPECT_TRUE(WaitUntil([&] { return Kara().MultimediaWindow() == nullptr; }));
    }
}

}  // namespace
}  // namespace trovela::test
