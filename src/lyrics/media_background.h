#pragma once

#include <string>
#include <string_view>

#include "lyrics/background_layout.h"
#include "lyrics/karaoke_options.h"

namespace trovela {

// The picture area above the lyrics and what fills it: a still picture, a camera or a video
// file. These are the decisions only (which mode, how much of the window each mode takes,
// where the video goes, what the video controls do); the multimedia window and the karaoke
// window (lyrics/ui) hold the players and draw what these decide.
//
// Threads: UI thread only.

// The slot of `mode`'s share of the window height (VidMargeTop, TvMargeTop, ImgMargeTop);
// null for TMediaMode::None.
int* MediaShare(TKaraOptions& options, TMediaMode mode);

// The share of the client height the picture area takes, in percent rounded to the nearest
// (0 for an empty client).
int PictureAreaShare(int pictureHeight, int clientHeight);

// Choosing a mode. The mode left keeps the share its picture area has now; the mode entered
// gives the top margin its own share back. A camera that did not start (`entered` false)
// leaves no mode on and the margin as it was. Returns the mode now on.
TMediaMode SwitchMediaMode(TKaraOptions& options, TMediaMode target, bool entered,
                           int pictureHeight, int clientHeight);

// Where the camera's picture goes: T is the picture area's top (below a control panel shown
// at the top), H the picture area's height less T and 4, W = H * 133 / 100 (4:3), centred on
// the page's width, 4 pixels under T. Empty when the area is too small.
TBackRect PlaceCapture(int areaTop, int pictureHeight, int pageWidth);

// Where the video goes. In VIDEO mode it fills the picture area from its top down, as wide
// as the page; outside VIDEO mode a video song (a file open and not stopped) covers the whole
// page; otherwise the video is not shown (an empty rectangle).
TBackRect PlaceMediaControl(TMediaMode mode, bool songPlaying, int areaTop, int pictureHeight,
                            int pageWidth, int pageHeight);

// A picture of w x h drawn as large as it fits into `box` with its proportions kept, centred.
TBackRect FitKeepingAspect(const TBackRect& box, int w, int h);

// The number of plays the "Loop" box asks for: 9999 on, 1 off.
int VideoPlayCount(bool loop);
// A video song from the library plays once whatever "Loop" says, so that its end moves the
// jukebox on; the background video of VIDEO mode follows "Loop".
int VideoPlayCount(bool loop, bool song);

// What a text of the file box opens: an existing file (its path), the audio CD ("CDAUDIO:")
// or the DVD ("DVD:"), as the address the media player takes; empty for any other text,
// which is ignored (a path typed letter by letter opens once it names a file).
std::string VideoSourceOf(std::string_view text, bool fileExists);

}  // namespace trovela
