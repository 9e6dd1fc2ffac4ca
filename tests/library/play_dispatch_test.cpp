// The play dispatcher and the jukebox on the core, with a host that records what the windows
// and players are asked and a clock the test advances: fade steps, the busy mark, the three
// jukebox orders with the delay between songs, previous and next at the ends, the external
// player, and the songs that cannot be played.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fstream>
#include <iterator>

#include "common/read_stream.h"
#include "library/extraction.h"
#include "library/play_dispatch.h"
#include "library/song_list.h"
#include "library_fixtures.h"
#include "mp3/mp3_player.h"

namespace trovela {
namespace {

// The windows and players as the dispatcher sees them. Time moves only through Sleep and
// Advance; the console's stop report (WM_PLAYER_STOP) arrives with the next processed
// messages after a stop, as a posted message does.
class TTestHost : public TPlayHost {
  public:
    TDispatchOptions options;
    std::vector<SongList*> lists;
    std::map<const SongList*, std::vector<std::size_t>> selection;
    TPlayDispatcher* dispatcher = nullptr;

    std::int64_t now = 0;
    std::int64_t delayAt = -1;  // when the delay timer fires, -1 when not running
    std::vector<std::string> events;
    std::vector<std::pair<std::int64_t, std::string>> loads;  // when, file
    std::vector<int> expressions;
    std::vector<int> sleeps;
    std::vector<std::string> log;
    std::vector<std::string> errors;
    std::set<std::string> bad;  // files that fail to load
    bool stopPending = false;
    bool paused = false;
    bool jukeboxDown = false;
    bool saverHeld = false;
    int knob = 0;
    std::uint32_t nextRandom = 0;
    std::function<void()> duringSleep;  // runs once inside the next Sleep
    std::vector<std::pair<std::string, bool>> external;
    int externalRunsMs = 0;

    TDispatchOptions Options() override { return options; }
    std::vector<SongList*> AllLists() override { return lists; }
    std::vector<std::size_t> SelectedRows(SongList& list) override { return selection[&list]; }
    void SelectRows(SongList& list, const std::vector<std::size_t>& rows) override {
        selection[&list] = rows;
    }
    void LoadMidi(const std::string& path, int, const std::string& picture, bool startPaused) override {
        events.push_back("load " + path + (startPaused ? " paused" : "") + " picture=" + picture);
        if (bad.count(path)) throw std::runtime_error("Invalid MIDI file ID");
        loads.emplace_back(now, path);
    }
    void StopMidi() override {
        events.push_back("stop");
        stopPending = true;
    }
    void SilenceNotes() override { events.push_back("silence"); }
    int ExpressionKnob() override { return knob; }
    void SetExpression(int value) override { expressions.push_back(value); }
    bool MidiPaused() override { return paused; }
    void MidiPauseToggle() override {
        paused = !paused;
        events.push_back("pause");
    }
    // The MP3 player: a stop is confirmed by a stopped state with the next processed
    // messages, unless `mp3StopSilent`.
    bool mp3Running = false;
    bool mp3Paused = false;
    bool mp3StopPending = false;
    bool mp3StopSilent = false;
    std::set<std::string> mp3Refused;  // songs the player cannot start
    std::vector<std::pair<std::int64_t, std::string>> mp3Starts;
    void LoadMp3Lyrics(const std::string& path, const std::string& picture) override {
        events.push_back("lyrics " + path + " picture=" + picture);
    }
    bool StartMp3(const std::string& path) override {
        events.push_back("start " + path);
        if (mp3Refused.count(path)) return false;
        mp3Starts.emplace_back(now, path);
        mp3Running = true;
        mp3Paused = false;
        return true;
    }
    void StopMp3() override {
        events.push_back("mp3 stop");
        const bool was = mp3Running;
        mp3Running = false;
        mp3Paused = false;
        if (was && !mp3StopSilent) mp3StopPending = true;
    }
    void PlayMp3() override {
        events.push_back("mp3 play");
        mp3Running = true;
        mp3Paused = false;
    }
    void PauseMp3() override {
        events.push_back("mp3 pause");
        mp3Paused = true;
    }
    bool Mp3Paused() override { return mp3Paused; }
    bool Mp3Running() override { return mp3Running; }
    void Mp3SongClosed() override { events.push_back("mp3 closed"); }

