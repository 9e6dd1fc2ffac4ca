/*
 * Turns option flags and page sizes into rectangles and colours, without touching a pixel. Three
 * flags per picture are folded into one TPictureMode, which selects the branch in PlaceSongPicture
 * or PlaceIdlePicture; the resulting rectangles are in the form TextBandRowsUniform takes to judge
 * the text band. The slideshow part fits together the same way: the size of the list from
 * ListPictureFiles can serve as the count for Pick and Advance. FIndex is the one piece of state
 * kept between calls, everything else depends on its arguments or the folder.
 */
#include "lyrics/background_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace trovela {

// Expects i between 0 and n; outside that range a channel can leave 0 to 255 and spill into its
// neighbours. The division truncates: a channel going from 0 to 255 with n = 4 and i = 1 gives 255
// / 4 = 63. The early return also keeps n = 0 away from the division.
TLyricColor GradientStep(TLyricColor c1, TLyricColor c2, int n, int i) {
    if (n <= 0) return c1;
    auto channel = [&](int shift) {
        const std::int64_t a = (c1 >> shift) & 0xFF;
        const std::int64_t b = (c2 >> shift) & 0xFF;
        return static_cast<TLyricColor>((a * (n - i) + b * i) / n) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// A length of 1 gives 0 and a length of 0 gives -1; GradientStep answers both with its first
// colour.
int GradientSteps(bool vertical, int width, int height) {
    return (vertical ? height : width) - 1;
}

// The order of the tests settles the case of several flags being on, which stored settings can
// bring: stretch wins over proportional, proportional over tile.
TPictureMode SongPictureMode(const TKaraOptions& o) {
    if (o.SongStretch) return TPictureMode::Stretched;
    if (o.SongStretchProportional) return TPictureMode::Proportional;
    if (o.SongTile) return TPictureMode::Tiled;
    return TPictureMode::Plain;
}

TPictureMode IdlePictureMode(const TKaraOptions& o) {
    if (o.IdleStretch) return TPictureMode::Stretched;
    if (o.IdleStretchProportional) return TPictureMode::Proportional;
    if (o.IdleTile) return TPictureMode::Tiled;
    return TPictureMode::Plain;
}

// Assigns all three flags on every call, so at most one is on afterwards and SongPictureMode reads
// the same mode back.
void SetSongPictureMode(TKaraOptions& o, TPictureMode mode) {
    o.SongTile = mode == TPictureMode::Tiled;
    o.SongStretch = mode == TPictureMode::Stretched;
    o.SongStretchProportional = mode == TPictureMode::Proportional;
}

void SetIdlePictureMode(TKaraOptions& o, TPictureMode mode) {
    o.IdleTile = mode == TPictureMode::Tiled;
    o.IdleStretch = mode == TPictureMode::Stretched;
    o.IdleStretchProportional = mode == TPictureMode::Proportional;
}

namespace {

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int Round(double v) {
    return static_cast<int>(std::lround(v));
}

// Divides by w and h, so callers must pass Usable first. With an image 100 wide and tiles of 40,
// 100 / 40 = 2 and the columns start at 0, 40 and 80.
std::vector<TBackRect> Tiles(int w, int h, const TBackPage& page) {
    std::vector<TBackRect> rects;
    // The last row and column reach past the image's edge and are cut there.
    for (int i = 0; i <= page.BufferWidth / w; ++i)
        for (int j = 0; j <= page.BufferHeight / h; ++j) rects.push_back({i * w, j * h, w, h});
    return rects;
}

// The side with the larger ratio fills the paint box and the other is centred. A 400 x 300 picture
// in an 800 x 400 box has ry = 0.75 and rx = 0.5, so it becomes 533 x 400 at X = 133.
TBackRect Proportional(int w, int h, const TBackPage& page) {
    const double ry = static_cast<double>(h) / page.PaintHeight;
    const double rx = static_cast<double>(w) / page.PaintWidth;
    if (ry > rx) {
        const int width = Round(w / ry);
        return {Round((page.PaintWidth - w / ry) / 2), 0, width, page.PaintHeight};
    }
    // Equal ratios end here too and fill the whole box with an offset of 0.
    const int height = Round(h / rx);
    return {0, Round((page.PaintHeight - h / rx) / 2), page.PaintWidth, height};
}

// Guards the divisions in Tiles and Proportional. The buffer sizes are not tested, as nothing
// divides by them.
bool Usable(int w, int h, const TBackPage& page) {
    return w > 0 && h > 0 && page.PaintWidth > 0 && page.PaintHeight > 0;
}

}  // namespace

// `centered` matters for the plain mode alone; the other modes return before it is read.
std::vector<TBackRect> PlaceSongPicture(TPictureMode mode, bool centered, int w, int h,
                                        const TBackPage& page) {
    if (!Usable(w, h, page)) return {};
    switch (mode) {
        case TPictureMode::Stretched:
            return {{0, 0, page.BufferWidth, page.PaintHeight}};
        case TPictureMode::Proportional:
            return {Proportional(w, h, page)};
        case TPictureMode::Tiled:
            return Tiles(w, h, page);
        case TPictureMode::Plain:
            break;
    }
    // The picture keeps off the lyrics: it takes the larger band outside the margins, or the
    // whole height when centred.
    int top = 1;
    int bottom = page.PaintHeight;
    if (!centered) {
        // With a height of 600 and margins at 300 and 540, above is 299 and below is 60, so the
        // picture gets rows 1 to 300. On a tie the lower band is taken.
        const int above = page.Top - 1;
        const int below = page.PaintHeight - page.Bottom;
        if (below < above)
            bottom = page.Top;
        else
            top = page.Bottom;
    }
    // Margins at the very edges leave no band at all; the minimum of 1 keeps the height positive.
    const int area = std::max(1, bottom - top);
    // Only the height is fitted, and a picture is never enlarged. One wider than the paint box
    // gets a negative X and sticks out equally on both sides.
    if (h > area) {
        const int width = Round(static_cast<double>(w) * area / h);
        return {{(page.PaintWidth - width) / 2, top, width, area}};
    }
    return {{(page.PaintWidth - w) / 2, top + (area - h) / 2, w, h}};
}

// Unlike the song picture, the plain mode here ignores the margins and has the full height from
// row 0.
std::vector<TBackRect> PlaceIdlePicture(TPictureMode mode, int w, int h, const TBackPage& page) {
    if (!Usable(w, h, page)) return {};
    switch (mode) {
        case TPictureMode::Stretched:
            return {{0, 0, page.BufferWidth, page.PaintHeight}};
        case TPictureMode::Proportional:
            return {Proportional(w, h, page)};
        case TPictureMode::Tiled:
            return Tiles(w, h, page);
        case TPictureMode::Plain:
            break;
    }
    if (h > page.PaintHeight) {
        const int width = Round(static_cast<double>(w) * page.PaintHeight / h);
        return {{(page.PaintWidth - width) / 2, 0, width, page.PaintHeight}};
    }
    return {{(page.PaintWidth - w) / 2, (page.PaintHeight - h) / 2, w, h}};
}

bool TextBandRowsUniform(const TKaraOptions& o, bool hasPicture,
                         const std::vector<TBackRect>& pictureRects, const TBackPage& page) {
    if (o.Gradient && o.VerticalGradient) return false;
    if (!hasPicture) return true;
    // The text band reaches one line past the margins while the page slides; any picture
    // rectangle meeting the rows between the margins makes them differ.
    return std::none_of(pictureRects.begin(), pictureRects.end(), [&](const TBackRect& r) {
        // With margins at 60 and 540, a picture ending at row 60 stays clear, while one starting
        // at 540 counts as meeting the band because of the extra line.
        return r.Y < page.Bottom + 1 && r.Y + r.H > page.Top;
    });
}

// The index is checked again on each call because the count may have shrunk since the last one. A
// random choice is stored, so Advance goes on from there; an empty `random` falls back to the
// running order.
int TSlideshowOrder::Pick(int count, bool randomize, const std::function<unsigned()>& random) {
    if (count <= 0) return -1;
    if (FIndex >= count || FIndex < 0) FIndex = 0;
    if (randomize && random) FIndex = static_cast<int>(random() % static_cast<unsigned>(count));
    return FIndex;
}

void TSlideshowOrder::Advance(int count) {
    if (count <= 0) {
        FIndex = 0;
        return;
    }
    FIndex = (FIndex + 1) % count;
}

std::vector<std::string> ListPictureFiles(const std::string& folder,
                                          const std::vector<std::string>& extensions) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return files;
    for (const fs::directory_entry& entry : it) {
        std::error_code fileError;
        if (!entry.is_regular_file(fileError)) continue;
        std::string ext = entry.path().extension().string();
        // Skips names without an extension and names that end in a bare dot.
        if (ext.size() < 2) continue;
        ext.erase(0, 1);
        // std::tolower is undefined for negative values, hence the unsigned char parameter.
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
            files.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting makes an index mean the same picture as long as the
    // folder does not change. The comparison is by bytes, so "Z.jpg" comes before "a.jpg".
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace trovela
