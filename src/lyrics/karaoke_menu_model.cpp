/*
 * Holds the popup menu as two constant tables and answers questions about them. An item names its
 * submenu by path, and that path has to match an entry of the submenu table. A command links the
 * parts: KaraMenuItem finds its row, and ToggleValue finds the bool behind it in the options or
 * the timeline. Row order carries meaning, since EffectiveShortcuts gives a shared key to the
 * earlier row. Apart from the bools that ToggleValue hands out for writing, nothing here changes
 * after start-up.
 */
#include "lyrics/karaoke_menu_model.h"

#include <algorithm>
#include <stdexcept>

namespace trovela {

namespace {

using C = TKaraCommand;
using R = TKaraRedraw;

// The columns follow the field order of TKaraMenuItem. Moving a row can move a shortcut: Ctrl+V
// stands at SecondVoiceColor and GradientVertical, Ctrl+F4 at SlideshowDelay and AutoClose, and
// the first of each pair keeps it. A row marked checkable needs a case in ToggleValue, and the two
// lists agree now. Rows may share a language key; the suffix then tells them apart, as with "
// Midi" and " Mp3" for "delay".
const std::vector<TKaraMenuItem> kItems = {
    {C::Dir, "Dir", "", "vdir", "&Voir les Répertoires", "", "Ctrl+D", false, R::None},
    {C::Midi, "Midi", "", "vmidi", "Voir le tableau &Midi", "", "Ctrl+M", false, R::None},
    {C::Multimedia, "Multimedia", "", "", "Multimedia", "", "Ctrl+U", false, R::None},
    {C::Fonts, "Fonts", "", "font", "&Polices", "", "Ctrl+F", false, R::Page},
    {C::ActiveColor, "Active", "Text Color", "tactive", "Texte &Actif", "", "Ctrl+A", false,
     R::Page},
    {C::PostActiveColor, "PostActive", "Text Color", "tpostactive", "Texte &Post Actif", "",
     "Ctrl+P", false, R::Page},
    {C::NormalColor, "Normal", "Text Color", "normalt", "Texte &Normal", "", "Ctrl+N", false,
     R::Page},
    {C::SecondVoiceColor, "Secondvoice", "Text Color", "", "Second voice", "", "Ctrl+V", false,
     R::Page},
    {C::Shadow, "Ombre", "Text Color", "shadow", "&Ombre sous le texte", "", "Ctrl+O", true,
     R::Page},
    {C::TextBox, "Fondactif", "Text Color", "backact", "Couleur sur fond du texte actif", "", "",
     true, R::Page},
    {C::TextBoxColor, "CouleurFontactif", "Text Color", "backcol", "Choix couleur fond texte actif",
     "", "", false, R::Page},
    {C::BackColor, "Color", "BackColor", "color", "Couleur de &Fond", "", "Ctrl+X", false,
     R::Backgrounds},
    {C::GradientColor, "Initial", "BackColor", "color", "Couleur de &Fond", " Gradient", "Ctrl+Z",
     false, R::Backgrounds},
    {C::GradientOn, "Actif", "BackColor/Gradient", "actif", "&Actif", "", "Ctrl+G", true,
     R::Backgrounds},
    {C::GradientVertical, "Vertical", "BackColor/Gradient", "vertical", "&Vertical", "", "Ctrl+V",
     true, R::Backgrounds},
    {C::SongPicture, "File", "Image", "backsong", "&Fond sous les paroles", "", "F5", false,
     R::Backgrounds},
    {C::EraseSongPicture, "erase", "Image", "erase", "&Effacer", "", "F6", false, R::Backgrounds},
    {C::SongTile, "Tile", "Image", "tile", "&Mosaique", "", "F7", true, R::Backgrounds},
    {C::SongStretch, "Stretch", "Image", "stretch", "E&tendre", "", "F8", true, R::Backgrounds},
    {C::SongStretchProportional, "AStretch3", "Image", "stretchi", "E&tendre avec proportions", "",
     "", true, R::Backgrounds},
    {C::Centered, "centered", "Image", "center", "Centra&ge", "", "F9", true, R::Backgrounds},
    {C::Frame, "Cadre", "Image", "frame", "&Cadre", "", "F12", true, R::Backgrounds},
    {C::Slideshow, "Diaporama", "Image", "diaporama", "Diaporama", "", "F4", true, R::None},
    {C::SlideshowDelay, "delaidiap", "Image", "backgroundd", "Delai entres images", "", "Ctrl+F4",
     false, R::None},
    {C::IdlePicture, "defaut", "Image", "backdef", "&Fond a l'arret", "", "Shift+F5", false,
     R::Backgrounds},
    {C::EraseIdlePicture, "erased", "Image", "erase", "&Effacer", "", "Shift+F6", false,
     R::Backgrounds},
    {C::IdleTile, "DTile", "Image", "tile", "&Mosaique", "", "Shift+F7", true, R::Backgrounds},
    {C::IdleStretch, "DStretch", "Image", "stretch", "E&tendre", "", "Shift+F8", true,
     R::Backgrounds},
    {C::IdleStretchProportional, "AStretch4", "Image", "stretchi", "E&tendre avec proportions", "",
     "Shift+F9", true, R::Backgrounds},
    {C::Smooth, "Smooth", "", "smooth", "Smooth", "", "", true, R::Page},
    {C::SmoothScroll, "Scrool", "", "Scroll", "Smooth Scroll", "", "", true, R::Page},
    {C::Synchro, "Synchro", "", "synchro", "Barre de Synchro", "", "F11", true, R::Geometry},
    {C::FullScreen, "FulS1", "", "fullscreen", "Plein Ecran", "", "F10", false, R::None},
    {C::AutoClose, "AutoClose", "", "autoclose", "Fermeture &automatique", "", "Ctrl+F4", true,
     R::None},
    {C::Margins, "Marges", "", "marging", "Réglage des &Marges", "", "F2", true, R::Page},
    {C::Triggers, "Scroll", "", "scroll", "Réglage du &Roulement", "", "F3", true, R::Page},
    {C::SaveLyrics, "Savelyrics", "", "extract", "Extraire les &Paroles", "", "Ctrl+S", false,
     R::None},
    {C::DelayMidi, "Delay1", "", "delay", "&Delai paroles", " Midi", "", false, R::None},
    {C::DelayMp3, "Delaymp3", "", "delay", "&Delai paroles", " Mp3", "", false, R::None},
    {C::SynchroAtBottom, "SynchroatBottom", "", "sbar", "Synchro bar en bas", "", "", true,
     R::Geometry},
    {C::ControlTop, "Control", "", "controltop", "Controle en haut", "", "", true, R::Geometry},
    {C::ChordRow, "Chord", "", "chord", "Afficher les Accords", "", "", true, R::Page},
    {C::WindowsCharset, "FonteWindows", "", "fontstyle", "&Fonte Windows", "", "", true, R::Page},
    {C::OneClick, "Oneclick", "", "clickstyle", "Mode One Click", "", "", true, R::None},
};

// Path is the text that the items' Submenu column must repeat exactly. "BackColor" comes before
// "BackColor/Gradient", so a parent can be created before the submenu nested in it.
const std::vector<TKaraSubmenu> kSubmenus = {
    {"Text Color", "TextColor", "textcolor", "Couleurs &Texte"},
    {"BackColor", "BackColor", "color", "Couleurs de &Fond"},
    {"BackColor/Gradient", "Gradient", "", "&Gradient"},
    {"Image", "Image", "picture", "&Images"},
};

}  // namespace

// The reference is to a constant table that lives until the program ends, so callers may keep
// pointers to its rows.
const std::vector<TKaraMenuItem>& KaraMenuItems() {
    return kItems;
}

const std::vector<TKaraSubmenu>& KaraSubmenus() {
    return kSubmenus;
}

// The result has one entry per item at the same index, so both lists can be walked together. In
// the menu's own table GradientVertical gets an empty text, because SecondVoiceColor took Ctrl+V
// before it.
std::vector<std::string> EffectiveShortcuts(const std::vector<TKaraMenuItem>& items) {
    std::vector<std::string> result;
    std::vector<std::string> taken;
    for (const TKaraMenuItem& item : items) {
        // As a std::string the key is compared by its characters, not by pointer. The match is
        // exact, so the same key in another spelling or letter case would count as a different
        // one.
        const std::string key = item.Shortcut;
        if (key.empty() || std::find(taken.begin(), taken.end(), key) != taken.end()) {
            // An empty entry is still added; leaving it out would shift every later shortcut to
            // the wrong item.
            result.emplace_back();
        } else {
            taken.push_back(key);
            result.push_back(key);
        }
    }
    return result;
}

// The pointer leads into the caller's own `o` or `t` and is valid only as long as that object.
// Writing through it changes a single flag: turning SongTile on while SongStretch is on leaves
// both set, and SongPictureMode then reports Stretched. SetSongPictureMode and SetIdlePictureMode
// are the calls that keep the modes exclusive.
bool* ToggleValue(TKaraCommand command, TKaraOptions& o, TLyricTimeline& t) {
    switch (command) {
        case C::Shadow:
            return &o.Shadow;
        case C::TextBox:
            return &o.TextBox;
        case C::GradientOn:
            return &o.Gradient;
        case C::GradientVertical:
            return &o.VerticalGradient;
        case C::SongTile:
            return &o.SongTile;
        case C::SongStretch:
            return &o.SongStretch;
        case C::SongStretchProportional:
            return &o.SongStretchProportional;
        case C::Centered:
            return &o.Centered;
        case C::Frame:
            return &o.Frame;
        case C::Slideshow:
            return &o.Slideshow;
        case C::IdleTile:
            return &o.IdleTile;
        case C::IdleStretch:
            return &o.IdleStretch;
        case C::IdleStretchProportional:
            return &o.IdleStretchProportional;
        case C::Smooth:
            return &o.Smooth;
        case C::SmoothScroll:
            return &o.SmoothScroll;
        case C::Synchro:
            return &o.SynchroVisible;
        case C::AutoClose:
            return &o.AutoClose;
        // ShowMargins and ShowTriggers are not copied by ApplyKaraSettings or StoreKaraSettings,
        // so these two switches do not pass through the settings there.
        case C::Margins:
            return &o.ShowMargins;
        case C::Triggers:
            return &o.ShowTriggers;
        case C::SynchroAtBottom:
            return &o.SynchroAtBottom;
        case C::ControlTop:
            return &o.ControlTop;
        case C::ChordRow:
            return &o.ChordRow;
        case C::WindowsCharset:
            return &t.WindowsCharset;
        case C::OneClick:
            return &o.OneClick;
        // Plain actions such as Dir or FullScreen end here. So would a new on/off command without
        // a case, and the compiler's check for unhandled enumerators is usually silent when there
        // is a default, so callers must test for null.
        default:
            return nullptr;
    }
}

// Searches the table from the top, so the position of a row does not have to equal the value of
// its command.
const TKaraMenuItem& KaraMenuItem(TKaraCommand command) {
    for (const TKaraMenuItem& item : kItems)
        if (item.Command == command) return item;
    // Reached only when an enumerator has no row. Nothing checks this at compile time, so a new
    // command needs its row in kItems before it is looked up.
    throw std::logic_error("karaoke menu: command without an item");
}

}  // namespace trovela
