// Video songs through the play dispatcher, on the core: the rows of every video extension
// play in the karaoke window's video control, their stopped report ends them and moves the
// jukebox on, a stop waits for that report (boundedly), a file the control refuses moves on
// at once, and pause and play act on the video.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "library/play_dispatch.h"
#include "library/song_kind.h"
#include "library/song_list.h"

namespace trovela {
namespace {

// The players and windows as the dispatcher sees them, with a clock moved by Sleep and
// Advance. The video control confirms a close with a stopped report among the next processed
// messages (unless `silentClose`), as the player's state signal arrives.
class TVideoHost : public TPlayHost {
  public:
    TPlayDispatcher* dispatcher = nullptr;
    TDispatchOptions options;
    std::vector<std::size_t> selected{0};
    std::int64_t now = 0;
    std::int64_t delayAt = -1;
    std::vector<std::string> events;
    std::vector<std::string> log;
    std::set<std::string> refused;  // files the video control cannot open
    bool videoOpen = false;
    bool videoPaused = false;
    bool silentClose = false;
    bool stopReportPending = false;
    bool midiStopPending = false;
    bool saverHeld = false;
    int scheduled = 0;

    TDispatchOptions Options() override { return options; }
    std::vector<SongList*> AllLists() override { return {}; }
    std::vector<std::size_t> SelectedRows(SongList&) override { return selected; }
    void SelectRows(SongList&, const std::vector<std::size_t>& rows) override { selected = rows; }

    void LoadMidi(const std::string& path, int, const std::string&, bool) override {
        events.push_back("midi " + path);
    }
    void StopMidi() override { midiStopPending = true; }
    void SilenceNotes() override {}
    int ExpressionKnob() override { return 0; }
    void SetExpression(int) override {}
    bool MidiPaused() override { return false; }
    void MidiPauseToggle() override {}
    void LoadMp3Lyrics(const std::string&, const std::string&) override {}
    bool StartMp3(const std::string&) override { return false; }
    void StopMp3() override {}
    void PlayMp3() override {}
    void PauseMp3() override {}
    bool Mp3Paused() override { return false; }
    bool Mp3Running() override { return false; }
    void Mp3SongClosed() override {}

    bool StartVideo(const std::string& path) override {
        events.push_back("video " + path);
        if (refused.count(path) != 0) return false;
        videoOpen = true;
        videoPaused = false;
        return true;
    }
    void CloseVideo() override {
        events.push_back("close");
        // The control counts as busy until its stopped report is out.
        if (videoOpen && !silentClose) stopReportPending = true;
        videoPaused = false;
    }
    bool VideoBusy() override { return videoOpen; }
    bool VideoPaused() override { return videoPaused; }
    void PlayVideo() override {
        events.push_back("play");
        videoPaused = false;
    }
    void PauseVideo() override {
        events.push_back("pause");
        videoPaused = true;
    }
    void VideoSongClosed() override { events.push_back("closed"); }

    void RunExternal(const std::string& program, const std::string& path, bool) override {
        events.push_back("external " + program + " " + path);
    }
    void ShowSongCaption(const std::string& caption) override { events.push_back("caption " + caption); }
    void SongPicture(const std::string& picture, const std::string&) override {
        events.push_back("picture " + picture);
    }
    void ShowIdle() override {}
    void ShowBetweenSongs(bool) override {}
    void ClearLyrics() override {}
    void ResetPositionBars() override {}
    void PositionTimer(bool on) override { events.push_back(on ? "timer on" : "timer off"); }
    void BusyCursor(bool) override {}
    void JukeboxButtons(bool) override {}
    void LogSong(const std::string& path) override { log.push_back(path); }
    void ShowError(const std::string& text) override { events.push_back("error " + text); }
    void ShowLoadFailure() override {}
    bool AskStopJukebox() override { return true; }
    std::string PictureOf(const SongRow&, std::string*) override { return "/pics/p.jpg"; }
    bool InhibitScreenSaver() override { return saverHeld = true; }
    void ReleaseScreenSaver() override { saverHeld = false; }
    void ProcessMessages() override {
        if (stopReportPending) {
            stopReportPending = false;
            videoOpen = false;
            dispatcher->VideoEnded();
        }
        if (midiStopPending) {
            midiStopPending = false;
            dispatcher->SongEnded();
        }
    }
    void Sleep(int ms) override {
        now += ms;
        ProcessMessages();
    }
    void StartDelay(int ms) override {
        ++scheduled;
        delayAt = now + ms;
    }
    void CancelDelay() override { delayAt = -1; }
    std::uint32_t Random() override { return 0; }
    std::string PlayFileOf(TKItem& entry) override { return entry.Path; }
    std::string InfoFileOf(TKItem& entry) override { return entry.Path; }
    void CleanFilesOf(const TKItem&) override {}