    void RunExternal(const std::string& program, const std::string& path, bool wait) override {
        external.emplace_back(program + " " + path, wait);
        if (wait) now += externalRunsMs;
    }
    void ShowSongCaption(const std::string& caption) override { events.push_back("caption " + caption); }
    void SongPicture(const std::string&, const std::string&) override {}
    void ShowIdle() override {}
    void ShowBetweenSongs(bool) override {}
    void ClearLyrics() override {}
    void ResetPositionBars() override {}
    void PositionTimer(bool) override {}
    void BusyCursor(bool) override {}
    void JukeboxButtons(bool down) override { jukeboxDown = down; }
    void LogSong(const std::string& path) override { log.push_back(path); }
    void WaveSongStarted() override { wave.push_back("start " + std::to_string(log.size())); }
    void WaveNextScheduled() override { wave.push_back("next " + std::to_string(log.size())); }
    std::vector<std::string> wave;
    void ShowError(const std::string& text) override { errors.push_back(text); }
    void ShowLoadFailure() override { errors.push_back("ifngood"); }
    bool askAnswer = false;
    int asked = 0;
    bool AskStopJukebox() override {
        ++asked;
        return askAnswer;
    }
    std::string PictureOf(const SongRow& row, std::string*) override {
        return std::string(row.Column(kColumnPicture));
    }
    bool InhibitScreenSaver() override {
        saverHeld = true;
        return true;
    }
    void ReleaseScreenSaver() override { saverHeld = false; }
    void ProcessMessages() override {
        if (stopPending) {
            stopPending = false;
            dispatcher->SongEnded();
        }
        if (mp3StopPending) {
            mp3StopPending = false;
            dispatcher->Mp3State(xsStopped);
        }
    }
    void Sleep(int ms) override {
        sleeps.push_back(ms);
        now += ms;
        if (duringSleep) {
            auto f = std::move(duringSleep);
            duringSleep = nullptr;
            f();
        }
        ProcessMessages();
    }
    void StartDelay(int ms) override { delayAt = now + ms; }
    void CancelDelay() override { delayAt = -1; }
    std::uint32_t Random() override { return nextRandom; }
    // With `realFiles` archive members are extracted and cleaned as the program does it.
    bool realFiles = false;
    std::string PlayFileOf(TKItem& entry) override {
        return realFiles ? ::trovela::PlayPath(entry).path : entry.Path;
    }
    std::string InfoFileOf(TKItem& entry) override { return entry.Path; }
    void CleanFilesOf(const TKItem& entry) override {
        if (realFiles) CleanExtracted(entry);
    }
    // The graphics of MP3+CDG songs: files the window cannot read, and what happens when one
    // is shown (the test looks at the files then).
    std::set<std::string> badGraphics;
    std::function<void(const std::string&)> onShowCdg;
    std::vector<std::string> problems;  // "box ..." or "log ..."
    std::string ShowCdg(const std::string& path) override {
        events.push_back("cdg " + path);
        if (onShowCdg) onShowCdg(path);
        return badGraphics.count(path) ? "Unreadable " + path : "";
    }
    void CloseCdg() override { events.push_back("cdg closed"); }
    void ReportProblem(const std::string& text, bool quiet) override {
        problems.push_back((quiet ? "log " : "box ") + text);
    }

    // Moves the clock on by `ms`, firing the delay timer when it comes due.
    void Advance(std::int64_t ms) {
        const std::int64_t end = now + ms;
        while (delayAt >= 0 && delayAt <= end) {
            now = delayAt;
            delayAt = -1;
            dispatcher->PlayNextFromJukebox();
        }
        now = std::max(now, end);
    }
    // The playing song reaches its end: the console reports the stop.
    void EndSong() { dispatcher->SongEnded(); }
    // The playing MP3 song reaches the end of its stream, as the player reports it.
    void EndMp3Stream() {
        dispatcher->Mp3State(xsPlaying);
        dispatcher->Mp3State(xsEndOfStream);
        ProcessMessages();  // the stop's stopped state arrives
    }
};

SongRow Song(const std::string& path, const std::string& picture = "") {
    SongRow row;
    row.caption = path;
    row.entry = TKItem::FromPath(path);
    if (!picture.empty()) {
        row.columns.assign(kColumnCount, "");
        row.columns[kColumnTitle] = "Title of " + path;
        row.columns[kColumnPicture] = picture;
    }
    return row;
}

class DispatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host.dispatcher = &dispatcher;
        host.lists = {&pane, &catalogue};
        host.options.songDelay = 1;
        host.options.fadeStep = 0;
    }
    void Fill(SongList& list, const std::vector<std::string>& names) {
        for (const std::string& name : names) list.Append(Song(name));
    }
    std::vector<std::string> Loaded() const {
        std::vector<std::string> files;
        for (const auto& [when, file] : host.loads) files.push_back(file);
        return files;
    }
    std::vector<bool> Ticks(const SongList& list) const {
        std::vector<bool> ticks;
        for (const SongRow& row : list.rows()) ticks.push_back(row.checked);
        return ticks;
    }
    // Plays every song of the running jukebox to its end, `gapMs` after each start.
    void RunJukebox(int songMs = 5000, int maxSongs = 20) {
        for (int i = 0; i < maxSongs && dispatcher.JukeboxActive(); ++i) {
            host.Advance(songMs);
            if (dispatcher.MidiPlaying()) host.EndSong();
            if (dispatcher.Mp3Playing()) host.EndMp3Stream();
            host.Advance(host.options.songDelay * 1000 + 10);
        }
    }

    TTestHost host;
    TPlayDispatcher dispatcher{host};
    SongList pane;
    SongList catalogue;
};

