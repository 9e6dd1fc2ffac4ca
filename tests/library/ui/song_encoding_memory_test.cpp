// The karaoke window's choice of text encoding kept in the real song-information cache:
// chosen in one run, used when the song plays in the next.
#include "library/ui/song_encoding_memory.h"

#include <gtest/gtest.h>

#include <QAction>
#include <memory>
#include <string>

#include "cli/tool_runner.h"
#include "common/encoding_songs.h"
#include "library/song_info_cache.h"
#include "lyrics/midi_lyrics.h"
#include "lyrics/ui/karaoke_encoding.h"
#include "lyrics/ui/karaoke_window.h"
#include "midi/midi_data.h"

namespace trovela {
namespace {

// One run of the program: a cache opened on the folder and a karaoke window using it.
struct TRun {
    explicit TRun(const std::string& folder) : memory(folder) {
        kara.Options().TitleDelay = 0;
        memory.Attach(kara.Encoding());
    }
    // The dispatcher plays `member` of `archive`: the window is told the file, then the
    // song's lyrics are built into it.
    std::string Play(const std::string& archive, const std::string& member,
                     const std::string& fixture) {
        kara.Encoding().SetSongFile(archive, member);
        test::KaraokeSongOf(test::ReadEncodingFixture(fixture + ".txt")).Open(song);
        kara.ClearLyrics();
        EXPECT_TRUE(BuildMidiLyrics(song, kara).LyricsFound);
        std::string shown;
        for (int i = 0; i < kara.Timeline().Count(); ++i)
            shown += kara.DisplayText(i).toStdString();
        return shown;
    }

    TSongEncodingMemory memory;
    TKara kara;
    TMidiData song;
};

TEST(SongEncodingMemory, AChoiceMadeInOneRunIsUsedWhenTheSongPlaysInTheNext) {
    test::ScratchDir scratch;
    const std::string folder = (scratch / "cache").string();
    const std::string archive = (scratch / "songs.zip").string();
    const std::string lyrics = test::ReadEncodingFixture("polish.cp1250.txt");
    const std::string right =
        test::WithoutLineEnds(test::ReadEncodingFixture("polish.cp1250.expected"));
    const std::string asCyrillic =
        SongTextToUtf8(test::WithoutLineEnds(lyrics), SongEncoding{"WINDOWS-1251"});
    ASSERT_NE(asCyrillic, right);
    {
        TRun first(folder);
        EXPECT_EQ(first.Play(archive, "polish.kar", "polish.cp1250"), right);
        first.kara.Encoding().Action("WINDOWS-1251")->trigger();
        EXPECT_EQ(first.kara.Encoding().Choice(), "WINDOWS-1251");
    }
    TRun second(folder);
    EXPECT_EQ(second.Play(archive, "polish.kar", "polish.cp1250"), asCyrillic);
    EXPECT_TRUE(second.kara.Encoding().Action("WINDOWS-1251")->isChecked());
    // Another member of the same archive has no choice of its own.
    EXPECT_EQ(second.Play(archive, "other.kar", "polish.cp1250"), right);
    EXPECT_TRUE(second.kara.Encoding().Action("")->isChecked());
    // "Automatic" forgets the choice for the next run.
    second.Play(archive, "polish.kar", "polish.cp1250");
    second.kara.Encoding().Action("")->trigger();
    SongInfoCache cache(folder);
    EXPECT_EQ(cache.FindEncoding(archive, "polish.kar"), "");
}

TEST(SongEncodingMemory, TheWindowKeepsItsStoreWhenTheMemoryGoesFirst) {
    test::ScratchDir scratch;
    TKara kara;
    kara.Options().TitleDelay = 0;
    {
        TSongEncodingMemory memory((scratch / "cache").string());
        memory.Attach(kara.Encoding());
    }
    kara.Encoding().SetSongFile((scratch / "a.kar").string(), "");
    kara.ClearLyrics();
    kara.Encoding().Action("BIG5")->trigger();  // stores through the cache the window holds
    EXPECT_EQ(
        SongInfoCache((scratch / "cache").string()).FindEncoding((scratch / "a.kar").string(), ""),
        "BIG5");
}

}  // namespace
}  // namespace trovela
