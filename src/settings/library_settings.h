#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_store.h"

namespace trovela {

// Registry keys of the library window, below the program's root.
inline constexpr std::string_view kZoraKey = "Zora\\Zora";
inline constexpr std::string_view kSizePosKey = "Zora\\SizePos";
inline constexpr std::string_view kDirKey = "Zora\\Dir";
inline constexpr std::string_view kJukeKey = "Zora\\Juke";
inline constexpr std::string_view kPageKey = "Zora\\Page";
inline constexpr std::string_view kKaraKey = "Kara";

// A font as the settings keep it: colours are 0x00BBGGRR values or system colour codes.
struct FontSettings {
    std::string name;
    std::int32_t color = 0;
    std::int32_t size = 8;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;

    bool operator==(const FontSettings&) const = default;
};

// The library (main) window's settings: the groups "Zora\Zora", "Zora\SizePos", "Zora\Juke",
// "Zora\Dir" and "Zora\Page". The members start at the program's defaults; the window puts
// its own design values (place, print font, tree width, tool bars) in before LoadSettings.
// Plain data: the window applies it to its controls.
struct LibrarySettings {
    // "Zora\Zora"
    std::string locale;          // Locale: the language section; empty until one is chosen
    bool autoSave = true;        // Auto: closing the window saves the settings
    std::int32_t ansi = 1;       // Ansi: kept and written back as it was read
    std::string extPlayer;       // ExtPlayer: the external MIDI player program
    bool internalPlayer = true;  // Internal: songs play in the built-in player
    FontSettings listFont{"MS Sans Serif", 0, 7};
    FontSettings printFont{"MS Sans Serif", 0, 8};  // a copy of the window's font at start
    std::string separator = ",";                    // field separator of the song listing file
    bool associateMidi = false;  // amidi, akar, amp3: check marks of the association menu
    bool associateKar = false;
    bool associateMp3 = false;
    std::int32_t fade = 10;    // FadeStep: ms per fade-out step (0 none, 50 slow, 10 fast)
    std::int32_t monitor = 3;  // default monitor: 0 desktop, 1 primary, 2 main's, 3 active's
    std::int32_t choiceImage =
        4;                      // picture search order: "A B C", "A C B", "B A C", "C A B", "B A"
    bool firstImages = false;   // firstI
    bool ignoreImages = false;  // ignoreI

    // "Zora\SizePos"
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t width = 640;
    std::int32_t height = 480;
    std::array<std::int32_t, 4> toolbarLeft{0, 0, 0, 0};  // toolbar1 .. toolbar4

    // "Zora\Juke"
    std::vector<std::string> catalogues;  // Dir: the catalogue box's files
    std::int32_t selectedCatalogue = -1;  // iSelected
    std::int32_t songDelay = 0;           // Delay: seconds between two jukebox songs

    // "Zora\Dir"
    std::int32_t panelTree = 180;            // width of the folder tree's panel
    std::array<std::string, 4> paneFolders;  // Dir1 .. Dir4; never empty after loading
    std::int32_t currentPane = 0;            // Current: 1 to 4, 0 none
    bool zipAsFolders = true;                // Zip
    bool subFolders = false;                 // subdir

    // "Zora\Page"
    std::int32_t activePage = 0;  // 0 directories, 1 catalogues, 2 log

    bool operator==(const LibrarySettings&) const = default;
};

// Reads the library window's groups over `settings` (the defaults at start, the values in use
// after a reset): "Zora\Zora", "Zora\SizePos", "Zora\Juke" (then drops catalogues whose file no
// longer exists), "Zora\Dir" (created when missing), "Zora\Page". A missing key skips its
// group. Inside a group a missing or non-integer integer ends the group and everything after
// it keeps its value; a missing text reads as empty and reading goes on. The print font, from
// pFontColor to pFontName, is a group of its own inside "Zora\Zora": a gap there ends only
// the print font. Each font's four styles take effect together, from a style set that starts
// empty. The pane folders start empty (new pane records) and an empty one becomes `appDir`.
// The caller makes `settings.locale` the current locale.
void LoadSettings(RegistryStore& store, LibrarySettings& settings, const std::string& appDir);

// With `write` false does nothing (auto-save off). Otherwise writes the five groups in their
// order, creating missing keys, and saves the settings file. Throws EFCreateError when the
// file cannot be written (the values stay in the store). `Locale` is written only when
// `settings.locale` is not empty, so an unchosen language never hides a chosen one.
void FormSave(bool write, RegistryStore& store, const LibrarySettings& settings);

// The "Reset" menu entry after its confirmation: "Kara" and "Zora\Dir" are emptied with
// everything below them, and the window places of the karaoke window, the console and the
// library window are written back, then the file is saved (a failure to save is ignored;
// the next save writes the file again).
void ResetRegistry(RegistryStore& store);

// The whole reset: `confirmed` is the answer to its warning box. Either way the settings are
// read again, so a cancelled reset still brings back what is stored.
void ResetSettings(bool confirmed, RegistryStore& store, LibrarySettings& settings,
                   const std::string& appDir);

// The catalogue list's text form: entries separated by commas, an entry holding a blank, a
// comma or a double quote (or an empty one) enclosed in double quotes with its quotes doubled.
// Unquoted blanks separate entries, as the list format has it.
std::vector<std::string> SplitCommaText(std::string_view text);
std::string JoinCommaText(const std::vector<std::string>& entries);

}  // namespace trovela