TEST_F(DispatchTest, TheFadeStepsTheExpressionDownByTwoWithFadeStepMsEachThenStops) {
    struct Case {
        int fade;
        int knob;
        std::size_t steps;
    };
    for (const Case c : {Case{10, 0, 64}, Case{0, 0, 0}, Case{50, 20, 74}}) {
        SCOPED_TRACE(c.fade);
        TTestHost h;
        TPlayDispatcher d(h);
        h.dispatcher = &d;
        SongList list;
        list.Append(Song("/s/a.kar"));
        h.selection[&list] = {0};
        h.options.fadeStep = c.fade;
        h.knob = c.knob;
        d.PlayEntry(list);
        ASSERT_TRUE(d.MidiPlaying());
        h.expressions.clear();
        h.sleeps.clear();
        h.events.clear();
        d.StopPlayback();
        EXPECT_FALSE(d.MidiPlaying());
        // The fade's values, then the knob's value put back around the stop.
        ASSERT_EQ(h.expressions.size(), c.steps + 2);
        if (c.steps > 0) {
            EXPECT_EQ(h.expressions.front(), c.knob);
            EXPECT_EQ(h.expressions[c.steps - 1], c.knob - 2 * static_cast<int>(c.steps - 1));
            EXPECT_GE(h.expressions[c.steps - 1], -127);
            EXPECT_LT(h.expressions[c.steps - 1] - 2, -127);
        }
        EXPECT_EQ(h.expressions[c.steps], c.knob);
        EXPECT_EQ(h.expressions.back(), c.knob);
        EXPECT_EQ(std::count(h.sleeps.begin(), h.sleeps.end(), c.fade), c.fade == 0 ? 0 : static_cast<long>(c.steps));
        EXPECT_EQ(h.events, (std::vector<std::string>{"silence", "stop"}));
    }
}

TEST_F(DispatchTest, ADispatchAskedForWhileAnotherWaitsForItsStopIsRefusedAndNothingIsLost) {
    Fill(pane, {"/s/a.kar", "/s/b.kar"});
    host.options.fadeStep = 10;
    host.selection[&pane] = {0};
    ASSERT_TRUE(dispatcher.PlayEntry(pane));
    // While the second dispatch fades the first song out, a third arrives (a hand-over).
    bool refused = false;
    host.duringSleep = [&] {
        EXPECT_TRUE(dispatcher.DispatchBusy());
        refused = !dispatcher.PlayEntry(pane);
    };
    host.selection[&pane] = {1};
    ASSERT_TRUE(dispatcher.PlayEntry(pane));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(dispatcher.DispatchBusy());
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"/s/a.kar", "/s/b.kar"}));
    EXPECT_TRUE(dispatcher.MidiPlaying());
    // Stopping the first song scheduled a next step, which the new song replaced.
    EXPECT_EQ(host.delayAt, -1);
}

TEST_F(DispatchTest, APlayedSongIsLoggedStartedPausedByHandAndGetsItsRowsPicture) {
    pane.Append(Song("/s/a.kar", "/pics/a.jpg"));
    host.selection[&pane] = {0};
    dispatcher.PlaySelection(pane, true);
    EXPECT_EQ(host.log, std::vector<std::string>{"/s/a.kar"});
    EXPECT_TRUE(host.saverHeld);
    ASSERT_FALSE(host.events.empty());
    EXPECT_NE(std::find(host.events.begin(), host.events.end(), "caption Title of /s/a.kar"),
              host.events.end());
    EXPECT_EQ(host.events.back(), "load /s/a.kar paused picture=/pics/a.jpg");
    host.EndSong();
    EXPECT_FALSE(host.saverHeld);
    EXPECT_FALSE(dispatcher.MidiPlaying());
}

TEST_F(DispatchTest, TheJukeboxInOrderPlaysEveryRowWithTheDelayBetweenThenStopsAndClearsTicks) {
    Fill(catalogue, {"/c/1.kar", "/c/2.kar", "/c/3.kar", "/c/4.kar", "/c/5.kar"});
    host.options.songDelay = 3;
    dispatcher.StartStopJukebox(catalogue);
    EXPECT_TRUE(host.jukeboxDown);
    EXPECT_EQ(Ticks(catalogue), (std::vector<bool>{true, false, false, false, false}));
    std::vector<std::int64_t> ends;
    for (int i = 0; i < 5; ++i) {
        host.Advance(5000);
        ends.push_back(host.now);
        host.EndSong();
        if (i < 4) {
            EXPECT_TRUE(Ticks(catalogue)[static_cast<std::size_t>(i)]);
        }
        host.Advance(3000);
    }
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"/c/1.kar", "/c/2.kar", "/c/3.kar", "/c/4.kar", "/c/5.kar"}));
    // Each next song starts the delay after the end of the one before, not paused.
    for (std::size_t i = 1; i < host.loads.size(); ++i)
        EXPECT_EQ(host.loads[i].first - ends[i - 1], 3000) << i;
    for (const std::string& e : host.events)
        if (e.rfind("load", 0) == 0) {
            EXPECT_EQ(e.find("paused"), std::string::npos) << e;
        }
    EXPECT_FALSE(dispatcher.JukeboxActive());
    EXPECT_FALSE(host.jukeboxDown);
    EXPECT_EQ(Ticks(catalogue), std::vector<bool>(5, false));
}

