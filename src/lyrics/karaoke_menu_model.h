#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lyrics/karaoke_options.h"
#include "lyrics/lyric_timeline.h"

namespace trovela {

// The karaoke page's popup menu as data: every item in menu order with its submenu, its
// caption (a language key with its French text, or the plain caption when the language file
// names none), its shortcut and whether it is an on/off item. The window builds its widgets
// from this table; which item a shared shortcut reaches and what each on/off item toggles
// are decided here.
enum class TKaraCommand : std::uint8_t {
    Dir,
    Midi,
    Multimedia,
    Fonts,
    ActiveColor,
    PostActiveColor,
    NormalColor,
    SecondVoiceColor,
    Shadow,
    TextBox,
    TextBoxColor,
    BackColor,
    GradientColor,
    GradientOn,
    GradientVertical,
    SongPicture,
    EraseSongPicture,
    SongTile,
    SongStretch,
    SongStretchProportional,
    Centered,
    Frame,
    Slideshow,
    SlideshowDelay,
    IdlePicture,
    EraseIdlePicture,
    IdleTile,
    IdleStretch,
    IdleStretchProportional,
    Smooth,
    SmoothScroll,
    Synchro,
    FullScreen,
    AutoClose,
    Margins,
    Triggers,
    SaveLyrics,
    DelayMidi,
    DelayMp3,
    SynchroAtBottom,
    ControlTop,
    ChordRow,
    WindowsCharset,
    OneClick,
};

// What an item's change redraws.
enum class TKaraRedraw : std::uint8_t { None, Page, Backgrounds, Synchro, Panel, Geometry };

struct TKaraMenuItem {
    TKaraCommand Command;
    const char* Name;      // the item's object name
    const char* Submenu;   // "" for the top level; "BackColor/Gradient" for a nested one
    const char* Key;       // language key, "" when the caption is not translated
    const char* Caption;   // the French text of the key, or the plain caption
    const char* Suffix;    // appended to the looked-up text (" Midi"), usually ""
    const char* Shortcut;  // portable key text ("Ctrl+V", "Shift+F5"), "" for none
    bool Checkable;
    TKaraRedraw Redraw;
};

struct TKaraSubmenu {
    const char* Path;  // "Text Color", "BackColor", "BackColor/Gradient", "Image"
    const char* Name;
    const char* Key;
    const char* Caption;
};

// The items in menu order, and the submenus in the order they first appear.
const std::vector<TKaraMenuItem>& KaraMenuItems();
const std::vector<TKaraSubmenu>& KaraSubmenus();

// The shortcut each item really gets: when two items carry one, the first in menu order
// keeps it and the later one gets none.
std::vector<std::string> EffectiveShortcuts(const std::vector<TKaraMenuItem>& items);

// The value an on/off item shows and toggles; null for an item that is not on/off. The
// Windows character set lives in the timeline, every other value in the options.
bool* ToggleValue(TKaraCommand command, TKaraOptions& options, TLyricTimeline& timeline);

// One item by its command (every command has one item).
const TKaraMenuItem& KaraMenuItem(TKaraCommand command);

}  // namespace trovela
