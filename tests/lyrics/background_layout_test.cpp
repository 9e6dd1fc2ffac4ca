// Where the karaoke window's background goes: gradient steps, the placement of the song and
// idle pictures in every mode, the slideshow's order and the pictures of a folder.
#include "lyrics/background_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace trovela {
namespace {

TEST(Gradient, RunsFromTheStartColourTowardsTheEndInIntegerSteps) {
    // Three steps from blue to navy along a 4-pixel length.
    EXPECT_EQ(GradientSteps(false, 4, 100), 3);
    EXPECT_EQ(GradientSteps(true, 100, 4), 3);
    EXPECT_EQ(GradientStep(0x0000FF, 0x000080, 3, 0), 0x0000FFu);
    EXPECT_EQ(GradientStep(0x0000FF, 0x000080, 3, 1),
              static_cast<TLyricColor>((255 * 2 + 128) / 3));
    EXPECT_EQ(GradientStep(0x0000FF, 0x000080, 3, 2),
              static_cast<TLyricColor>((255 + 128 * 2) / 3));
    // Each channel on its own.
    EXPECT_EQ(GradientStep(0xFF0000, 0x00FF00, 2, 1), 0x7F7F00u);
    // A 1-pixel-high vertical area has no step: nothing is drawn.
    EXPECT_EQ(GradientSteps(true, 500, 1), 0);
}

TBackPage Page400() {
    // A 600 x 400 paint box, margins 10 % and 90 %.
    TBackPage page;
    page.BufferWidth = 600;
    page.BufferHeight = 400;
    page.PaintWidth = 600;
    page.PaintHeight = 400;
    page.Top = 40;
    page.Bottom = 360;
    page.Left = 60;
    page.Right = 540;
    return page;
}

TEST(SongPicture, PlainPictureKeepsOffTheLyrics) {
    TBackPage page = Page400();
    // 800 high in a 400 window: scaled into the larger free band (the bands are alike here:
    // the lower one is taken), proportions kept, centred horizontally.
    auto rects = PlaceSongPicture(TPictureMode::Plain, false, 200, 800, page);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (TBackRect{(600 - 10) / 2, 360, 10, 40}));
    // A top margin lower than the bottom band: the band above is taken.
    page.Top = 100;
    rects = PlaceSongPicture(TPictureMode::Plain, false, 200, 800, page);
    EXPECT_EQ(rects[0], (TBackRect{(600 - 25) / 2, 1, 25, 99}));  // 200 * 99 / 800 rounded
    // A small picture is centred in its band, unscaled.
    rects = PlaceSongPicture(TPictureMode::Plain, false, 50, 20, page);
    EXPECT_EQ(rects[0], (TBackRect{275, 1 + (99 - 20) / 2, 50, 20}));
    // "centered": the whole height.
    rects = PlaceSongPicture(TPictureMode::Plain, true, 200, 800, page);
    EXPECT_EQ(rects[0], (TBackRect{(600 - 100) / 2, 1, 100, 399}));
}

TEST(SongPicture, StretchModes) {
    const TBackPage page = Page400();
    EXPECT_EQ(PlaceSongPicture(TPictureMode::Stretched, false, 30, 30, page)[0],
              (TBackRect{0, 0, 600, 400}));
    // A wide picture with proportions: full width, centred vertically.
    EXPECT_EQ(PlaceSongPicture(TPictureMode::Proportional, false, 1200, 200, page)[0],
              (TBackRect{0, 150, 600, 100}));
    // A tall one: full height, centred horizontally.
    EXPECT_EQ(PlaceSongPicture(TPictureMode::Proportional, false, 100, 800, page)[0],
              (TBackRect{275, 0, 50, 400}));
}

TEST(SongPicture, TilesReachPastTheLastRowAndColumn) {
    const TBackPage page = Page400();
    const auto rects = PlaceSongPicture(TPictureMode::Tiled, false, 250, 150, page);
    // Columns 0, 250, 500 and rows 0, 150, 300: the last ones cut at the edge.
    ASSERT_EQ(rects.size(), 9u);
    EXPECT_EQ(rects.back(), (TBackRect{500, 300, 250, 150}));
    EXPECT_TRUE(PlaceSongPicture(TPictureMode::Tiled, false, 0, 150, page).empty());
}

TEST(IdlePicture, PlainIsCentredAndShrunkToTheHeight) {
    const TBackPage page = Page400();
    EXPECT_EQ(PlaceIdlePicture(TPictureMode::Plain, 100, 50, page)[0],
              (TBackRect{250, 175, 100, 50}));
    EXPECT_EQ(PlaceIdlePicture(TPictureMode::Plain, 400, 800, page)[0],
              (TBackRect{200, 0, 200, 400}));
    EXPECT_EQ(PlaceIdlePicture(TPictureMode::Stretched, 10, 10, page)[0],
              (TBackRect{0, 0, 600, 400}));
}

TEST(PictureModes, OneModeOfAPictureAtATime) {
    TKaraOptions o;
    SetSongPictureMode(o, TPictureMode::Tiled);
    SetSongPictureMode(o, TPictureMode::Proportional);
    EXPECT_FALSE(o.SongTile);
    EXPECT_TRUE(o.SongStretchProportional);
    EXPECT_EQ(SongPictureMode(o), TPictureMode::Proportional);
    SetIdlePictureMode(o, TPictureMode::Stretched);
    EXPECT_EQ(IdlePictureMode(o), TPictureMode::Stretched);
    EXPECT_EQ(SongPictureMode(o), TPictureMode::Proportional);  // the song's stays
}

TEST(TextBand, MovesOnlyOverRowsThatAreAlike) {
    const TBackPage page = Page400();
    TKaraOptions o;
    o.Gradient = true;
    o.VerticalGradient = false;
    EXPECT_TRUE(TextBandRowsUniform(o, false, {}, page));
    o.VerticalGradient = true;
    EXPECT_FALSE(TextBandRowsUniform(o, false, {}, page));
    o.VerticalGradient = false;
    // A picture in the band below the bottom margin leaves the text rows alike; a
    // stretched one does not.
    EXPECT_TRUE(TextBandRowsUniform(o, true, {{0, 361, 600, 39}}, page));
    EXPECT_FALSE(TextBandRowsUniform(o, true, {{0, 0, 600, 400}}, page));
}

TEST(Slideshow, CyclesInOrderAndRandomlyWhenAsked) {
    TSlideshowOrder order;
    std::vector<int> shown;
    for (int k = 0; k < 4; ++k) {
        shown.push_back(order.Pick(3, false, nullptr));
        order.Advance(3);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0}));
    // The folder lost a picture: an index past the end starts again.
    order.Advance(3);  // index 2
    EXPECT_EQ(order.Pick(2, false, nullptr), 0);
    EXPECT_EQ(order.Pick(0, false, nullptr), -1);
    EXPECT_EQ(order.Pick(5, true, [] { return 13u; }), 3);
}

TEST(Slideshow, ListsThePicturesOfAFolderByName) {
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("trovela-pictures-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir / "sub.jpg");
    for (const char* name : {"b.JPG", "a.png", "c.txt", "noext"}) std::ofstream(dir / name) << "x";
    const auto files = ListPictureFiles(dir.string(), {"png", "jpg"});
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(std::filesystem::path(files[0]).filename(), "a.png");
    EXPECT_EQ(std::filesystem::path(files[1]).filename(), "b.JPG");
    EXPECT_TRUE(ListPictureFiles((dir / "missing").string(), {"png"}).empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace trovela