TEST_F(DispatchTest, TheWaveRecorderHearsEachStartAfterItsLogLineAndEachScheduledNext) {
    // A skipped row schedules the next without a start: an armed recording keeps waiting.
    Fill(catalogue, {"/c/1.kar", "/c/notes.txt", "/c/3.mp3"});
    dispatcher.StartStopJukebox(catalogue);
    RunJukebox();
    EXPECT_EQ(host.wave, (std::vector<std::string>{"start 1", "next 1", "next 1", "start 2",
                                                   "next 2"}));
}

TEST_F(DispatchTest, ADelayOfZeroCountsAsOneSecond) {
    Fill(pane, {"/p/1.kar", "/p/2.kar"});
    host.options.songDelay = 0;
    dispatcher.StartStopJukebox(pane);
    host.EndSong();
    EXPECT_EQ(host.delayAt - host.now, 1000);
}

TEST_F(DispatchTest, RandomOrderNeverRepeatsARowAndStopsWhenAllWerePlayed) {
    Fill(pane, {"/r/0.kar", "/r/1.kar", "/r/2.kar", "/r/3.kar", "/r/4.kar"});
    dispatcher.SetMode(jmRandom);
    // A generator that keeps landing on played rows: the walk must move on to unticked ones.
    host.nextRandom = 3;
    dispatcher.StartStopJukebox(pane);
    RunJukebox();
    const std::vector<std::string> played = Loaded();
    ASSERT_EQ(played.size(), 5u);
    EXPECT_EQ(std::set<std::string>(played.begin(), played.end()).size(), 5u);
    EXPECT_EQ(played.front(), "/r/3.kar");
    EXPECT_EQ(played[1], "/r/4.kar");
    EXPECT_EQ(played[2], "/r/0.kar");
    EXPECT_FALSE(dispatcher.JukeboxActive());
}

TEST_F(DispatchTest, FromTheSelectionStartsAtTheSelectedRowAndGoesOnAfterIt) {
    Fill(pane, {"/f/1.kar", "/f/2.kar", "/f/3.kar", "/f/4.kar"});
    dispatcher.SetMode(jmFromSelection);
    host.selection[&pane] = {2};
    dispatcher.StartStopJukebox(pane);
    RunJukebox();
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"/f/3.kar", "/f/4.kar"}));
    // The user's selection is put back after each jukebox song.
    EXPECT_EQ(host.selection[&pane], std::vector<std::size_t>{2});
}

TEST_F(DispatchTest, RowsThatCannotPlayAreSkippedAfterTheDelayAndAreNotLogged) {
    pane.Append(Song("/k/1.kar"));
    SongRow comment;
    comment.entry = TKItem(skComment);
    pane.Append(comment);
    pane.Append(Song("/k/2.cdg"));
    pane.Append(Song("/k/3.kar"));
    dispatcher.StartStopJukebox(pane);
    RunJukebox();
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"/k/1.kar", "/k/3.kar"}));
    EXPECT_EQ(host.log, (std::vector<std::string>{"/k/1.kar", "/k/3.kar"}));
}

TEST_F(DispatchTest, ASongThatFailsUnderTheJukeboxIsPassedOverSilently) {
    Fill(pane, {"/b/1.kar", "/b/2.kar", "/b/3.kar"});
    host.bad = {"/b/2.kar"};
    dispatcher.StartStopJukebox(pane);
    RunJukebox();
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"/b/1.kar", "/b/3.kar"}));
    EXPECT_TRUE(host.errors.empty());
    // By hand the error and the general message are shown.
    host.selection[&pane] = {1};
    dispatcher.PlaySelection(pane, true);
    EXPECT_EQ(host.errors, (std::vector<std::string>{"Invalid MIDI file ID", "ifngood"}));
    EXPECT_FALSE(dispatcher.MidiPlaying());
    EXPECT_FALSE(host.saverHeld);
}

TEST_F(DispatchTest, PreviousAndNextStayInsideTheListAndPreviousOnTheJukeboxsFirstSongReplaysIt) {
    Fill(pane, {"/n/1.kar", "/n/2.kar", "/n/3.kar"});
    host.selection[&pane] = {2};
    dispatcher.NextSong(pane);
    EXPECT_EQ(host.selection[&pane], std::vector<std::size_t>{2});
    host.selection[&pane] = {0};
    dispatcher.PreviousSong(pane);
    EXPECT_EQ(host.selection[&pane], std::vector<std::size_t>{0});
    host.selection[&pane] = {0};
    dispatcher.NextSong(pane);
    EXPECT_EQ(host.selection[&pane], std::vector<std::size_t>{1});
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"/n/3.kar", "/n/1.kar", "/n/2.kar"}));

    host.loads.clear();
    dispatcher.StartStopJukebox(pane);
    ASSERT_EQ(Loaded(), std::vector<std::string>{"/n/1.kar"});
    // Previous stops the first song; the jukebox's next step plays it again.
    dispatcher.PreviousSong(pane);
    host.Advance(1010);
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"/n/1.kar", "/n/1.kar"}));
    // Next stops the song; the jukebox moves on to the second.
    dispatcher.NextSong(pane);
    host.Advance(1010);
    EXPECT_EQ(Loaded().back(), "/n/2.kar");
}

