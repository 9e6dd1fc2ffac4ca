// The jukebox in rotation mode on the core: the play dispatcher takes each singer's song
// from the rotation, applies the singer's key and tempo offset once the song has started
// (console for MIDI songs, the MP3 page for MP3 and Ogg songs), shows who is next between
// songs, passes over songs that cannot start, and stops when nobody is left.

#include "rotation/rotation_jukebox.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/play_dispatch.h"
#include "mp3/mp3_player.h"

namespace trovela {
namespace {

// The players and windows as the dispatcher sees them, recording what it asks in order.
// The console's stop report arrives with the next processed messages after a stop.
class TRecordingHost : public TPlayHost {
  public:
    TPlayDispatcher* dispatcher = nullptr;
    TDispatchOptions options;
    std::vector<std::string> events;
    std::set<std::string> bad;  // MIDI files that fail to load
    bool jukeboxDown = false;
    bool midiStopPending = false;
    bool mp3Running = false;
    int delayMs = -1;

    TDispatchOptions Options() override { return options; }
    std::vector<SongList*> AllLists() override { return {}; }
    std::vector<std::size_t> selected;
    std::vector<std::size_t> SelectedRows(SongList&) override { return selected; }
    void SelectRows(SongList&, const std::vector<std::size_t>&) override {}
    void LoadMidi(const std::string& path, int, const std::string&, bool) override {
        if (bad.count(path)) {
            events.push_back("refused " + path);
            throw std::runtime_error("Invalid MIDI file ID");
        }
        events.push_back("midi " + path);
    }
    void StopMidi() override { midiStopPending = true; }
    void SilenceNotes() override {}
    int ExpressionKnob() override { return 0; }
    void SetExpression(int) override {}
    bool MidiPaused() override { return false; }
    void MidiPauseToggle() override {}
    void LoadMp3Lyrics(const std::string&, const std::string&) override {}
    bool StartMp3(const std::string& path) override {
        events.push_back("mp3 " + path);
        mp3Running = true;
        return true;
    }
    void StopMp3() override { mp3Running = false; }
    void PlayMp3() override {}
    void PauseMp3() override {}
    bool Mp3Paused() override { return false; }
    bool Mp3Running() override { return mp3Running; }
    void Mp3SongClosed() override {}
    void RunExternal(const std::string&, const std::string&, bool) override {}
    void ShowSongCaption(const std::string& caption) override { events.push_back("caption " + caption); }
    void SongPicture(const std::string&, const std::string&) override {}
    void ShowIdle() override {}
    void ShowBetweenSongs(bool) override {}
    void ClearLyrics() override {}
    void ResetPositionBars() override {}
    void PositionTimer(bool) override {}
    void BusyCursor(bool) override {}
    void JukeboxButtons(bool down) override { jukeboxDown = down; }
    void LogSong(const std::string&) override {}
    void ShowError(const std::string&) override {}
    void ShowLoadFailure() override {}
    bool AskStopJukebox() override { return true; }
    std::string PictureOf(const SongRow&, std::string*) override { return {}; }
    bool InhibitScreenSaver() override { return false; }
    void ReleaseScreenSaver() override {}
    void ProcessMessages() override {
        if (midiStopPending) {
            midiStopPending = false;
            dispatcher->SongEnded();
        }
    }
    std::function<void()> duringSleep;  // runs once inside the next Sleep
    void Sleep(int) override {
        if (duringSleep) std::exchange(duringSleep, nullptr)();
        ProcessMessages();
    }
    void StartDelay(int ms) override { delayMs = ms; }
    void CancelDelay() override { delayMs = -1; }
    std::uint32_t Random() override { return 0; }
    std::string PlayFileOf(TKItem& entry) override {
        return entry.IsMember() ? entry.Path + "#" + entry.MemberName : entry.Path;
    }
    std::string InfoFileOf(TKItem& entry) override { return entry.Path; }
    void CleanFilesOf(const TKItem&) override {}

    void ApplyKeyTempo(bool midi, const TSongKeyTempo& k) override {
        events.push_back(std::string(midi ? "console" : "mp3 page") + " key " + std::to_string(k.key) +
                         " tempo " + std::to_string(k.tempo));
    }
    void ShowNextSinger(const std::string& caption, int seconds) override {
        events.push_back("next " + caption + " in " + std::to_string(seconds));
    }

    // The delay runs out: the dispatcher's timer fires.
    void DelayEnds() {
        ASSERT_GE(delayMs, 0) << "no delay running";
        delayMs = -1;
        dispatcher->PlayNextFromJukebox();
    }
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

TRotationSong Song(const std::string& path, const std::string& title, const std::string& member = "") {
    TRotationSong song;
    song.path = path;
    song.member = member;
    song.title = title;
    song.lengthMs = 60000;
    return song;
}

class RotationJukebox : public ::testing::Test {
  protected:
    RotationJukebox() : source_(rotation_, [this] { return ++clock_; }) {
        host_.dispatcher = &dispatcher_;
        host_.options.songDelay = 7;
        dispatcher_.SetRotation(&source_);
        ann_ = rotation_.AddSinger("Ann");
        bob_ = rotation_.AddSinger("Bob");
        rotation_.SetSingerKey(ann_, -2, 6);
        rotation_.AddSong(ann_, Song("/s/ann1.kar", "Ann One"));
        rotation_.AddSong(bob_, Song("/s/bob1.mp3", "Bob One"));
        rotation_.SetSongKey(bob_, 0, 3, -10);
        rotation_.AddSong(ann_, Song("/s/box.zip", "Ann Two", "sub\\ann2.mid"));
    }

