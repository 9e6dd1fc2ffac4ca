/*
 * Loads, saves and resets the library window's settings, with one reader function for each
 * registry key. LoadSettings runs the readers over the caller's values, then mends what they
 * leave: catalogues without a file are dropped and empty pane folders become `appDir`. FormSave
 * writes the values back under the same names and lets a failed save reach its caller, whereas
 * ResetRegistry ignores one. The catalogue list is kept as a single text, which JoinCommaText
 * builds and SplitCommaText takes apart.
 */
#include "settings/library_settings.h"

#include <filesystem>
#include <system_error>

#include "platform/exception.h"
#include "settings/registry_group.h"

namespace trovela {

namespace {

// Blanks and control characters separate unquoted entries of the list format.
bool IsBlank(char c) {
    // The cast keeps bytes from 0x80 up, such as those of UTF-8 letters, from turning negative
    // where char is signed and so counting as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

// The four styles of a font are read into a set that starts empty and is applied only when
// all four were read: a gap in the middle leaves the font's style as it was.
void ReadStyles(RegistryGroupReader& group, const char* prefix, FontSettings& font) {
    // The prefix selects the font: "Font" leads to "FontBold", "pFont" to "pFontBold".
    const std::string p(prefix);
    std::int32_t bold = 0, italic = 0, underline = 0, strikeout = 0;
    group.Integer(p + "Bold", bold);
    group.Integer(p + "Italic", italic);
    group.Integer(p + "Underline", underline);
    group.Integer(p + "Strikeout", strikeout);
    // Also false when the group had ended before the styles, since the reader carries its state
    // from call to call.
    if (!group.Reading()) return;
    // Only the value 1 switches a style on.
    font.bold = bold == 1;
    font.italic = italic == 1;
    font.underline = underline == 1;
    font.strikeout = strikeout == 1;
}

// Must store exactly 1 for a style that is on, as ReadStyles takes any other number as off.
void WriteStyles(RegistryStore& store, std::string_view key, const char* prefix,
                 const FontSettings& font) {
    const std::string p(prefix);
    store.WriteInteger(key, p + "Bold", font.bold ? 1 : 0);
    store.WriteInteger(key, p + "Italic", font.italic ? 1 : 0);
    store.WriteInteger(key, p + "Underline", font.underline ? 1 : 0);
    store.WriteInteger(key, p + "Strikeout", font.strikeout ? 1 : 0);
}

// The error_code form answers false for a path that cannot be examined instead of throwing, so a
// catalogue on an absent drive counts as gone.
bool IsExistingFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Drops the catalogues whose file is gone. The selected catalogue stays selected when it is
// still there; when it is the one dropped, nothing is selected.
void RemoveMissingCatalogues(LibrarySettings& s) {
    std::vector<std::string> kept;
    std::int32_t selected = -1;
    for (std::size_t i = 0; i < s.catalogues.size(); ++i) {
        if (!IsExistingFile(s.catalogues[i])) continue;
        // The selection follows its file to the new index. With A, B and C stored, C selected (2)
        // and B gone, kept holds one entry when C is reached, so the selection becomes 1. A stored
        // -1 matches no index.
        if (static_cast<std::int32_t>(i) == s.selectedCatalogue)
            selected = static_cast<std::int32_t>(kept.size());
        kept.push_back(std::move(s.catalogues[i]));
    }
    s.catalogues = std::move(kept);
    s.selectedCatalogue = selected;
}

void ReadZora(const RegistryStore& store, LibrarySettings& s) {
    RegistryGroupReader group(store, kZoraKey, MissingText::ReadsEmpty);
    if (!group.Reading()) return;
    // FormSave leaves Locale out while no language is chosen. The values after it are still read,
    // because a missing text does not end a ReadsEmpty group.
    group.Text("Locale", s.locale);
    group.Bool("Auto", s.autoSave);
    group.Integer("Ansi", s.ansi);
    group.Text("ExtPlayer", s.extPlayer);
    group.Bool("Internal", s.internalPlayer);
    group.Text("FontName", s.listFont.name);
    group.Integer("FontColor", s.listFont.color);
    group.Integer("FontSize", s.listFont.size);
    ReadStyles(group, "Font", s.listFont);
    // A gap up to here skips the print font as well; its separate reader would not know of it.
    if (!group.Reading()) return;

    // The print font is a group of its own: a gap in it ends only the print font.
    RegistryGroupReader print(store, kZoraKey, MissingText::ReadsEmpty);
    print.Integer("pFontColor", s.printFont.color);
    print.Integer("pFontSize", s.printFont.size);
    ReadStyles(print, "pFont", s.printFont);
    print.Text("pFontName", s.printFont.name);

    // Back to the outer reader, which a gap in the print font has not stopped.
    group.Text("Separator", s.separator);
    group.Bool("amidi", s.associateMidi);
    group.Bool("akar", s.associateKar);
    group.Bool("amp3", s.associateMp3);
    group.Integer("fade", s.fade);
    group.Integer("Monitor", s.monitor);
    group.Integer("choiceImage", s.choiceImage);
    group.Bool("firstI", s.firstImages);
    group.Bool("ignoreI", s.ignoreImages);
}

void ReadSizePos(const RegistryStore& store, LibrarySettings& s) {
    RegistryGroupReader group(store, kSizePosKey, MissingText::ReadsEmpty);
    // All values of this group are numbers, so a gap splits it: without Width, Top and Left still
    // come from the store while the size and the tool bars keep the caller's values.
    group.Integer("Top", s.top);
    group.Integer("Left", s.left);
    group.Integer("Width", s.width);
    group.Integer("Height", s.height);
    for (std::size_t i = 0; i < s.toolbarLeft.size(); ++i)
        group.Integer("toolbar" + std::to_string(i + 1), s.toolbarLeft[i]);
}

void ReadJuke(const RegistryStore& store, LibrarySettings& s) {
    RegistryGroupReader group(store, kJukeKey, MissingText::ReadsEmpty);
    // Keeps the caller's catalogues when the key is missing. Past this point a missing Dir reads
    // as an empty text and clears the list.
    if (!group.Reading()) return;
    std::string list;
    group.Text("Dir", list);
    if (group.Reading()) s.catalogues = SplitCommaText(list);
    // The index counts in the list as stored, so LoadSettings may drop missing catalogues only
    // after this has been read.
    group.Integer("iSelected", s.selectedCatalogue);
    group.Integer("Delay", s.songDelay);
}

void ReadDir(RegistryStore& store, LibrarySettings& s) {
    // The only reader that changes the store, which is why LoadSettings needs a writable one.
    store.CreateKey(kDirKey);
    RegistryGroupReader group(store, kDirKey, MissingText::ReadsEmpty);
    // Read first, so an emptied key ends the group at once and the panes stay as LoadSettings
    // prepared them.
    group.Integer("PanelTree", s.panelTree);
    for (std::size_t i = 0; i < s.paneFolders.size(); ++i)
        group.Text("Dir" + std::to_string(i + 1), s.paneFolders[i]);
    group.Integer("Current", s.currentPane);
    group.Bool("Zip", s.zipAsFolders);
    group.Bool("subdir", s.subFolders);
}

void ReadPage(const RegistryStore& store, LibrarySettings& s) {
    RegistryGroupReader group(store, kPageKey, MissingText::ReadsEmpty);
    group.Integer("Active", s.activePage);
}

}  // namespace

void LoadSettings(RegistryStore& store, LibrarySettings& settings, const std::string& appDir) {
    ReadZora(store, settings);
    ReadSizePos(store, settings);
    ReadJuke(store, settings);
    RemoveMissingCatalogues(settings);
    // New pane records start without a folder, and the zip option at its default.
    settings.zipAsFolders = true;
    // Without this, a reload after a reset would keep the folders in use, since the emptied key no
    // longer replaces them.
    for (std::string& folder : settings.paneFolders) folder.clear();
    ReadDir(store, settings);
    // Runs whether or not the group was read to its end, so panes beyond a gap get a folder too.
    for (std::string& folder : settings.paneFolders)
        if (folder.empty()) folder = appDir;
    ReadPage(store, settings);
}

void FormSave(bool write, RegistryStore& store, const LibrarySettings& s) {
    if (!write) return;

    // The order inside a key is free, as values are found by name: FontName is written after the
    // styles but read before them.
    store.CreateKey(kZoraKey);
    store.WriteInteger(kZoraKey, "Auto", s.autoSave ? 1 : 0);
    store.WriteInteger(kZoraKey, "Ansi", s.ansi);
    store.WriteText(kZoraKey, "ExtPlayer", s.extPlayer);
    store.WriteInteger(kZoraKey, "Internal", s.internalPlayer ? 1 : 0);
    store.WriteInteger(kZoraKey, "FontColor", s.listFont.color);
    store.WriteInteger(kZoraKey, "FontSize", s.listFont.size);
    WriteStyles(store, kZoraKey, "Font", s.listFont);
    store.WriteText(kZoraKey, "FontName", s.listFont.name);
    if (!s.locale.empty()) store.WriteText(kZoraKey, "Locale", s.locale);
    store.WriteInteger(kZoraKey, "pFontColor", s.printFont.color);
    store.WriteInteger(kZoraKey, "pFontSize", s.printFont.size);
    WriteStyles(store, kZoraKey, "pFont", s.printFont);
    store.WriteText(kZoraKey, "pFontName", s.printFont.name);
    store.WriteText(kZoraKey, "Separator", s.separator);
    store.WriteInteger(kZoraKey, "amidi", s.associateMidi ? 1 : 0);
    store.WriteInteger(kZoraKey, "akar", s.associateKar ? 1 : 0);
    store.WriteInteger(kZoraKey, "amp3", s.associateMp3 ? 1 : 0);
    store.WriteInteger(kZoraKey, "fade", s.fade);
    store.WriteInteger(kZoraKey, "Monitor", s.monitor);
    store.WriteInteger(kZoraKey, "choiceImage", s.choiceImage);
    store.WriteInteger(kZoraKey, "firstI", s.firstImages ? 1 : 0);
    store.WriteInteger(kZoraKey, "ignoreI", s.ignoreImages ? 1 : 0);

    store.CreateKey(kSizePosKey);
    store.WriteInteger(kSizePosKey, "Top", s.top);
    store.WriteInteger(kSizePosKey, "Left", s.left);
    store.WriteInteger(kSizePosKey, "Width", s.width);
    store.WriteInteger(kSizePosKey, "Height", s.height);
    for (std::size_t i = 0; i < s.toolbarLeft.size(); ++i)
        store.WriteInteger(kSizePosKey, "toolbar" + std::to_string(i + 1), s.toolbarLeft[i]);

    store.CreateKey(kDirKey);
    for (std::size_t i = 0; i < s.paneFolders.size(); ++i)
        store.WriteText(kDirKey, "Dir" + std::to_string(i + 1), s.paneFolders[i]);
    store.WriteInteger(kDirKey, "Current", s.currentPane);
    store.WriteInteger(kDirKey, "Zip", s.zipAsFolders ? 1 : 0);
    // ReadDir asks for this number first; if it were not written, the next load would lose the
    // pane folders as well.
    store.WriteInteger(kDirKey, "PanelTree", s.panelTree);
    store.WriteInteger(kDirKey, "subdir", s.subFolders ? 1 : 0);

    store.CreateKey(kJukeKey);
    store.WriteText(kJukeKey, "Dir", JoinCommaText(s.catalogues));
    store.WriteInteger(kJukeKey, "iSelected", s.selectedCatalogue);
    store.WriteInteger(kJukeKey, "Delay", s.songDelay);

    store.CreateKey(kPageKey);
    store.WriteInteger(kPageKey, "Active", s.activePage);

    store.Save();
}

void ResetRegistry(RegistryStore& store) {
    store.DeleteKey(kKaraKey);
    store.CreateKey(kKaraKey);
    store.DeleteKey(kDirKey);
    store.CreateKey(kDirKey);
    // These places repeat the defaults of KaraSettings, so the two have to change together.
    // PianoTop, which VisitKara asks for first, is not among them, so the next ReadKaraSettings
    // ends at once and leaves its caller's values.
    const std::pair<const char*, std::int32_t> kKaraPlaces[] = {
        {"Top", 0},  {"Left", 0},  {"Width", 559},  {"Height", 364},
        {"pTop", 0}, {"pLeft", 0}, {"pWidth", 760}, {"pHeight", 515}};
    for (const auto& [name, value] : kKaraPlaces) store.WriteInteger(kKaraKey, name, value);
    // Unlike the two keys above, this one is not deleted, so stored tool bar positions outlive the
    // reset.
    store.CreateKey(kSizePosKey);
    const std::pair<const char*, std::int32_t> kMainPlace[] = {
        {"Top", 0}, {"Left", 0}, {"Width", 640}, {"Height", 480}};
    for (const auto& [name, value] : kMainPlace) store.WriteInteger(kSizePosKey, name, value);
    try {
        store.Save();
    } catch (const Exception&) {
        // Errors while writing the reset are ignored; the store holds it and the next save
        // writes the file.
    }
}

void ResetSettings(bool confirmed, RegistryStore& store, LibrarySettings& settings,
                   const std::string& appDir) {
    if (confirmed) ResetRegistry(store);
    // Values the reset removed, such as PanelTree, are not put back to their defaults here; they
    // keep what `settings` holds.
    LoadSettings(store, settings, appDir);
}

// Each turn of the main loop takes one entry, then at most one comma with the blanks around it.
// The text a, b c therefore gives three entries: a, b and c.
std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> entries;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && IsBlank(text[i])) ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        std::string entry;
        if (text[i] == '"') {
            // A quoted entry runs to the next lone quote; a doubled quote stands for one.
            ++i;
            // When the closing quote is missing, the entry takes the rest of the text.
            while (i < text.size()) {
                if (text[i] == '"') {
                    // Looking one character ahead tells a doubled quote from the closing one:
                    // "a""b" gives the entry a"b.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        entry += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += text[i++];
            }
        } else {
            while (i < text.size() && !IsBlank(text[i]) && text[i] != ',') entry += text[i++];
        }
        entries.push_back(std::move(entry));
        skipBlanks();
        // Taking a single comma lets a,,b give an empty entry between a and b, while the comma at
        // the end of a, adds none.
        if (i < text.size() && text[i] == ',') {
            ++i;
            skipBlanks();
        }
    }
    return entries;
}

std::string JoinCommaText(const std::vector<std::string>& entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        if (i > 0) text += ',';
        // A list of one empty entry must become a pair of quotes; unquoted it would be an empty
        // text, which splits into no entries.
        bool quote = entry.empty();
        // An entry such as My Songs.txt needs quotes, because SplitCommaText would otherwise end
        // it at the blank and return two.
        for (char c : entry)
            if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',') quote = true;
        if (!quote) {
            text += entry;
            continue;
        }
        text += '"';
        for (char c : entry) {
            if (c == '"') text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

}  // namespace trovela