TEST_F(DispatchTest, ThePlayButtonAsksBeforeStoppingTheJukeboxAndNoLeavesItRunning) {
    Fill(pane, {"/q/1.kar", "/q/2.kar"});
    dispatcher.StartStopJukebox(pane);
    host.EndSong();
    host.selection[&pane] = {1};
    host.askAnswer = false;
    dispatcher.PlaySelection(pane, false);
    EXPECT_EQ(host.asked, 1);
    EXPECT_TRUE(dispatcher.JukeboxActive());
    EXPECT_EQ(Loaded().size(), 1u);
    host.askAnswer = true;
    dispatcher.PlaySelection(pane, false);
    EXPECT_FALSE(dispatcher.JukeboxActive());
    EXPECT_EQ(Loaded().back(), "/q/2.kar");
    // The play button on a playing song leaves it; on a paused one it resumes it.
    dispatcher.PlaySelection(pane, false);
    EXPECT_EQ(Loaded().size(), 2u);
    host.paused = true;
    dispatcher.PlaySelection(pane, false);
    EXPECT_FALSE(host.paused);
}

TEST_F(DispatchTest, TheJukeboxOnAnEmptyListLeavesTheButtonUp) {
    dispatcher.StartStopJukebox(pane);
    EXPECT_FALSE(dispatcher.JukeboxActive());
    EXPECT_FALSE(host.jukeboxDown);
}

TEST_F(DispatchTest, UnderTheJukeboxTheExternalPlayerIsWaitedForThenTwoSecondsThenTheDelay) {
    Fill(pane, {"/e/1.kar", "/e/2.kar"});
    host.options.internalPlayer = false;
    host.options.extPlayer = "/usr/bin/player";
    host.options.songDelay = 2;
    host.externalRunsMs = 7000;
    dispatcher.StartStopJukebox(pane);
    ASSERT_EQ(host.external.size(), 1u);
    EXPECT_EQ(host.external[0], (std::pair<std::string, bool>{"/usr/bin/player /e/1.kar", true}));
    EXPECT_FALSE(dispatcher.MidiPlaying());
    // 7 s of the program, 2 s of pause, then the 2-second delay.
    EXPECT_EQ(host.delayAt, 7000 + 2000 + 2000);
    host.Advance(host.delayAt - host.now);
    ASSERT_EQ(host.external.size(), 2u);
    EXPECT_EQ(host.external[1].first, "/usr/bin/player /e/2.kar");
    // By hand the program is not waited for.
    dispatcher.StartStopJukebox(pane);
    host.selection[&pane] = {0};
    dispatcher.PlaySelection(pane, true);
    EXPECT_FALSE(host.external.back().second);
    EXPECT_TRUE(Loaded().empty());
}

TEST(PositionDisplay, TheBarAndTheTimesFollowTheCountDirection) {
    const TPositionShown down = ShowPosition(960, 1920, 30000, 120000, false);
    EXPECT_EQ(down.bar, 100);
    EXPECT_EQ(down.total, 120000);
    EXPECT_EQ(down.current, 90000);
    EXPECT_FALSE(down.overrun);
    EXPECT_EQ(ShowPosition(960, 1920, 30000, 120000, true).current, 30000);
    EXPECT_EQ(ShowPosition(5, 0, 0, 0, true).bar, 0);
    EXPECT_FALSE(ShowPosition(1920, 1920, 120010, 120000, true).overrun);
    EXPECT_TRUE(ShowPosition(1920, 1920, 120011, 120000, true).overrun);
    EXPECT_EQ(TickOfBar(50, 1920), 480);
    EXPECT_EQ(FormatTimeDisplay(0), "00:00:00.00");
    EXPECT_EQ(FormatTimeDisplay(3723456), "01:02:03.45");
    EXPECT_TRUE(IsCatalogueFile("/x/Book.JBK"));
    EXPECT_TRUE(IsCatalogueFile("list.m3u8"));
    EXPECT_FALSE(IsCatalogueFile("song.kar"));
}

// ---------------------------------------------------------------------------------------------
// MP3 and Ogg songs

