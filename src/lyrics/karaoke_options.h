#pragma once

#include <cstdint>
#include <string>

#include "lyrics/lyric_timeline.h"

namespace trovela {

// What the picture area above the lyrics shows: live video from a camera ("CAM/TV"), a video
// file ("VIDEO") or the background picture ("IMAGE"). None while a camera that failed to
// start left no mode on.
enum class TMediaMode : std::uint8_t { None, Tv, Video, Img };

// Options of the karaoke window that change what the page looks like and how it moves.
// Margins and trigger lines are percentages (see ComputePageGeometry in page_geometry.h).
// Plain values: the page model reads them, the window and its settings dialogs write them,
// all on the UI thread.
struct TKaraOptions {
    int MargeTop = 10;
    int MargeBottom = 90;
    int MargeLeft = 10;
    int MargeRight = 90;
    int TriggerTop = 30;
    int TriggerBottom = 70;
    int ImgMargeTop = 10;  // top margin kept for picture backgrounds

    bool Smooth = true;        // colour wipe ("Smooth")
    bool SmoothScroll = true;  // page slides up ("Scrool")
    bool Shadow = true;        // "Ombre"
    bool TextBox = false;      // opaque box behind the text ("Fond actif")
    TLyricColor TextBoxColor = 0x000000;
    bool ShowMargins = false;   // margin lines shown and draggable ("Marges", F2)
    bool ShowTriggers = false;  // trigger lines shown and draggable ("Scroll", F3)
    bool ChordRow = true;
    bool SynchroVisible = true;
    bool SynchroAtBottom = false;
    bool ControlTop = false;  // control panel at the top ("Control")
    bool Pin = true;          // control panel pinned ("Top")
    bool AutoClose = false;
    bool OneClick = false;

    TLyricColor BackColor = kLyricNavy;
    bool Gradient = true;
    bool VerticalGradient = false;
    TLyricColor GradientColor = kLyricBlue;
    TLyricColor PanelColor = kLyricNavy;

    // Pictures behind the lyrics: the song picture's mode and the idle picture's mode (the
    // stretch and tile modes of one picture exclude each other), the frame over the margins.
    bool SongTile = false;                 // "Tile"
    bool SongStretch = false;              // "Stretch"
    bool SongStretchProportional = false;  // "StretchI"
    bool Centered = false;                 // song picture uses the whole height
    bool Frame = false;                    // the margins' rectangle stays plain ("Cadre")
    bool IdleTile = false;                 // "DTile"
    bool IdleStretch = false;              // "DStretch"
    bool IdleStretchProportional = false;  // "SStretch"
    std::string BackImage;                 // the user's song background
    std::string BackPath;                  // its folder, or the folder picture's
    std::string DefaultImage;              // the idle picture
    std::string PictureFolder;             // last folder of the picture chooser ("Idir")
    std::string LyricsFolder;              // folder offered by "Save lyrics" ("initidir")
    std::string PanelWallpaper;            // control panel picture ("backpanel")
    bool Slideshow = false;                // "diaporama"
    int BackDelay = 0;                     // slideshow interval, ms

    int VideoMargeTop = 50;  // top margins kept for video and camera backgrounds
    int TvMargeTop = 50;
    TMediaMode MediaMode = TMediaMode::Img;  // the picture area's mode; a dragged top margin
                                             // is kept as this mode's share
    int FontPitch = 0;  // font values kept as the font dialog left them
    int FontPixels = 96;

    int TitleDelay = 0;  // milliseconds the title page stays up ("titledelay")
    int Mp3Delay = 0;    // tenths of a second ("DelayMp3")
};

}  // namespace trovela
