#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lyrics/karaoke_options.h"
#include "lyrics/lyric_timeline.h"

namespace trovela {

// Where the karaoke window's background goes: the two-colour gradient, the song picture and
// the idle picture in each placement mode, and the slideshow's order. Sizes only, no
// pixels: the background painter (lyrics/ui) draws what these decide.

struct TBackRect {
    int X = 0;
    int Y = 0;
    int W = 0;
    int H = 0;
    bool operator==(const TBackRect&) const = default;
};

// The colour of step i of a gradient of n steps from c1 (step 0) towards c2: each channel is
// (c1 * (n - i) + c2 * i) / n in integers. A gradient along a length of L pixels has L - 1
// steps and fills one row or column per step; with fewer than 1 step nothing is drawn.
TLyricColor GradientStep(TLyricColor c1, TLyricColor c2, int n, int i);
int GradientSteps(bool vertical, int width, int height);

enum class TPictureMode : std::uint8_t { Plain, Tiled, Stretched, Proportional };

TPictureMode SongPictureMode(const TKaraOptions& options);
TPictureMode IdlePictureMode(const TKaraOptions& options);
// Choosing a mode clears the other two of the same picture (Plain clears all three).
void SetSongPictureMode(TKaraOptions& options, TPictureMode mode);
void SetIdlePictureMode(TKaraOptions& options, TPictureMode mode);

// What a background needs to know of the page.
struct TBackPage {
    int BufferWidth = 0;  // the background image
    int BufferHeight = 0;
    int PaintWidth = 0;  // the paint box
    int PaintHeight = 0;
    int Top = 0;  // the margins in pixels
    int Bottom = 0;
    int Left = 0;
    int Right = 0;
};

// Rectangles the picture (w x h) is drawn into, scaled to each; several for a tiled picture.
// Empty when the picture is empty.
std::vector<TBackRect> PlaceSongPicture(TPictureMode mode, bool centered, int w, int h,
                                        const TBackPage& page);
std::vector<TBackRect> PlaceIdlePicture(TPictureMode mode, int w, int h, const TBackPage& page);

// Whether the song background under the text band (top to bottom margin) is the same in
// every row: a plain colour or a horizontal gradient, and no picture reaching the band. The smooth
// scroll then moves the drawn page instead of drawing it again.
bool TextBandRowsUniform(const TKaraOptions& options, bool hasPicture,
                         const std::vector<TBackRect>& pictureRects, const TBackPage& page);

// The slideshow's walk through the pictures of a folder. Threads: UI thread only.
class TSlideshowOrder {
  public:
    // The index of the picture to show among `count` (-1 when there is none): an index at or
    // past the end starts again at 0; with `randomize` a random index is taken.
    int Pick(int count, bool randomize, const std::function<unsigned()>& random);
    // After a picture was shown, or failed to load: on to the next, modulo the count.
    void Advance(int count);
    void Reset() { FIndex = 0; }
    int Index() const { return FIndex; }

  private:
    int FIndex = 0;
};

// The picture files of a folder whose extension (lower case, without the dot) is one of
// `extensions`, sorted by name; empty when the folder cannot be read.
std::vector<std::string> ListPictureFiles(const std::string& folder,
                                          const std::vector<std::string>& extensions);

}  // namespace trovela