TEST_F(DispatchTest, AnMp3RowGetsItsLyricsThenStartsAndItsEndOfStreamPlaysOutBeforeTheNextSong) {
    pane.Append(Song("/m/a.mp3", "/pics/a.jpg"));
    pane.Append(Song("/m/b.ogg"));
    pane.Append(Song("/m/c.kar"));
    dispatcher.StartStopJukebox(pane);
    ASSERT_TRUE(dispatcher.Mp3Playing());
    EXPECT_FALSE(dispatcher.MidiPlaying());
    EXPECT_TRUE(host.saverHeld);
    // The lyric source has the file and its picture before the player starts.
    const auto lyrics = std::find(host.events.begin(), host.events.end(),
                                  "lyrics /m/a.mp3 picture=/pics/a.jpg");
    const auto start = std::find(host.events.begin(), host.events.end(), "start /m/a.mp3");
    ASSERT_NE(lyrics, host.events.end());
    ASSERT_NE(start, host.events.end());
    EXPECT_LT(lyrics, start);

    // The end of the stream: ten 200 ms steps for the queued sound, then the stop, whose
    // stopped state closes the song and schedules the next one.
    host.events.clear();
    host.sleeps.clear();
    host.EndMp3Stream();
    EXPECT_EQ(host.sleeps, std::vector<int>(10, 200));
    EXPECT_EQ(host.events, (std::vector<std::string>{"mp3 stop", "mp3 closed"}));
    EXPECT_FALSE(dispatcher.Mp3Playing());
    EXPECT_FALSE(host.saverHeld);
    EXPECT_NE(host.delayAt, -1);

    RunJukebox();
    ASSERT_EQ(host.mp3Starts.size(), 2u);
    EXPECT_EQ(host.mp3Starts[1].second, "/m/b.ogg");
    EXPECT_EQ(Loaded(), std::vector<std::string>{"/m/c.kar"});
    EXPECT_EQ(host.log, (std::vector<std::string>{"/m/a.mp3", "/m/b.ogg", "/m/c.kar"}));
    EXPECT_FALSE(dispatcher.JukeboxActive());
}

TEST_F(DispatchTest, AStoppedStateEndsTheMp3SongUnlessThePlayerStillPlays) {
    Fill(pane, {"/m/a.mp3", "/m/bad.mp3", "/m/c.mp3"});
    dispatcher.StartStopJukebox(pane);
    ASSERT_TRUE(dispatcher.Mp3Playing());
    // A stop report while the player still counts itself playing belongs to an earlier input.
    dispatcher.Mp3State(xsStopped);
    EXPECT_TRUE(dispatcher.Mp3Playing());
    EXPECT_EQ(host.delayAt, -1);
    host.EndMp3Stream();
    EXPECT_FALSE(dispatcher.Mp3Playing());
    ASSERT_NE(host.delayAt, -1);
    // A second stopped state schedules nothing more.
    host.delayAt = -1;
    dispatcher.Mp3State(xsStopped);
    EXPECT_EQ(host.delayAt, -1);

    // A file the player could not open: its play is answered by the stopped state at once
    // (the player never runs), which ends the song, and the jukebox goes on.
    dispatcher.PlayNextFromJukebox();
    ASSERT_EQ(host.mp3Starts.back().second, "/m/bad.mp3");
    host.mp3Running = false;
    dispatcher.Mp3State(xsStopped);
    EXPECT_FALSE(dispatcher.Mp3Playing());
    EXPECT_FALSE(host.saverHeld);
    host.Advance(1010);
    EXPECT_EQ(host.mp3Starts.back().second, "/m/c.mp3");
    EXPECT_TRUE(dispatcher.Mp3Playing());
}

TEST_F(DispatchTest, StoppingAnMp3SongWaitsForTheStoppedStateAndAtMostTenStepsOf350Ms) {
    struct Case {
        bool silent;
        bool paused;
        int waitedMs;
    };
    // The stopped state arrives with the messages of the first step.
    for (const Case c : {Case{false, false, 350}, Case{false, true, 350}, Case{true, false, 3500}}) {
        SCOPED_TRACE(testing::Message() << c.silent << c.paused);
        TTestHost h;
        TPlayDispatcher d(h);
        h.dispatcher = &d;
        SongList list;
        list.Append(Song("/m/a.mp3"));
        h.selection[&list] = {0};
        d.PlayEntry(list);
        h.mp3Paused = c.paused;
        h.mp3StopSilent = c.silent;
        const std::int64_t before = h.now;
        h.events.clear();
        d.StopPlayback();
        EXPECT_FALSE(d.Mp3Playing());
        EXPECT_EQ(h.now - before, c.waitedMs);
        EXPECT_EQ(h.events, (std::vector<std::string>{"mp3 stop", "mp3 closed"}));
        EXPECT_FALSE(h.saverHeld);
    }
}

TEST_F(DispatchTest, PauseResumeAndThePlayButtonOnAnMp3Song) {
    struct Case {
        bool paused;
        bool fromButton;  // PlaySelection from the play button, else PauseResume
        const char* sent;
    };
    for (const Case c : {Case{false, false, "mp3 pause"}, Case{true, false, "mp3 play"},
                         Case{true, true, "mp3 play"}, Case{false, true, "mp3 play"}}) {
        SCOPED_TRACE(testing::Message() << c.paused << c.fromButton);
        TTestHost h;
        TPlayDispatcher d(h);
        h.dispatcher = &d;
        SongList list;
        list.Append(Song("/m/a.mp3"));
        list.Append(Song("/m/b.mp3"));
        h.selection[&list] = {0};
        d.PlayEntry(list);
        h.mp3Paused = c.paused;
        h.events.clear();
        h.selection[&list] = {1};
        if (c.fromButton)
            d.PlaySelection(list, false);
        else
            d.PauseResume();
        EXPECT_EQ(h.events, std::vector<std::string>{c.sent});
        EXPECT_EQ(h.mp3Starts.size(), 1u);  // the other row is not started
    }
}

