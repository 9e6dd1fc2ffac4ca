// The rotation's rules on the core: the order of calls under fair and end-of-rotation
// insertion, skips, inactive singers, moves, removals and empty queues; each singer's key
// kept for their songs; the waits estimated from the songs' lengths; requests by name.

#include "rotation/rotation.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace trovela {
namespace {

TRotationSong SongOf(const std::string& name, int number, std::int32_t lengthMs = 180000) {
    TRotationSong song;
    song.path = "/songs/" + name + std::to_string(number) + ".kar";
    song.title = name + " song " + std::to_string(number);
    song.lengthMs = lengthMs;
    return song;
}

// Runs a script of steps separated by ";" and returns the initials of the singers called by
// each "t" ("-" when nobody was). Steps: "+A" adds singer A with three songs ("+A:1" with
// one), "song A" adds one, "skip A", "off A", "on A", "move A 2", "del A", "fair", "end".
std::string RunScript(TRotation& rotation, const std::string& script) {
    std::string called;
    std::istringstream steps(script);
    std::string step;
    int songNumber = 100;
    auto idOf = [&](const std::string& name) {
        const TSinger* s = rotation.FindByName(name);
        EXPECT_NE(s, nullptr) << name;
        return s != nullptr ? s->id : 0;
    };
    while (std::getline(steps, step, ';')) {
        std::istringstream words(step);
        std::string op, name;
        words >> op >> name;
        if (op.empty()) continue;
        if (op[0] == '+') {
            const std::string singer = op.substr(1, 1);
            const int songs = op.size() > 3 ? std::stoi(op.substr(3)) : 3;
            const TSingerId id = rotation.AddSinger(singer);
            EXPECT_NE(id, 0u) << step;
            for (int i = 0; i < songs; ++i) rotation.AddSong(id, SongOf(singer, ++songNumber));
        } else if (op == "t") {
            const auto next = rotation.PeekNext();
            const auto taken = rotation.TakeNext(0);
            EXPECT_EQ(next.has_value(), taken.has_value()) << step;
            if (next && taken) {
                EXPECT_EQ(next->singer, taken->singer) << "peek and take differ";
            }
            called += taken ? taken->name : "-";
        } else if (op == "song") {
            rotation.AddSong(idOf(name), SongOf(name, ++songNumber));
        } else if (op == "skip") {
            rotation.SetSkipTurn(idOf(name), true);
        } else if (op == "off" || op == "on") {
            rotation.SetActive(idOf(name), op == "on");
        } else if (op == "move") {
            std::size_t to = 0;
            words >> to;
            rotation.MoveSinger(idOf(name), to);
        } else if (op == "del") {
            rotation.RemoveSinger(idOf(name));
        } else if (op == "fair") {
            rotation.SetNewSingerPlace(TNewSingerPlace::CurrentRound);
        } else if (op == "end") {
            rotation.SetNewSingerPlace(TNewSingerPlace::EndOfRotation);
        } else {
            ADD_FAILURE() << "unknown step " << step;
        }
    }
    return called;
}

struct TOrderCase {
    const char* what;
    const char* script;
    const char* called;
};

class RotationOrder : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(RotationOrder, CallsSingersInTheExpectedOrder) {
    TRotation rotation;
    EXPECT_EQ(RunScript(rotation, GetParam().script), GetParam().called) << GetParam().script;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RotationOrder,
    ::testing::Values(
        TOrderCase{"round after round", "+A;+B;+C;t;t;t;t;t", "ABCAB"},
        // Joining a round under way at the end of the rotation waits for everyone.
        TOrderCase{"newcomer at the end", "+A;+B;+C;t;+D;t;t;t;t;t", "ABCADB"},
        // Fair: the newcomer sings in this round, after those still waiting in it.
        TOrderCase{"newcomer in this round", "fair;+A;+B;+C;t;+D;t;t;t;t", "ABCDA"},
        TOrderCase{"two newcomers in this round keep their order",
                   "fair;+A;+B;+C;t;+D;+E;t;t;t;t;t", "ABCDEA"},
        TOrderCase{"fair before anyone sang is the order of arrival", "fair;+A;+B;+C;t;t;t", "ABC"},
        // A skipped singer keeps the place: called as soon as the next one has sung.
        TOrderCase{"skip keeps the place", "+A;+B;+C;skip A;t;t;t;t", "BACB"},
        // B skips the turn of this round: A opens the next one, then B is back in place.
        TOrderCase{"skip spent once passed over", "+A;+B;skip B;t;t;t;t", "AABA"},
        TOrderCase{"a lone skipper still sings", "+A;skip A;t;t", "AA"},
        TOrderCase{"inactive passed over, then back in place", "+A;+B;+C;off B;t;t;t;t;on B;t",
                   "ACACB"},
        TOrderCase{"nobody active", "+A;+B;off A;off B;t", "-"},
        TOrderCase{"end of a queue", "+A:1;+B:2;t;t;t;t;t", "ABB--"},
        TOrderCase{"a song added to an empty queue brings the singer back",
                   "+A:1;+B;t;t;t;song A;t;t", "ABBAB"},
        TOrderCase{"moved to the top", "+A;+B;+C;move C 0;t;t;t", "CAB"},
        // Moved among those who sang: waits for the next round, in the new place.
        TOrderCase{"moved behind those who sang", "+A;+B;+C;t;move B 2;t;t;t", "ACAB"},
        TOrderCase{"moved up among the waiting", "+A;+B;+C;+D;t;move D 0;t;t;t", "ADBC"},
        TOrderCase{"removed", "+A;+B;+C;t;del B;t;t;t", "ACAC"}),
    [](const ::testing::TestParamInfo<TOrderCase>& param) {
        std::string name;
        for (const char* c = param.param.what; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(Rotation, RefusesEmptyAndDuplicateNamesAndFindsNamesWithoutCase) {
    TRotation rotation;
    const TSingerId ann = rotation.AddSinger("  Ann ");
    ASSERT_NE(ann, 0u);
    EXPECT_EQ(rotation.Find(ann)->name, "Ann");
    EXPECT_EQ(rotation.AddSinger("   "), 0u);
    EXPECT_EQ(rotation.AddSinger("ANN"), 0u);
    EXPECT_EQ(rotation.FindByName("aNn")->id, ann);
    const TSingerId bob = rotation.AddSinger("Bob");
    EXPECT_FALSE(rotation.Rename(bob, "ann"));
    EXPECT_TRUE(rotation.Rename(bob, "Robert"));
    EXPECT_EQ(rotation.size(), 2u);
    // Unknown singers and songs change nothing.
    EXPECT_FALSE(rotation.RemoveSinger(999));
    EXPECT_FALSE(rotation.AddSong(999, SongOf("x", 1)));
    EXPECT_FALSE(rotation.RemoveSong(ann, 0));
    EXPECT_FALSE(rotation.AddSong(ann, TRotationSong{}));  // no file
}

TEST(Rotation, EachSongKeepsTheSingersKeyAndTheHistoryRecordsIt) {
    TRotation rotation;
    const TSingerId ann = rotation.AddSinger("Ann");
    rotation.SetSingerKey(ann, -2, 5);
    rotation.AddSong(ann, SongOf("a", 1));
    rotation.AddSong(ann, SongOf("a", 2));
    rotation.SetSongKey(ann, 1, 3, -4);  // this one higher and slower
    rotation.SetSingerKey(ann, 1, 0);    // songs to come only
    const TSinger& s = *rotation.Find(ann);
    ASSERT_EQ(s.queue.size(), 2u);
    EXPECT_EQ(s.queue[0].key, -2);
    EXPECT_EQ(s.queue[0].tempo, 5);
    EXPECT_EQ(s.queue[1].key, 3);
    EXPECT_EQ(s.queue[1].tempo, -4);

    const auto first = rotation.TakeNext(1000);
    const auto second = rotation.TakeNext(2000);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->song.key, -2);
    EXPECT_EQ(second->song.key, 3);
    const TSinger& after = *rotation.Find(ann);
    ASSERT_EQ(after.history.size(), 2u);
    EXPECT_EQ(after.history[0].song.path, SongOf("a", 1).path);
    EXPECT_EQ(after.history[0].when, 1000);
    EXPECT_EQ(after.history[1].song.key, 3);
    EXPECT_EQ(after.history[1].song.tempo, -4);
    EXPECT_TRUE(after.queue.empty());

    // The song sung before comes back in the key it was sung in; another takes the
    // singer's present key.
    rotation.AddSong(ann, SongOf("a", 2));
    rotation.AddSong(ann, SongOf("a", 3));
    EXPECT_EQ(after.queue[0].key, 3);
    EXPECT_EQ(after.queue[0].tempo, -4);
    EXPECT_EQ(after.queue[1].key, 1);
}

TEST(Rotation, QueueEditsKeepTheirOrder) {
    TRotation rotation;
    const TSingerId ann = rotation.AddSinger("Ann");
    for (int i = 1; i <= 4; ++i) rotation.AddSong(ann, SongOf("a", i));
    rotation.AddSong(ann, SongOf("a", 9), 0);  // at the front
    EXPECT_TRUE(rotation.MoveSong(ann, 4, 1));
    EXPECT_TRUE(rotation.RemoveSong(ann, 2));
    EXPECT_FALSE(rotation.MoveSong(ann, 7, 0));
    std::vector<std::string> titles;
    for (const auto& song : rotation.Find(ann)->queue) titles.push_back(song.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"a song 9", "a song 4", "a song 2", "a song 3"}));
    EXPECT_EQ(rotation.PeekNext()->song.title, "a song 9");
}

TEST(Rotation, PeekAfterNextFollowsTheRules) {
    TRotation rotation;
    const TSingerId ann = rotation.AddSinger("Ann");
    rotation.AddSong(ann, SongOf("a", 1));
    EXPECT_FALSE(rotation.PeekAfterNext().has_value());
    rotation.AddSong(ann, SongOf("a", 2));
    // Alone with two songs: the second is after the next.
    EXPECT_EQ(rotation.PeekAfterNext()->song.title, "a song 2");
    const TSingerId bob = rotation.AddSinger("Bob");
    rotation.AddSong(bob, SongOf("b", 1));
    EXPECT_EQ(rotation.PeekAfterNext()->name, "Bob");
    rotation.SetActive(bob, false);
    EXPECT_EQ(rotation.PeekAfterNext()->name, "Ann");
    const auto before = rotation.Revision();
    rotation.PeekNext();
    EXPECT_EQ(rotation.Revision(), before) << "a peek changes nothing";
}

TEST(Rotation, WaitsAddTheLengthsOfTheSongsBeforeAndTheGaps) {
    TRotation rotation;
    const std::int32_t a1 = 200000, b1 = 150000, c1 = 0 /* unknown */, a2 = 90000;
    const TSingerId ann = rotation.AddSinger("Ann");
    rotation.AddSong(ann, SongOf("a", 1, a1));
    rotation.AddSong(ann, SongOf("a", 2, a2));
    const TSingerId bob = rotation.AddSinger("Bob");
    rotation.AddSong(bob, SongOf("b", 1, b1));
    const TSingerId cid = rotation.AddSinger("Cid");
    rotation.AddSong(cid, SongOf("c", 1, c1));
    const TSingerId dan = rotation.AddSinger("Dan");  // nothing queued
    const TSingerId eve = rotation.AddSinger("Eve");
    rotation.AddSong(eve, SongOf("e", 1, 1000));
    rotation.SetActive(eve, false);
    rotation.SetSkipTurn(bob, true);  // Bob after Cid this time

    const std::int64_t remaining = 30000, gap = 5000;
    const auto waits = rotation.EstimatedWaits(remaining, gap);
    ASSERT_EQ(waits.size(), 5u);
    auto waitOf = [&](TSingerId id) {
        for (const auto& w : waits)
            if (w.singer == id) return w;
        return TSingerWait{};
    };
    EXPECT_EQ(waitOf(ann).songsBefore, 0);
    EXPECT_EQ(waitOf(ann).waitMs, remaining + gap);
    EXPECT_EQ(waitOf(cid).songsBefore, 1);
    EXPECT_EQ(waitOf(cid).waitMs, remaining + gap + a1 + gap);
    EXPECT_EQ(waitOf(bob).songsBefore, 2);
    EXPECT_EQ(waitOf(bob).waitMs,
              remaining + gap + a1 + gap + TRotation::kUnknownLengthMs + gap);
    EXPECT_EQ(waitOf(dan).songsBefore, -1);
    EXPECT_EQ(waitOf(eve).waitMs, -1);
    // The estimate follows what then happens.
    EXPECT_EQ(rotation.TakeNext(0)->name, "Ann");
    EXPECT_EQ(rotation.TakeNext(0)->name, "Cid");
    EXPECT_EQ(rotation.TakeNext(0)->name, "Bob");
}

// A length read later reaches every queued and sung copy of that file (of that archive
// member only), and the waits follow it.
TEST(Rotation, ALengthReadLaterReachesEveryCopyOfThatFileAndTheWaits) {
    TRotation rotation;
    TRotationSong plain = SongOf("x", 1, 0);
    TRotationSong member = plain;
    member.path = "/songs/box.zip";
    member.member = "x1.kar";
    TRotationSong other = member;
    other.member = "x2.kar";
    const TSingerId ann = rotation.AddSinger("Ann");
    const TSingerId bob = rotation.AddSinger("Bob");
    rotation.AddSong(ann, member);
    rotation.AddSong(ann, plain);
    rotation.AddSong(bob, member);
    rotation.AddSong(bob, other);
    ASSERT_TRUE(rotation.TakeNext(0).has_value());  // Ann's member copy goes to her history
    const auto before = rotation.Revision();

    EXPECT_TRUE(rotation.SetSongLength(member.path, member.member, 61000));
    EXPECT_GT(rotation.Revision(), before);
    EXPECT_FALSE(rotation.SetSongLength(member.path, member.member, 61000)) << "nothing new";
    EXPECT_FALSE(rotation.SetSongLength("/songs/none.kar", "", 5000));
    const TSinger& a = *rotation.Find(ann);
    const TSinger& b = *rotation.Find(bob);
    EXPECT_EQ(a.history.at(0).song.lengthMs, 61000);
    EXPECT_EQ(a.queue.at(0).lengthMs, 0) << "the plain file is another song";
    EXPECT_EQ(b.queue.at(0).lengthMs, 61000);
    EXPECT_EQ(b.queue.at(1).lengthMs, 0) << "another member of the same archive";
    // Bob sings next, then Ann: her wait counts Bob's song by its length now.
    const auto waits = rotation.EstimatedWaits(0, 0);
    EXPECT_EQ(waits.at(*rotation.IndexOf(ann)).waitMs, 61000);
}

// The evening brought back: names trimmed, singers without a name or with a name already
// taken left out, fresh ids, states as given; Clear empties the rotation.
TEST(Rotation, RestoreTakesTheSingersInTheirOrderAndStates) {
    TRotation rotation;
    rotation.AddSinger("Old");
    std::vector<TSinger> kept(4);
    kept[0].name = " Bob ";
    kept[0].sangThisRound = false;
    kept[0].queue = {SongOf("b", 1)};
    kept[1].name = "";
    kept[2].name = "bob";
    kept[3].name = "Ann";
    kept[3].sangThisRound = true;
    kept[3].skipTurn = true;
    kept[3].queue = {SongOf("a", 1)};
    rotation.Restore(kept);
    ASSERT_EQ(rotation.size(), 2u);
    EXPECT_EQ(rotation.Singers()[0].name, "Bob");
    EXPECT_EQ(rotation.Singers()[1].name, "Ann");
    EXPECT_TRUE(rotation.Singers()[1].skipTurn);
    EXPECT_NE(rotation.Singers()[0].id, rotation.Singers()[1].id);
    EXPECT_EQ(rotation.FindByName("Old"), nullptr);
    // The one of the new id is found and is the restored one.
    EXPECT_EQ(rotation.Find(rotation.Singers()[1].id)->name, "Ann");
    EXPECT_EQ(rotation.TakeNext(0)->name, "Bob");
    rotation.Clear();
    EXPECT_EQ(rotation.size(), 0u);
    EXPECT_FALSE(rotation.PeekNext().has_value());
}

TEST(Rotation, ARequestJoinsTheQueueOfTheSingerOfThatNameOrANewOne) {
    TRotation rotation;
    rotation.SetNewSingerPlace(TNewSingerPlace::CurrentRound);
    const TSingerId ann = rotation.AddSinger("Ann");
    rotation.AddSong(ann, SongOf("a", 1));
    rotation.AddSong(ann, SongOf("a", 2));
    rotation.TakeNext(0);
    EXPECT_EQ(rotation.AddRequest(" ann", SongOf("a", 3)), ann);
    EXPECT_EQ(rotation.Find(ann)->queue.size(), 2u);
    const TSingerId zoe = rotation.AddRequest("Zoe", SongOf("z", 1));
    ASSERT_NE(zoe, 0u);
    EXPECT_NE(zoe, ann);
    // Placed by the setting: in this round, before Ann sings again.
    EXPECT_EQ(rotation.PeekNext()->singer, zoe);
    EXPECT_EQ(rotation.AddRequest("", SongOf("z", 2)), 0u);
    EXPECT_EQ(rotation.size(), 2u);
}

}  // namespace
}  // namespace trovela
