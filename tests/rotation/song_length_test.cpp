// The lengths of queued songs read from their files: MIDI and karaoke files timed through
// their tempo changes as the sequencer plays them, a text karaoke file by its MIDI companion,
// MP3 and Ogg files by the decoder, a CD+G song by its MP3; the same for archive members; and
// no length for what cannot be read.

#include "rotation/song_length.h"
#include "rotation/song_length_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/song_builder.h"
#include "library/extraction.h"
#include "library/library_fixtures.h"
#include "mp3/audio_test_data.h"

namespace trovela {
namespace {

// 480 ticks a quarter: one second at 120 bpm (two quarters), then the tempo doubles and four
// quarters take another second; the last note ends at tick 2880, so the song lasts 2 s.
test::Bytes TwoSecondSong() {
    test::TSongBuilder song(480);
    song.Tempo(0, 0, 500000).Tempo(0, 960, 250000);
    song.Note(1, 0, 0, 60, 100, 2880);
    return song.Build();
}

test::Bytes FileBytes(const std::string& path) {
    return test::ReadBytes(path);
}

class SongLengthTest : public ::testing::Test {
  protected:
    test::ScratchDir dir_;
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
};

struct TLengthCase {
    const char* what;
    std::string path;    // relative to the scratch folder
    std::string member;  // empty for a plain file
    std::int32_t lowMs;  // -1: no length
    std::int32_t highMs;
};

TEST_F(SongLengthTest, EachKindOfSongIsTimedFromItsFileOrArchiveMember) {
    const test::Bytes midi = TwoSecondSong();
    const test::Bytes mp3 = FileBytes(test::AudioFixture("tone-440-stereo.mp3"));
    const test::Bytes mono = FileBytes(test::AudioFixture("tone-440-mono.mp3"));
    const test::Bytes ogg = FileBytes(test::AudioFixture("tone-440-stereo.ogg"));
    ASSERT_FALSE(mp3.empty());
    ASSERT_FALSE(ogg.empty());
    test::WriteFile(dir_ / "song.mid", midi);
    test::WriteFile(dir_ / "song.kar", midi);
    test::WriteFile(dir_ / "words.txk", test::ToBytes("Title\nArtist\nla la\n"));
    test::WriteFile(dir_ / "words.MID", midi);
    test::WriteFile(dir_ / "tone.mp3", mp3);
    test::WriteFile(dir_ / "tone.ogg", ogg);
    test::WriteFile(dir_ / "show.cdg", test::Bytes(24 * 300, 0));
    test::WriteFile(dir_ / "show.MP3", mono);
    test::WriteFile(dir_ / "lonely.cdg", test::Bytes(24 * 300, 0));
    test::WriteFile(dir_ / "film.avi", test::Bytes(4096, 1));
    test::WriteFile(dir_ / "broken.kar", test::ToBytes("MThd and then nothing of a song"));
    test::WriteFile(dir_ / "noise.mp3", test::Bytes(3000, 0));
    test::WriteFile(dir_ / "bad.zip", test::ToBytes("PK this is no archive"));
    test::MakeZip(dir_ / "box.zip", {{"sub/in.kar", midi},
                                     {"tone.mp3", mp3},
                                     {"tone.ogg", ogg},
                                     {"sub/words.txk", test::ToBytes("T\nA\nla\n")},
                                     {"sub/words.mid", midi},
                                     {"pair.cdg", test::Bytes(24 * 300, 0)},
                                     {"PAIR.mp3", mono}});

    const std::vector<TLengthCase> cases = {
        {"MIDI through its tempo change", "song.mid", "", 1995, 2005},
        {"karaoke file", "song.kar", "", 1995, 2005},
        {"text karaoke by its MIDI companion", "words.txk", "", 1995, 2005},
        {"MP3", "tone.mp3", "", 1900, 2100},
        {"Ogg", "tone.ogg", "", 1900, 2100},
        {"CD+G by the MP3 beside it", "show.cdg", "", 900, 1100},
        {"member: karaoke file in a folder", "box.zip", "sub\\in.kar", 1995, 2005},
        {"member: MP3", "box.zip", "tone.mp3", 1900, 2100},
        {"member: Ogg", "box.zip", "tone.ogg", 1900, 2100},
        {"member: text karaoke", "box.zip", "sub\\words.txk", 1995, 2005},
        {"member: CD+G", "box.zip", "pair.cdg", 900, 1100},
        {"CD+G without its MP3", "lonely.cdg", "", -1, -1},
        {"video", "film.avi", "", -1, -1},
        {"damaged MIDI", "broken.kar", "", -1, -1},
        {"MP3 without a frame", "noise.mp3", "", -1, -1},
        {"missing file", "gone.kar", "", -1, -1},
        {"missing member", "box.zip", "gone.kar", -1, -1},
        {"damaged archive", "bad.zip", "in.kar", -1, -1},
        {"a folder", "", "", -1, -1},
    };
    for (const TLengthCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto ms = ReadSongLengthMs(Path(c.path), c.member);
        if (c.lowMs < 0) {
            EXPECT_FALSE(ms.has_value()) << *ms;
            continue;
        }
        ASSERT_TRUE(ms.has_value());
        EXPECT_GE(*ms, c.lowMs);
        EXPECT_LE(*ms, c.highMs);
    }
    // The private copies of the archive's audio members are gone.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ExtractionFolder()))
        EXPECT_EQ(entry.path().filename().string().rfind("length-", 0), std::string::npos)
            << entry.path();
}

// The reading thread: a drop of 50 songs answered in full, a file asked twice while waiting
// read once, a file asked again answered from memory, a changed file read again.
TEST_F(SongLengthTest, TheReaderAnswersEverySongOnceAndReadsAChangedFileAgain) {
    std::vector<std::string> paths;
    for (int i = 0; i < 50; ++i) {
        test::TSongBuilder song(480);
        song.Tempo(0, 0, 500000).Note(1, 0, 0, 60, 100, 960 * (i + 1));  // i + 1 seconds
        paths.push_back(Path("song" + std::to_string(i) + ".kar"));
        test::WriteFile(paths.back(), song.Build());
    }
    std::mutex lock;
    std::condition_variable wake;
    int readyCalls = 0;
    std::atomic<int> reads{0};
    TSongLengthReader reader(
        [&] {
            std::lock_guard guard(lock);
            ++readyCalls;
            wake.notify_all();
        },
        [&](const std::string& path, const std::string& member) {
            ++reads;
            return ReadSongLengthMs(path, member);
        });
    std::map<std::string, std::optional<std::int32_t>> answers;
    auto collect = [&](std::size_t wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (answers.size() < wanted && std::chrono::steady_clock::now() < deadline) {
            std::unique_lock guard(lock);
            wake.wait_for(guard, std::chrono::milliseconds(50));
            guard.unlock();
            for (auto& answer : reader.Take()) answers[answer.path] = answer.lengthMs;
        }
    };

    for (const std::string& path : paths) reader.Ask(path, "");
    reader.Ask(paths[0], "");
    reader.Ask(Path("missing.kar"), "");
    collect(51);
    ASSERT_EQ(answers.size(), 51u);
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(answers[paths[static_cast<std::size_t>(i)]].has_value()) << i;
        EXPECT_NEAR(*answers[paths[static_cast<std::size_t>(i)]], (i + 1) * 1000, 5) << i;
    }
    EXPECT_FALSE(answers[Path("missing.kar")].has_value());
    EXPECT_LE(reads.load(), 51);
    EXPECT_GE(reads.load(), 50);
    EXPECT_GE(readyCalls, 1);

    // Asked again: from memory; then the file changes and is read again.
    const int before = reads.load();
    answers.clear();
    reader.Ask(paths[3], "");
    collect(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NEAR(*answers[paths[3]], 4000, 5);
    EXPECT_EQ(reads.load(), before);
    test::TSongBuilder longer(480);
    longer.Tempo(0, 0, 500000).Note(1, 0, 0, 60, 100, 960 * 90);
    test::WriteFile(paths[3], longer.Build());
    answers.clear();
    reader.Ask(paths[3], "");
    collect(1);
    EXPECT_NEAR(*answers[paths[3]], 90000, 5);
    EXPECT_EQ(reads.load(), before + 1);
    EXPECT_TRUE(reader.Idle());
}

}  // namespace
}  // namespace trovela