    TRotation rotation_;
    std::int64_t clock_ = 1000;
    TRotationJukebox source_;
    TRecordingHost host_;
    TPlayDispatcher dispatcher_{host_};
    TSingerId ann_ = 0, bob_ = 0;
};

TEST_F(RotationJukebox, PlaysEachSingersSongWithTheirKeyAndCallsTheNextOneBetweenSongs) {
    dispatcher_.StartStopRotation();
    EXPECT_TRUE(dispatcher_.JukeboxActive());
    EXPECT_TRUE(host_.jukeboxDown);
    EXPECT_EQ(host_.Take(), (std::vector<std::string>{"caption Ann One", "midi /s/ann1.kar",
                                                      "console key -2 tempo 6"}));
    EXPECT_EQ(source_.Singing(), ann_);

    host_.dispatcher->SongEnded();
    EXPECT_EQ(host_.Take(), (std::vector<std::string>{"next Bob \u2014 Bob One in 7"}));
    EXPECT_EQ(host_.delayMs, 7000);
    host_.DelayEnds();
    EXPECT_EQ(host_.Take(), (std::vector<std::string>{"caption Bob One", "mp3 /s/bob1.mp3",
                                                      "mp3 page key 3 tempo -10"}));
    // The MP3 song ends: its stream is done, the player stops and reports it.
    dispatcher_.Mp3State(xsEndOfStream);
    dispatcher_.Mp3State(xsStopped);
    EXPECT_EQ(host_.Take(), (std::vector<std::string>{"next Ann \u2014 Ann Two in 7"}));
    host_.DelayEnds();
    EXPECT_EQ(host_.Take(), (std::vector<std::string>{"caption ann2", "midi /s/box.zip#sub\\ann2.mid",
                                                      "console key -2 tempo 6"}));
    host_.dispatcher->SongEnded();
    // Nobody is next: the karaoke window's line is cleared.
    EXPECT_EQ(host_.Take(), (std::vector<std::string>{"next  in 7"}));
    host_.DelayEnds();
    EXPECT_FALSE(dispatcher_.JukeboxActive());
    EXPECT_FALSE(host_.jukeboxDown);
    EXPECT_TRUE(host_.Take().empty());

    const TSinger& ann = *rotation_.Find(ann_);
    ASSERT_EQ(ann.history.size(), 2u);
    EXPECT_EQ(ann.history[1].song.member, "sub\\ann2.mid");
    EXPECT_EQ(ann.history[1].song.key, -2);
    EXPECT_LT(ann.history[0].when, ann.history[1].when);
}

TEST_F(RotationJukebox, ASongThatCannotStartPassesToTheNextSingerWithoutItsKey) {
    host_.bad.insert("/s/ann1.kar");
    rotation_.SetActive(bob_, false);
    dispatcher_.StartStopRotation();
    EXPECT_EQ(host_.Take(), (std::vector<std::string>{"caption Ann One", "refused /s/ann1.kar",
                                                      "next Ann \u2014 Ann Two in 7"}));
    host_.DelayEnds();
    EXPECT_EQ(host_.Take(), (std::vector<std::string>{"caption ann2", "midi /s/box.zip#sub\\ann2.mid",
                                                      "console key -2 tempo 6"}));
}

TEST_F(RotationJukebox, KeysBelongToRotationSongsOnly) {
    dispatcher_.StartStopRotation();
    host_.Take();
    // The host plays a song by hand meanwhile: it stops the jukebox and starts in its own key.
    SongList list;
    SongRow row;
    row.caption = "hand";
    row.entry = TKItem::FromPath("/s/hand.mid");
    list.Append(row);
    host_.selected = {0};
    dispatcher_.PlaySelection(list, true);
    EXPECT_FALSE(dispatcher_.JukeboxActive());
    EXPECT_EQ(host_.Take(), (std::vector<std::string>{"caption hand", "midi /s/hand.mid"}));
    // Back to the rotation: Bob's song, in his key.
    dispatcher_.StartStopRotation();
    EXPECT_EQ(host_.Take(), (std::vector<std::string>{"caption Bob One", "mp3 /s/bob1.mp3",
                                                      "mp3 page key 3 tempo -10"}));
}

TEST_F(RotationJukebox, ARotationStartedDuringAnotherDispatchLosesNoSong) {
    SongList list;
    SongRow first, second;
    first.caption = "first";
    first.entry = TKItem::FromPath("/s/first.mid");
    second.caption = "second";
    second.entry = TKItem::FromPath("/s/second.mid");
    list.Append(first);
    list.Append(second);
    host_.selected = {0};
    dispatcher_.PlaySelection(list, true);
    host_.Take();
    // The second song's start fades the first out; meanwhile the rotation is switched on.
    host_.selected = {1};
    host_.duringSleep = [this] { dispatcher_.StartStopRotation(); };
    dispatcher_.PlaySelection(list, true);
    EXPECT_EQ(host_.Take(), (std::vector<std::string>{"caption second", "midi /s/second.mid"}));
    EXPECT_EQ(rotation_.Find(ann_)->queue.size(), 2u) << "Ann's song still queued";
    EXPECT_TRUE(rotation_.Find(ann_)->history.empty());
    // The song started by hand plays to its end; then the rotation calls its first singer.
    EXPECT_TRUE(dispatcher_.JukeboxActive());
    host_.dispatcher->SongEnded();
    EXPECT_EQ(host_.Take(), (std::vector<std::string>{"next Ann \u2014 Ann One in 7"}));
    host_.DelayEnds();
    EXPECT_EQ(host_.Take(), (std::vector<std::string>{"caption Ann One", "midi /s/ann1.kar",
                                                      "console key -2 tempo 6"}));
    EXPECT_EQ(rotation_.Find(ann_)->queue.size(), 1u);
}

}  // namespace
}  // namespace trovela