    void Advance(std::int64_t ms) {
        const std::int64_t end = now + ms;
        while (delayAt >= 0 && delayAt <= end) {
            now = delayAt;
            delayAt = -1;
            dispatcher->PlayNextFromJukebox();
        }
        now = end;
    }
    // The video reaches its end: the player goes to the stopped state by itself.
    void EndVideo() {
        videoOpen = false;
        dispatcher->VideoEnded();
    }
};

void Fill(SongList& list, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        SongRow row;
        row.caption = path;
        row.entry = TKItem::FromPath(path);
        list.Append(row);
    }
}

class VideoDispatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host.dispatcher = &dispatcher;
        host.options.songDelay = 1;
        host.options.fadeStep = 0;
    }
    std::vector<std::string> Started(const char* prefix) const {
        std::vector<std::string> started;
        const std::string p(prefix);
        for (const std::string& e : host.events)
            if (e.rfind(p, 0) == 0) started.push_back(e.substr(p.size()));
        return started;
    }

    TVideoHost host;
    TPlayDispatcher dispatcher{host};
};

TEST_F(VideoDispatchTest, EveryVideoExtensionPlaysInTheVideoControlAndOtherKindsDoNot) {
    struct Case {
        const char* path;
        bool video;
    };
    const Case cases[] = {{"/v/a.avi", true},  {"/v/B.AVI", true},  {"/v/c.mpg", true},
                          {"/v/d.MPEG", true}, {"/v/e.dat", true},  {"/v/f.mov", false},
                          {"/v/g.cdg", false}, {"/v/h.kar", false}, {"/v/i.mp4", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TVideoHost h;
        TPlayDispatcher d(h);
        h.dispatcher = &d;
        SongList list;
        Fill(list, {c.path});
        d.PlayEntry(list);
        EXPECT_EQ(d.VideoPlaying(), c.video);
        EXPECT_EQ(h.videoOpen, c.video);
        if (c.video) {
            // Caption first, then the control opens the file, then the position timer runs;
            // no background picture is set for a video.
            EXPECT_EQ(h.events, (std::vector<std::string>{"caption " + std::string(c.path),
                                                          "video " + std::string(c.path),
                                                          "timer on"}));
            EXPECT_EQ(h.log, std::vector<std::string>{c.path});
            EXPECT_TRUE(h.saverHeld);
            EXPECT_EQ(h.delayAt, -1);
        }
    }
}

TEST_F(VideoDispatchTest, TheJukeboxPlaysVideosBetweenOtherSongsAndEachEndSchedulesTheNext) {
    SongList list;
        Fill(list, {"/j/1.avi", "/j/2.kar", "/j/3.cdg", "/j/4.mpg"});
    dispatcher.StartStopJukebox(list);
    ASSERT_TRUE(dispatcher.VideoPlaying());

    // Nothing moves on while the video plays, however long it is.
    host.Advance(60000);
    EXPECT_EQ(Started("video "), std::vector<std::string>{"/j/1.avi"});

    host.EndVideo();
    EXPECT_FALSE(dispatcher.VideoPlaying());
    EXPECT_FALSE(host.saverHeld);
    ASSERT_NE(host.delayAt, -1);
    const std::vector<std::string> ending(host.events.end() - 2, host.events.end());
    EXPECT_EQ(ending, (std::vector<std::string>{"timer off", "closed"}));

    host.Advance(1000);  // the delay: the MIDI song
    EXPECT_EQ(Started("midi "), std::vector<std::string>{"/j/2.kar"});
    dispatcher.SongEnded();
    host.Advance(1000);  // the CD+G row is passed over after its own delay
    host.Advance(1000);
    EXPECT_EQ(Started("video "), (std::vector<std::string>{"/j/1.avi", "/j/4.mpg"}));
    host.EndVideo();
    host.Advance(1000);
    EXPECT_FALSE(dispatcher.JukeboxActive());
    EXPECT_EQ(host.log, (std::vector<std::string>{"/j/1.avi", "/j/2.kar", "/j/4.mpg"}));

    // A stopped report without a video song (a background video, a second report) does
    // nothing.
    const int before = host.scheduled;
    dispatcher.VideoEnded();
    EXPECT_EQ(host.scheduled, before);
}

TEST_F(VideoDispatchTest, AStopClosesTheVideoAndWaitsBoundedlyForItsStoppedReport) {
    struct Case {
        bool silent;
        std::int64_t waitedMs;
    };
    // The report comes with the first processed messages; a control that never reports is
    // waited for 1000 steps of 300 ms, and the song ends all the same.
    for (const Case c : {Case{false, 300}, Case{true, 300000}}) {
        SCOPED_TRACE(c.silent);
        TVideoHost h;
        TPlayDispatcher d(h);
        h.dispatcher = &d;
        SongList list;
        Fill(list, {"/s/a.avi"});
        d.PlayEntry(list);
        h.silentClose = c.silent;
        h.events.clear();
        const std::int64_t before = h.now;
        d.StopPlayback();
        EXPECT_EQ(h.now - before, c.waitedMs);
        EXPECT_FALSE(d.VideoPlaying());
        EXPECT_FALSE(h.saverHeld);
        EXPECT_EQ(h.scheduled, 1);  // once, not once per report
        EXPECT_EQ(h.events.front(), "close");
        EXPECT_EQ(h.events.back(), "closed");
    }
}

TEST_F(VideoDispatchTest, AVideoTheControlCannotOpenEndsAtOnceAndTheJukeboxGoesOn) {
    SongList list;
        Fill(list, {"/r/bad.avi", "/r/good.dat"});
    host.refused = {"/r/bad.avi"};
    dispatcher.StartStopJukebox(list);
    EXPECT_FALSE(dispatcher.VideoPlaying());
    EXPECT_FALSE(host.saverHeld);
    host.Advance(1000);
    EXPECT_EQ(Started("video "), (std::vector<std::string>{"/r/bad.avi", "/r/good.dat"}));
    EXPECT_TRUE(dispatcher.VideoPlaying());
    // A stop after that does not wait for the refused one.
    host.refused = {"/r/good.dat"};
    host.selected = {1};
    if (dispatcher.JukeboxActive()) dispatcher.StartStopJukebox(list);
    dispatcher.PlayEntry(list);
    const std::int64_t before = host.now;
    dispatcher.StopPlayback();
    EXPECT_EQ(host.now, before);
}

TEST_F(VideoDispatchTest, PauseAndThePlayButtonActOnTheVideo) {
    struct Case {
        bool paused;
        bool fromButton;
        std::vector<std::string> sent;
    };
    const Case cases[] = {{false, false, {"pause"}},
                          {true, false, {"play"}},
                          {true, true, {"play"}},
                          // The play button leaves a playing video alone.
                          {false, true, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paused << c.fromButton);
        TVideoHost h;
        TPlayDispatcher d(h);
        h.dispatcher = &d;
        SongList list;
        Fill(list, {"/p/a.avi", "/p/b.avi"});
        d.PlayEntry(list);
        h.videoPaused = c.paused;
        h.events.clear();
        h.selected = {1};
        if (c.fromButton)
            d.PlaySelection(list, false);
        else
            d.PauseResume();
        EXPECT_EQ(h.events, c.sent);
    }
}

TEST_F(VideoDispatchTest, AVideoPlaysInTheKaraokeWindowEvenWhenTheExternalPlayerIsChosen) {
    host.options.internalPlayer = false;
    host.options.extPlayer = "/usr/bin/player";
    SongList list;
        Fill(list, {"/x/a.avi"});
    dispatcher.PlayEntry(list);
    EXPECT_TRUE(dispatcher.VideoPlaying());
    EXPECT_TRUE(Started("external ").empty());
    EXPECT_EQ(Started("video "), std::vector<std::string>{"/x/a.avi"});
}

}  // namespace
}  // namespace trovela