TEST_F(DispatchTest, AnMp3SongThroughTheExternalPlayerOrOneThePlayerRefusesMovesOn) {
    Fill(pane, {"/e/a.mp3", "/e/b.ogg"});
    host.options.internalPlayer = false;
    host.options.extPlayer = "/usr/bin/player";
    host.selection[&pane] = {0};
    dispatcher.PlayEntry(pane);
    EXPECT_EQ(host.external, (std::vector<std::pair<std::string, bool>>{{"/usr/bin/player /e/a.mp3", false}}));
    EXPECT_TRUE(host.mp3Starts.empty());
    EXPECT_FALSE(dispatcher.Mp3Playing());
    EXPECT_NE(host.delayAt, -1);

    // The built-in player refuses the song: nothing is left marked as playing, the screen
    // saver is let go and the jukebox goes on to the next row.
    host.options.internalPlayer = true;
    host.mp3Refused = {"/e/a.mp3"};
    dispatcher.StartStopJukebox(pane);
    EXPECT_FALSE(dispatcher.Mp3Playing());
    EXPECT_FALSE(host.saverHeld);
    RunJukebox();
    ASSERT_EQ(host.mp3Starts.size(), 1u);
    EXPECT_EQ(host.mp3Starts[0].second, "/e/b.ogg");
    // A stop after the refused song does not wait for a player that never started.
    host.selection[&pane] = {0};
    dispatcher.PlayEntry(pane);
    const std::int64_t before = host.now;
    dispatcher.StopPlayback();
    EXPECT_EQ(host.now, before);
}

TEST_F(DispatchTest, AnUnexpectedMp3StateIsShownInHexadecimal) {
    for (const auto& [state, text] : std::vector<std::pair<int, std::string>>{
             {4, "Stat Xaudio : 4"}, {31, "Stat Xaudio : 1f"}, {-1, "Stat Xaudio : ffffffff"}}) {
        host.errors.clear();
        dispatcher.Mp3State(state);
        EXPECT_EQ(host.errors, std::vector<std::string>{text});
    }
    host.errors.clear();
    dispatcher.Mp3State(xsPlaying);
    dispatcher.Mp3State(xsPaused);
    EXPECT_TRUE(host.errors.empty());
}

// --- MP3+CDG songs: the graphics with their sound, on files in a folder and in an archive.

bool Has(const std::vector<std::string>& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "(missing)";
    return test::ReadStream(in);
}

class CdgDispatchTest : public DispatchTest {
  protected:
    void SetUp() override {
        DispatchTest::SetUp();
        for (const char* name : {"Pair.cdg", "Pair.mp3", "Ogg.CDG", "ogg.ogg", "Lone.cdg",
                                 "Song.mp3", "Song.cdg", "Plain.mp3", "Broken.cdg", "Broken.mp3",
                                 "Spoilt.mp3", "Spoilt.cdg"})
            test::WriteText(dir_ / name, name);
    }
    std::string At(const std::string& name) const { return (dir_ / name).string(); }
    test::ScratchDir dir_;
};

