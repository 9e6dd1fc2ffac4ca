#pragma once

#include "lyrics/lyric_timeline.h"

namespace trovela {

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

    int TitleDelay = 0;  // milliseconds the title page stays up ("titledelay")
    int Mp3Delay = 0;    // tenths of a second ("DelayMp3")
};

}  // namespace trovela
