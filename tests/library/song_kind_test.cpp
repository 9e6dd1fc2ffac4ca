/*
 * Checks how a file name leads to a song kind, and what a list row takes from its name and kind:
 * caption, picture number and a copied entry. The tests create no files, so the paths are only
 * text. One table names the kinds by constant and another by plain number.
 */
#include "library/song_kind.h"

#include <gtest/gtest.h>

#include "library/tk_item.h"

namespace trovela {
namespace {

// The extension is passed with its dot and must match as a whole: ".karaoke" starts with ".kar"
// and is still unknown.
TEST(KindOfExtension, FollowsTheKindTableWithoutRegardToCase) {
    const struct {
        const char* extension;
        int kind;
    } cases[] = {
        {".rem", skComment},
        {".ZIP", skArchive},
        {".kar", skKar},
        {".MID", skMidi},
        {".midi", skMidi},
        {".Rmi", skMidi},
        {".riff", skMidi},
        {".txk", skTxk},
        {".MP3", skMp3},
        {".dat", skVideo},
        {".mpg", skVideo},
        {".MPEG", skVideo},
        {".avi", skVideo},
        {".cdg", skCdg},
        {".ogg", skOgg},
        // Anything else, and no extension at all, is unknown.
        {".txt", skUnknown},
        {"", skUnknown},
        {".", skUnknown},
        {".karaoke", skUnknown},
    };
    for (const auto& c : cases) EXPECT_EQ(KindOfExtension(c.extension), c.kind) << c.extension;
}

TEST(ExtensionOf, TakesTheLastDotOfTheFileNameOnly) {
    // The case is kept as written; ignoring it is left to the kind lookup.
    EXPECT_EQ(ExtensionOf("/songs/a.b/c.KAR"), ".KAR");
    EXPECT_EQ(ExtensionOf("/songs/a.b/noext"), "");     // the dot is in the folder
    EXPECT_EQ(ExtensionOf("C:\\Songs.old\\song"), "");  // "\" separates folders too
    EXPECT_EQ(KindOfName("/x/song.tar.mid"), skMidi);
}

// The kinds are written as numbers on purpose to pin their values: renumbering the constants would
// pass the table above but fail here, where a .kar must be 4 and an .ogg 10.
TEST(KindOfName, KindsFollowTheLastExtensionOfTheFileNameWithoutRegardToCase) {
    struct Case {
        const char* path;
        int kind;
    };
    const Case cases[] = {
        {"/s/a.kar", 4},     {"/s/a.KAR", 4},  {"/s/a.mid", 5}, {"/s/a.Midi", 5},
        {"/s/a.rmi", 5},     {"/s/a.riff", 5}, {"/s/a.txk", 6}, {"/s/a.mp3", 7},
        {"/s/a.avi", 8},     {"/s/a.mpeg", 8}, {"/s/a.dat", 8}, {"/s/a.cdg", 9},
        {"/s/a.ogg", 10},    {"/s/a.zip", 3},  {"/s/a.rem", 2}, {"/s/a.wav", 0},  // not a song
        {"/s/kar", 0},                                                            // no extension
        {"/s.kar/song", 0},   // a dot in the folder is no extension
        {"/s/a.kar.txt", 0},  // only the last extension counts
    };
    for (const Case& c : cases) EXPECT_EQ(KindOfName(c.path), c.kind) << c.path;
}

TEST(CaptionOfName, IsTheFileNameWithoutItsExtension) {
    EXPECT_EQ(CaptionOfName("/songs/My Song.kar"), "My Song");
    EXPECT_EQ(CaptionOfName("/songs/Clip.mpeg"), "Clip");  // a long extension goes whole
    // The folder part goes as well, also when it ends in a backslash.
    EXPECT_EQ(CaptionOfName("sub\\Member.mid"), "Member");
    EXPECT_EQ(CaptionOfName("README"), "README");
}

TEST(PictureOfKind, GivesPlainFilesAndMembersTheirOwnPictures) {
    EXPECT_EQ(PictureOfKind(skKar, false, false), 2);
    // The flags pick another picture for the same kind: skKar goes from 2 to 6 with the first one
    // set. Their order matters, as skMp3 gives 11 with the first and 15 with the second.
    EXPECT_EQ(PictureOfKind(skKar, true, false), 6);
    EXPECT_EQ(PictureOfKind(skMidi, true, false), 5);
    EXPECT_EQ(PictureOfKind(skTxk, false, false), 3);
    EXPECT_EQ(PictureOfKind(skMp3, false, true), 15);
    EXPECT_EQ(PictureOfKind(skMp3, true, false), 11);
    EXPECT_EQ(PictureOfKind(skCdg, false, false), 29);
    EXPECT_EQ(PictureOfKind(skComment, false, false), kCommentPicture);
}

TEST(CopyEntry, CopiesTheRowButGivesANewEntryWithoutPositionOrRecentMark) {
    SongRow source;
    source.caption = "Song";
    source.columns = {"4", "Title", "Artist"};
    source.picture = 2;
    source.entry = TKItem::FromPath("/s/Song.kar");
    // Size, Position and Recent are given values that stand out, so the checks below can tell a
    // field that was carried over (1234) from one that was reset (0 and false).
    source.entry.Size = 1234;
    source.entry.Position = 3;
    source.entry.Recent = true;
    SongRow copy = CopyEntry(source);
    EXPECT_EQ(copy.caption, "Song");
    EXPECT_EQ(copy.columns, source.columns);
    EXPECT_EQ(copy.picture, 2);
    EXPECT_EQ(copy.entry.Kind, skKar);
    EXPECT_EQ(copy.entry.Path, "/s/Song.kar");
    EXPECT_EQ(copy.entry.Size, 1234);
    EXPECT_EQ(copy.entry.Position, 0);
    EXPECT_FALSE(copy.entry.Recent);
}

}  // namespace
}  // namespace trovela