TEST_F(CdgDispatchTest, APairPlaysItsSoundWithTheGraphicsInsteadOfLyricsAndALoneCdgSaysSo) {
    const struct {
        const char* row;
        const char* graphics;  // shown in the window, "" for none
        const char* sound;     // started in the MP3 player, "" for none
        bool lyrics;
        const char* problem;   // "" for none
    } cases[] = {
        {"Pair.cdg", "Pair.cdg", "Pair.mp3", false, ""},
        {"Ogg.CDG", "Ogg.CDG", "ogg.ogg", false, ""},
        {"Song.mp3", "Song.cdg", "Song.mp3", false, ""},
        {"Plain.mp3", "", "Plain.mp3", true, ""},
        {"Lone.cdg", "", "", false, "box No MP3 beside {dir}/Lone.cdg"},
        // Graphics the window cannot read: a ".cdg" row says why and does not start; an MP3
        // plays on with its lyrics and the reason goes to the log.
        {"Broken.cdg", "Broken.cdg", "", false, "box Unreadable {dir}/Broken.cdg"},
        {"Spoilt.mp3", "Spoilt.cdg", "Spoilt.mp3", true, "log Unreadable {dir}/Spoilt.cdg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        TTestHost h;
        TPlayDispatcher d(h);
        h.dispatcher = &d;
        h.badGraphics = {At("Broken.cdg"), At("Spoilt.cdg")};
        SongList list;
        list.Append(Song(At(c.row)));
        h.selection[&list] = {0};
        d.PlaySelection(list, true);

        std::string problem = c.problem;
        if (const std::size_t at = problem.find("{dir}"); at != std::string::npos)
            problem.replace(at, 5, dir_.path().string());
        EXPECT_EQ(h.problems, problem.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{problem});
        EXPECT_EQ(Has(h.events, "cdg " + At(c.graphics)), *c.graphics != '\0');
        EXPECT_EQ(std::any_of(h.events.begin(), h.events.end(),
                              [](const std::string& e) { return e.rfind("lyrics ", 0) == 0; }),
                  c.lyrics);
        if (*c.sound == '\0') {
            EXPECT_TRUE(h.mp3Starts.empty());
            EXPECT_FALSE(d.Mp3Playing());
            EXPECT_FALSE(h.saverHeld);
            EXPECT_FALSE(Has(h.events, "cdg closed")) << "nothing was shown";
            EXPECT_NE(h.delayAt, -1) << "the next song is scheduled";
            continue;
        }
        ASSERT_EQ(h.mp3Starts.size(), 1u);
        EXPECT_EQ(h.mp3Starts[0].second, At(c.sound));
        EXPECT_EQ(h.log, std::vector<std::string>{At(c.row)}) << "the row is logged";
        EXPECT_TRUE(d.Mp3Playing());
        const bool shown = *c.graphics != '\0' && *c.problem == '\0';
        h.EndMp3Stream();
        EXPECT_FALSE(d.Mp3Playing());
        EXPECT_EQ(Has(h.events, "cdg closed"), shown);
        if (shown) {
            // The graphics go before the player's input is closed.
            const auto closed = std::find(h.events.begin(), h.events.end(), "cdg closed");
            const auto input = std::find(h.events.begin(), h.events.end(), "mp3 closed");
            EXPECT_LT(closed, input);
        }
    }
}

TEST_F(CdgDispatchTest, UnderTheJukeboxALoneCdgGoesToTheLogAndTheNextSongsPlay) {
    Fill(pane, {At("Lone.cdg"), At("Pair.cdg"), At("Plain.mp3")});
    dispatcher.StartStopJukebox(pane);
    RunJukebox();
    ASSERT_EQ(host.mp3Starts.size(), 2u);
    EXPECT_EQ(host.mp3Starts[0].second, At("Pair.mp3"));
    EXPECT_EQ(host.mp3Starts[1].second, At("Plain.mp3"));
    EXPECT_EQ(host.problems, std::vector<std::string>{"log No MP3 beside " + At("Lone.cdg")});
    EXPECT_TRUE(host.errors.empty()) << "no box stops the jukebox";
    EXPECT_EQ(host.log, (std::vector<std::string>{At("Pair.cdg"), At("Plain.mp3")}));
    EXPECT_FALSE(dispatcher.JukeboxActive());
}

TEST_F(CdgDispatchTest, APairInAnArchiveIsExtractedTogetherAndBothFilesAreCleanedAfterwards) {
    const std::string zip = At("set.zip");
    test::MakeZip(zip, {{"disc/Track.cdg", test::ToBytes("graphics")},
                        {"disc/TRACK.mp3", test::ToBytes("sound")},
                        {"Duet.mp3", test::ToBytes("duet sound")},
                        {"Duet.cdg", test::ToBytes("duet graphics")},
                        {"Lone.cdg", test::ToBytes("lone")}});
    auto member = [&](const char* name, std::uint8_t kind) {
        SongRow row;
        row.caption = name;
        row.entry = TKItem(skArchive);
        row.entry.Path = zip;
        row.entry.MemberKind = kind;
        row.entry.MemberName = name;
        return row;
    };
    host.realFiles = true;
    std::map<std::string, std::string> seen;  // file -> its contents while the song starts
    host.onShowCdg = [&](const std::string& graphics) {
        seen[graphics] = Contents(graphics);
    };

    const struct {
        const char* member;
        std::uint8_t kind;
        const char* graphics;
        const char* sound;
        const char* graphicsBytes;
        const char* soundBytes;
    } cases[] = {
        {"disc\\Track.cdg", skCdg, "disc\\Track.cdg", "disc\\TRACK.mp3", "graphics", "sound"},
        {"Duet.mp3", skMp3, "Duet.cdg", "Duet.mp3", "duet graphics", "duet sound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        pane.Clear();
        pane.Append(member(c.member, c.kind));
        host.selection[&pane] = {0};
        host.mp3Starts.clear();
        seen.clear();
        dispatcher.PlaySelection(pane, true);
        const std::string graphics = ExtractedPath(c.graphics);
        const std::string sound = ExtractedPath(c.sound);
        ASSERT_EQ(host.mp3Starts.size(), 1u);
        EXPECT_EQ(host.mp3Starts[0].second, sound);
        EXPECT_EQ(seen[graphics], c.graphicsBytes);
        EXPECT_EQ(Contents(sound), c.soundBytes);
        host.EndMp3Stream();
        EXPECT_FALSE(std::filesystem::exists(graphics));
        EXPECT_FALSE(std::filesystem::exists(sound));
    }
    EXPECT_TRUE(host.problems.empty());

    pane.Clear();
    pane.Append(member("Lone.cdg", skCdg));
    host.selection[&pane] = {0};
    host.mp3Starts.clear();
    dispatcher.PlaySelection(pane, true);
    EXPECT_TRUE(host.mp3Starts.empty());
    EXPECT_EQ(host.problems, std::vector<std::string>{"box No MP3 beside " + zip + " (Lone.cdg)"});
    EXPECT_FALSE(std::filesystem::exists(ExtractedPath("Lone.cdg"))) << "nothing extracted";
}

}  // namespace
}  // namespace trovela
