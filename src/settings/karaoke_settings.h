#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/registry_store.h"

namespace trovela {

// The settings kept in the registry key "Kara": the karaoke window's look and behaviour and,
// on their behalf, the player console's, the piano window's and the MP3 player's. Members are
// in the order the values are read and written; each starts at the value the window has when
// the registry holds nothing (colours are 0x00BBGGRR). Plain data: the windows apply it.
struct KaraSettings {
    std::int32_t pianoTop = 0;  // PianoTop, PianoLeft: the piano window's place
    std::int32_t pianoLeft = 0;
    std::int32_t top = 0;  // Top, Left, Width, Height: the karaoke window's place
    std::int32_t left = 0;
    std::int32_t width = 559;  // a 543 x 326 client area with its frame
    std::int32_t height = 364;
    std::int32_t consoleTop = 0;  // pTop, pLeft, pWidth, pHeight: the console's place
    std::int32_t consoleLeft = 0;
    std::int32_t consoleWidth = 760;
    std::int32_t consoleHeight = 515;
    bool songTile = false;                // Tile: song background tiled
    bool idleTile = false;                // DTile: idle background tiled
    std::string pictureFolder;            // Idir: last folder of the picture chooser
    std::int32_t backColor = 0x800000;    // BackColor: navy
    std::int32_t activeColor = 0x0000FF;  // ActiveColor: red
    std::int32_t postColor = 0x00FF00;    // PostColor: lime
    bool shadow = true;                   // Shadow
    bool autoClose = false;               // AutoClose: hide the window at the end of a song
    bool gradient = true;                 // Gradient
    bool verticalGradient = false;        // Orientation
    bool synchro = true;                  // Synchro: synchro bar shown
    std::int32_t outport = 0;             // outport: the console's output choice (-1 reads as 0)
    // outport0 .. outport15: device per channel, -1 the MIDI mapper. The sixteen are one
    // nested group: when any is missing all take device 0, the built-in synthesizer.
    std::array<std::int32_t, 16> channelPorts{};
    std::string backImage;              // BackImage: song background picture
    std::string backPath;               // BackPath: folder of the per-folder picture
    std::string defaultImage;           // DefaultImage: idle background picture
    std::int32_t fontColor = 0x00FFFF;  // FontColor: yellow, the lyric (normal) colour
    std::int32_t color2 = 0xFFFF00;     // Color2: second voice
    std::int32_t fontHeight = -24;      // FontHeight, FontPitch, FontPixels, FontSize
    std::int32_t fontPitch = 0;         // 0 default, 1 variable, 2 fixed
    std::int32_t fontPixels = 96;       // pixels per inch
    std::int32_t fontSize = 18;         // points; applied after the height
    bool fontBold = false;
    bool fontItalic = false;
    bool fontUnderline = false;
    bool fontStrikeout = false;
    std::string fontName = "Comic Sans MS";
    bool startPaused = false;    // sinp: the console starts songs paused
    std::int32_t margeTop = 10;  // MargeTop, MargeBottom, MargeLeft, MargeRight: percent
    std::int32_t margeBottom = 90;
    std::int32_t margeLeft = 10;
    std::int32_t margeRight = 90;
    std::int32_t triggerTop = 30;  // TriggerTop, TriggerBottom: percent
    std::int32_t triggerBottom = 70;
    bool frame = false;                       // frame
    bool centered = false;                    // centered
    std::int32_t gradientColor = 0xFF0000;    // CGradient: blue
    std::int32_t midiDelay = 0;               // Delay: ticks
    std::int32_t mp3Delay = 0;                // DelayMp3: tenths of a second
    bool pinned = true;                       // pin: the control panel stays shown
    bool controlAtTop = false;                // control
    bool sendSysex = false;                   // sysex: the console sends system-exclusive events
    std::string lyricsFolder;                 // initidir: folder offered by "Save lyrics"
    std::int32_t backDelay = 0;               // backdelay: slideshow delay, ms
    std::int32_t titleDelay = 0;              // titledelay: title wait, ms
    bool slideshow = false;                   // diaporama
    std::int32_t resetKind = 3;               // cbsysex: 0 GM, 1 GS, 2 XG, 3 none
    bool chordRow = true;                     // chord
    std::int32_t panelColor = 0x800000;       // colpane: navy
    bool textBox = false;                     // fondfonte: coloured box behind the active text
    std::int32_t textBoxColor = 0;            // fondcolor
    std::array<std::int8_t, 64> equalizer{};  // equalizer: 32 left bands, then 32 right; flat
    bool equalizerActive = false;             // activequalizer
    bool synchroAtBottom = false;             // synchrobar
    std::int32_t videoMargeTop = 50;          // VidMargeTop, TvMargeTop, ImgMargeTop: percent
    std::int32_t tvMargeTop = 50;
    std::int32_t imageMargeTop = 10;
    bool autoCloseConsole = false;         // AutoCloseMidi: the console hides at the end of a song
    bool oneClick = false;                 // OneClick
    std::string panelWallpaper;            // backpanel
    std::int32_t vocalAmount = 100;        // fader21: percent
    bool vocalRemove = false;              // removevocal
    std::int32_t echoSpeedLevel = 100;     // fader19: percent
    bool echo = false;                     // echo
    std::int32_t effectGain = 100;         // volv: percent
    bool directSound = false;              // dsound
    bool smooth = true;                    // Smooth: colour wipe
    bool songStretch = false;              // Stretch
    bool idleStretch = false;              // DStretch
    bool idleStretchProportional = false;  // SStretch
    bool songStretchProportional = false;  // StretchI
    bool smoothScroll = true;              // Scroll

    bool operator==(const KaraSettings&) const = default;
};

// Reads "Kara" over `settings` in the order of its members. The first value that is missing
// or of another type ends the reading and every later member keeps its value (so a first
// start, or a key emptied by the settings reset, keeps every default). A missing key reads
// nothing. The window applies its own follow-ups (fonts, pictures, the picture top margin).
void ReadKaraSettings(const RegistryStore& store, KaraSettings& settings);

// Writes every value of "Kara" in order, creating the key, and saves the settings file.
// Errors are not reported to the user: false when the file could not be written.
bool WriteKaraSettings(RegistryStore& store, const KaraSettings& settings);

// The console writes some of its values as soon as they change: the output choice with the
// sixteen channel devices, and single on/off values ("sinp", "sysex", "AutoCloseMidi").
// Both save the file; false when it could not be written.
bool WriteChannelPorts(RegistryStore& store, std::int32_t outport,
                       const std::array<std::int32_t, 16>& channelPorts);
bool WriteKaraInteger(RegistryStore& store, std::string_view name, std::int32_t value);
// A binary value (the MP3 equalizer table) written as it changes; saves the file.
bool WriteKaraBinary(RegistryStore& store, std::string_view name, std::span<const std::uint8_t> bytes);

}  // namespace trovela
