// The picture area's modes without a display: each mode's share of the window height kept
// and given back, a camera that fails leaving no mode, where the camera and the video go,
// and what the video controls decide (play count, which texts open something).
#include "lyrics/media_background.h"

#include <gtest/gtest.h>

#include "lyrics/margin_drag.h"
#include "lyrics/page_geometry.h"

namespace trovela {
namespace {

TEST(MediaModeTest, EachModeKeepsItsOwnShareOfTheHeightAcrossSwitches) {
    TKaraOptions o;  // IMAGE at 10 %, VIDEO and CAM/TV at 50 %
    ASSERT_EQ(o.MediaMode, TMediaMode::Img);
    const int client = 400;

    // IMAGE -> VIDEO: the picture's 40 px (10 %) is kept, the video's 50 % is applied.
    EXPECT_EQ(SwitchMediaMode(o, TMediaMode::Video, true, 40, client), TMediaMode::Video);
    EXPECT_EQ(o.MargeTop, 50);
    EXPECT_EQ(o.ImgMargeTop, 10);

    // The user drags the top margin to 30 % in VIDEO mode, then goes back to IMAGE.
    EXPECT_EQ(SwitchMediaMode(o, TMediaMode::Img, true, 122, client), TMediaMode::Img);
    EXPECT_EQ(o.VideoMargeTop, 31);  // 30.5 % rounds up
    EXPECT_EQ(o.MargeTop, 10);

    // And to VIDEO again: its own height is back.
    SwitchMediaMode(o, TMediaMode::Video, true, 40, client);
    EXPECT_EQ(o.MargeTop, 31);
    EXPECT_EQ(o.ImgMargeTop, 10);
    EXPECT_EQ(o.TvMargeTop, 50);
}

TEST(MediaModeTest, ACameraThatDoesNotStartLeavesNoModeOnAndTheMarginAsItWas) {
    TKaraOptions o;
    o.MargeTop = 22;
    EXPECT_EQ(SwitchMediaMode(o, TMediaMode::Tv, false, 88, 400), TMediaMode::None);
    EXPECT_EQ(o.MediaMode, TMediaMode::None);
    EXPECT_EQ(o.MargeTop, 22);
    EXPECT_EQ(o.ImgMargeTop, 22);  // the mode left still kept its share
    EXPECT_EQ(o.TvMargeTop, 50);
    // From no mode, entering keeps nothing and applies the share.
    EXPECT_EQ(SwitchMediaMode(o, TMediaMode::Img, true, 300, 400), TMediaMode::Img);
    EXPECT_EQ(o.MargeTop, 22);
    // An empty client (a window not shown yet) keeps the old share rather than 0.
    SwitchMediaMode(o, TMediaMode::Video, true, 0, 0);
    EXPECT_EQ(o.ImgMargeTop, 22);
    // A share out of range in the settings file still gives a margin on the page.
    o.TvMargeTop = 250;
    SwitchMediaMode(o, TMediaMode::Tv, true, 100, 400);
    EXPECT_EQ(o.MargeTop, 100);
}

TEST(MediaModeTest, ADraggedTopMarginIsKeptAsTheCurrentModesShare) {
    struct Case {
        TMediaMode mode;
        int TKaraOptions::*share;
    };
    const Case cases[] = {{TMediaMode::Img, &TKaraOptions::ImgMargeTop},
                          {TMediaMode::Video, &TKaraOptions::VideoMargeTop},
                          {TMediaMode::Tv, &TKaraOptions::TvMargeTop}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        TKaraOptions o;
        o.ShowMargins = true;
        o.MediaMode = c.mode;
        const TKaraOptions before = o;
        TPageGeometry g = ComputePageGeometry(o, 800, 600, 800, 20, 25);
        TMarginDrag drag;
        drag.Move(300, g.Top, false, g, o, 18);
        drag.Press(true);
        drag.Move(300, 120, true, g, o, 18);
        EXPECT_EQ(o.MargeTop, 20);
        EXPECT_EQ(o.*c.share, 20);
        // The other modes keep theirs.
        for (const Case& other : cases)
            if (other.mode != c.mode) {
                EXPECT_EQ(o.*other.share, before.*other.share);
            }
    }
}

TEST(MediaModeTest, PictureAreaShareRoundsToTheNearestPercent) {
    struct Case {
        int picture, client, share;
    };
    for (const Case c : {Case{40, 400, 10}, Case{121, 400, 30}, Case{122, 400, 31},
                         Case{1, 3, 33}, Case{2, 3, 67}, Case{0, 400, 0}, Case{10, 0, 0},
                         Case{-5, 100, 0}, Case{2000000, 2100000, 95}}) {
        EXPECT_EQ(PictureAreaShare(c.picture, c.client), c.share) << c.picture << "/" << c.client;
    }
}

TEST(MediaPlaceTest, TheCameraIsFourByThreeCentredBelowTheAreaTop) {
    struct Case {
        int top, height, width;
        TBackRect rect;
    };
    const Case cases[] = {
        // 200 px of picture area, no panel: H = 196, W = 260, centred on 600.
        {0, 200, 600, {170, 4, 260, 196}},
        // A control panel at the top (26 px) pushes it down and makes it smaller.
        {26, 200, 600, {187, 30, 226, 170}},
        // A page narrower than the picture: centred all the same (negative left).
        {0, 200, 200, {-30, 4, 260, 196}},
        // No room at all.
        {30, 34, 600, {}},
        {0, 200, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " " << c.height << " " << c.width);
        EXPECT_EQ(PlaceCapture(c.top, c.height, c.width), c.rect);
    }
}

TEST(MediaPlaceTest, TheVideoFillsThePictureAreaInVideoModeAndTheWholePageForASong) {
    struct Case {
        TMediaMode mode;
        bool song;
        TBackRect rect;
    };
    const Case cases[] = {
        {TMediaMode::Video, false, {0, 26, 640, 174}},
        {TMediaMode::Video, true, {0, 26, 640, 174}},  // a song keeps to the area in VIDEO mode
        {TMediaMode::Img, true, {0, 0, 640, 480}},
        {TMediaMode::Tv, true, {0, 0, 640, 480}},
        {TMediaMode::None, true, {0, 0, 640, 480}},
        {TMediaMode::Img, false, {}},
        {TMediaMode::Tv, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << c.song);
        EXPECT_EQ(PlaceMediaControl(c.mode, c.song, 26, 200, 640, 480), c.rect);
    }
    EXPECT_EQ(PlaceMediaControl(TMediaMode::Video, false, 30, 30, 640, 480), TBackRect{});
}

TEST(MediaPlaceTest, AFrameKeepsItsProportionsCentredInItsBox) {
    struct Case {
        TBackRect box;
        int w, h;
        TBackRect fit;
    };
    const Case cases[] = {
        {{0, 0, 400, 100}, 160, 120, {133, 0, 133, 100}},   // tall for the box: bars left, right
        {{10, 20, 300, 400}, 160, 120, {10, 107, 300, 225}},  // wide: bars above, below
        {{0, 0, 320, 240}, 160, 120, {0, 0, 320, 240}},     // same ratio: the whole box
        {{0, 0, 1000, 1}, 160, 120, {499, 0, 1, 1}},        // never below one pixel
        {{0, 0, 400, 100}, 0, 120, {}},
        {{0, 0, 0, 100}, 160, 120, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box.W << "x" << c.box.H << " " << c.w << "x" << c.h);
        EXPECT_EQ(FitKeepingAspect(c.box, c.w, c.h), c.fit);
    }
}

TEST(VideoControlTest, LoopPlaysNineThousandNineHundredNinetyNineTimesButASongPlaysOnce) {
    EXPECT_EQ(VideoPlayCount(true), 9999);
    EXPECT_EQ(VideoPlayCount(false), 1);
    EXPECT_EQ(VideoPlayCount(true, false), 9999);
    EXPECT_EQ(VideoPlayCount(true, true), 1);
    EXPECT_EQ(VideoPlayCount(false, true), 1);
}

TEST(VideoControlTest, OnlyAnExistingFileOrTheDiscNamesOpenSomething) {
    struct Case {
        const char* text;
        bool exists;
        const char* source;
    };
    const Case cases[] = {
        {"/home/u/v.avi", true, "/home/u/v.avi"},
        // Typed letter by letter: nothing until the text names a file.
        {"/home/u/v.av", false, ""},
        {"", false, ""},
        {"", true, ""},
        {"CDAUDIO:", false, "cdda://"},
        {"DVD:", false, "dvd://"},
        {"dvd:", false, ""},
        {"DVD: ", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VideoSourceOf(c.text, c.exists), c.source);
    }
}

}  // namespace
}  // namespace trovela
