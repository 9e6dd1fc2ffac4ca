#include "settings/library_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/exception.h"

namespace trovela {
namespace {

namespace fs = std::filesystem;

const std::string kAppDir = "/opt/trovela/";

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "trovela-settings-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    std::string File(const std::string& name, bool create = true) const {
        fs::path p = path_ / name;
        if (create) std::ofstream(p) << "x";
        return p.string();
    }

  private:
    fs::path path_;
};

// A whole "Zora\Zora" group as FormSave writes it, with values unlike the defaults.
void WriteFullZora(RegistryStore& store) {
    store.CreateKey(kZoraKey);
    const std::pair<const char*, std::int32_t> ints[] = {
        {"Auto", 0},          {"Ansi", 7},           {"Internal", 0},       {"FontColor", 255},
        {"FontSize", 11},     {"FontBold", 1},       {"FontItalic", 1},     {"FontUnderline", 0},
        {"FontStrikeout", 0}, {"pFontColor", 128},   {"pFontSize", 12},     {"pFontBold", 0},
        {"pFontItalic", 0},   {"pFontUnderline", 1}, {"pFontStrikeout", 0}, {"amidi", 1},
        {"akar", 0},          {"amp3", 1},           {"fade", 50},          {"Monitor", 1},
        {"choiceImage", 2},   {"firstI", 1},         {"ignoreI", 1}};
    for (const auto& [name, value] : ints) store.WriteInteger(kZoraKey, name, value);
    store.WriteText(kZoraKey, "Locale", "English");
    store.WriteText(kZoraKey, "ExtPlayer", "/usr/bin/timidity");
    store.WriteText(kZoraKey, "FontName", "DejaVu Sans");
    store.WriteText(kZoraKey, "pFontName", "Liberation Serif");
    store.WriteText(kZoraKey, "Separator", ";");
}

TEST(LoadSettings, AFirstStartKeepsEveryDefaultAndShowsTheProgramFolderInEveryPane) {
    RegistryStore store;
    LibrarySettings settings;
    LoadSettings(store, settings, kAppDir);

    LibrarySettings expected;
    expected.paneFolders.fill(kAppDir);
    EXPECT_EQ(settings, expected);
    EXPECT_TRUE(settings.locale.empty());  // so the first-use dialog appears
    EXPECT_TRUE(settings.autoSave);
    EXPECT_EQ(settings.listFont.name, "MS Sans Serif");
    EXPECT_EQ(settings.listFont.size, 7);
    EXPECT_EQ(settings.fade, 10);
    EXPECT_EQ(settings.choiceImage, 4);
    // Only "Zora\Dir" is opened with creation.
    EXPECT_EQ(store.SubKeyNames(""), std::vector<std::string>{"Zora"});
    EXPECT_EQ(store.SubKeyNames("Zora"), std::vector<std::string>{"Dir"});
}

TEST(LoadSettings, AWholeGroupIsReadIntoEveryValue) {
    RegistryStore store;
    WriteFullZora(store);
    LibrarySettings s;
    LoadSettings(store, s, kAppDir);
    EXPECT_EQ(s.locale, "English");
    EXPECT_FALSE(s.autoSave);
    EXPECT_EQ(s.ansi, 7);
    EXPECT_EQ(s.extPlayer, "/usr/bin/timidity");
    EXPECT_FALSE(s.internalPlayer);
    EXPECT_EQ(s.listFont, (FontSettings{"DejaVu Sans", 255, 11, true, true, false, false}));
    EXPECT_EQ(s.printFont, (FontSettings{"Liberation Serif", 128, 12, false, false, true, false}));
    EXPECT_EQ(s.separator, ";");
    EXPECT_TRUE(s.associateMidi);
    EXPECT_FALSE(s.associateKar);
    EXPECT_TRUE(s.associateMp3);
    EXPECT_EQ(s.fade, 50);
    EXPECT_EQ(s.monitor, 1);
    EXPECT_EQ(s.choiceImage, 2);
    EXPECT_TRUE(s.firstImages);
    EXPECT_TRUE(s.ignoreImages);
}

// Each row removes one value (or gives it the wrong type) from a full group and says which
// values must then still be read and which must keep their defaults.
TEST(LoadSettings, AGapInTheMainGroupEndsItButAGapInThePrintFontEndsOnlyThePrintFont) {
    const LibrarySettings defaults;
    struct Case {
        const char* value;
        bool wrongType;
        bool autoRead, listFontRead, printColorRead, printNameRead, separatorRead, lastRead;
    };
    const Case cases[] = {
        // A missing integer early in the group: nothing after it is read.
        {"Auto", false, false, false, false, false, false, false},
        // A text value stored as an integer ends the group too.
        {"FontName", true, true, false, false, false, false, false},
        // A gap inside the print font: the rest of the print font keeps its defaults, and the
        // main group goes on after it.
        {"pFontColor", false, true, true, false, false, true, true},
        {"pFontItalic", false, true, true, true, false, true, true},
        // A gap after the print font ends the main group there.
        {"fade", false, true, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        RegistryStore store;
        WriteFullZora(store);
        store.DeleteValue(kZoraKey, c.value);
        if (c.wrongType) store.WriteInteger(kZoraKey, c.value, 1);
        LibrarySettings s;
        LoadSettings(store, s, kAppDir);
        SCOPED_TRACE(c.value);
        EXPECT_EQ(s.locale, "English");  // read before any gap
        EXPECT_EQ(s.autoSave, c.autoRead ? false : defaults.autoSave);
        EXPECT_EQ(s.listFont.size, c.listFontRead ? 11 : defaults.listFont.size);
        EXPECT_EQ(s.printFont.color, c.printColorRead ? 128 : defaults.printFont.color);
        EXPECT_EQ(s.printFont.name, c.printNameRead ? "Liberation Serif" : defaults.printFont.name);
        EXPECT_EQ(s.separator, c.separatorRead ? ";" : defaults.separator);
        EXPECT_EQ(s.ignoreImages, c.lastRead);
    }
}

TEST(LoadSettings, AMissingTextReadsAsEmptyAndReadingGoesOn) {
    RegistryStore store;
    WriteFullZora(store);
    store.DeleteValue(kZoraKey, "Locale");
    store.DeleteValue(kZoraKey, "Separator");
    LibrarySettings s;
    s.locale = "Deutsch";
    LoadSettings(store, s, kAppDir);
    EXPECT_EQ(s.locale, "");
    EXPECT_EQ(s.separator, "");
    EXPECT_FALSE(s.autoSave);  // read after the missing Locale
    EXPECT_TRUE(s.ignoreImages);
}

TEST(LoadSettings, EachFontsStylesStartEmptyAndOnlyTheValueOneSwitchesAStyleOn) {
    RegistryStore store;
    WriteFullZora(store);
    // The list font is bold; the print font's own values say not bold.
    store.WriteInteger(kZoraKey, "pFontStrikeout", 2);  // not 1: stays off
    LibrarySettings s;
    s.printFont.bold = true;  // the window's font was bold
    s.printFont.strikeout = true;
    LoadSettings(store, s, kAppDir);
    EXPECT_TRUE(s.listFont.bold);
    EXPECT_FALSE(s.printFont.bold);
    EXPECT_FALSE(s.printFont.strikeout);
    EXPECT_TRUE(s.printFont.underline);
}

TEST(LoadSettings, APrintFontCutShortInItsStylesKeepsItsFormerStyle) {
    RegistryStore store;
    WriteFullZora(store);
    store.WriteInteger(kZoraKey, "pFontBold", 1);
    store.DeleteValue(kZoraKey, "pFontStrikeout");
    LibrarySettings s;
    s.printFont.italic = true;
    LoadSettings(store, s, kAppDir);
    EXPECT_EQ(s.printFont.size, 12);  // read before the gap
    EXPECT_FALSE(s.printFont.bold);   // the style set was never applied
    EXPECT_TRUE(s.printFont.italic);
}

TEST(LoadSettings, PlaceJukeboxPanesAndPageAreReadFromTheirGroups) {
    TempFolder folder;
    std::string catA = folder.File("a b.jbk");
    std::string catB = folder.File("b,c.jbk");
    RegistryStore store;
    store.CreateKey(kSizePosKey);
    for (auto [name, value] : {std::pair{"Top", 10},
                               {"Left", 20},
                               {"Width", 800},
                               {"Height", 600},
                               {"toolbar1", 1},
                               {"toolbar2", 2}})
        store.WriteInteger(kSizePosKey, name, value);  // toolbar3 missing: the group ends
    store.CreateKey(kJukeKey);
    store.WriteText(kJukeKey, "Dir", JoinCommaText({catA, catB}));
    store.WriteInteger(kJukeKey, "iSelected", 1);
    store.WriteInteger(kJukeKey, "Delay", 5);
    store.CreateKey(kDirKey);
    store.WriteInteger(kDirKey, "PanelTree", 250);
    store.WriteText(kDirKey, "Dir1", "/music");
    store.WriteText(kDirKey, "Dir2", "");  // empty: the program's folder
    // Dir3 missing: read as empty, the reading goes on
    store.WriteText(kDirKey, "Dir4", "/karaoke");
    store.WriteInteger(kDirKey, "Current", 4);
    store.WriteInteger(kDirKey, "Zip", 0);
    store.WriteInteger(kDirKey, "subdir", 1);
    store.CreateKey(kPageKey);
    store.WriteInteger(kPageKey, "Active", 2);

    LibrarySettings s;
    s.toolbarLeft = {9, 9, 9, 9};
    LoadSettings(store, s, kAppDir);
    EXPECT_EQ(s.top, 10);
    EXPECT_EQ(s.height, 600);
    EXPECT_EQ(s.toolbarLeft, (std::array<std::int32_t, 4>{1, 2, 9, 9}));
    EXPECT_EQ(s.catalogues, (std::vector<std::string>{catA, catB}));
    EXPECT_EQ(s.selectedCatalogue, 1);
    EXPECT_EQ(s.songDelay, 5);
    EXPECT_EQ(s.panelTree, 250);
    EXPECT_EQ(s.paneFolders, (std::array<std::string, 4>{"/music", kAppDir, kAppDir, "/karaoke"}));
    EXPECT_EQ(s.currentPane, 4);
    EXPECT_FALSE(s.zipAsFolders);
    EXPECT_TRUE(s.subFolders);
    EXPECT_EQ(s.activePage, 2);
}

TEST(LoadSettings, CataloguesWhoseFileIsGoneDisappearAndTheSelectionFollowsItsCatalogue) {
    TempFolder folder;
    std::string a = folder.File("a.jbk");
    std::string gone1 = folder.File("gone1.jbk", false);
    std::string gone2 = folder.File("gone2.jbk", false);
    std::string b = folder.File("b.jbk");
    std::string c = folder.File("c.jbk");
    struct Case {
        std::int32_t selected;
        std::int32_t expected;
    };
    const Case cases[] = {
        {3, 1},   // b stays selected after the two missing catalogues before it
        {0, 0},   // a is untouched
        {2, -1},  // the selected catalogue itself is gone: nothing is selected
        {7, -1},  // an index beyond the list selects nothing
        {-1, -1},
    };
    for (const Case& k : cases) {
        RegistryStore store;
        store.CreateKey(kJukeKey);
        // Two missing catalogues in a row are both removed.
        store.WriteText(kJukeKey, "Dir", JoinCommaText({a, gone1, gone2, b, folder.path(), c}));
        store.WriteInteger(kJukeKey, "iSelected", k.selected);
        LibrarySettings s;
        LoadSettings(store, s, kAppDir);
        EXPECT_EQ(s.catalogues, (std::vector<std::string>{a, b, c}));  // a folder is no file
        EXPECT_EQ(s.selectedCatalogue, k.expected) << k.selected;
    }
}

TEST(FormSave, TheGroupsAreWrittenInTheirOrderAndReadBackAlike) {
    TempFolder folder;
    RegistryStore store;
    store.SetFilePath((folder.path() / "registry.reg").string());
    LibrarySettings s;
    s.locale = "English";
    s.extPlayer = "/usr/bin/timidity";
    s.listFont = {"DejaVu Sans", 255, 11, true, false, true, false};
    s.printFont = {"Liberation Serif", 1, 12, false, true, false, true};
    s.separator = ";";
    s.fade = 0;
    s.top = -5;  // a window on a monitor left of the primary one
    s.toolbarLeft = {1, 2, 3, 4};
    s.catalogues = {folder.File("my list.jbk"), folder.File("\"quoted\",x.cat")};
    s.selectedCatalogue = 1;
    s.paneFolders = {"/a", "/b", "/c", "/d"};
    s.currentPane = 3;
    s.activePage = 1;
    FormSave(true, store, s);

    EXPECT_EQ(
        store.ValueNames(kZoraKey),
        (std::vector<std::string>{"Auto",           "Ansi",           "ExtPlayer", "Internal",
                                  "FontColor",      "FontSize",       "FontBold",  "FontItalic",
                                  "FontUnderline",  "FontStrikeout",  "FontName",  "Locale",
                                  "pFontColor",     "pFontSize",      "pFontBold", "pFontItalic",
                                  "pFontUnderline", "pFontStrikeout", "pFontName", "Separator",
                                  "amidi",          "akar",           "amp3",      "fade",
                                  "Monitor",        "choiceImage",    "firstI",    "ignoreI"}));
    EXPECT_EQ(store.ValueNames(kSizePosKey),
              (std::vector<std::string>{"Top", "Left", "Width", "Height", "toolbar1", "toolbar2",
                                        "toolbar3", "toolbar4"}));
    EXPECT_EQ(store.ValueNames(kDirKey),
              (std::vector<std::string>{"Dir1", "Dir2", "Dir3", "Dir4", "Current", "Zip",
                                        "PanelTree", "subdir"}));
    EXPECT_EQ(store.ValueNames(kJukeKey), (std::vector<std::string>{"Dir", "iSelected", "Delay"}));
    EXPECT_EQ(store.ValueNames(kPageKey), std::vector<std::string>{"Active"});
    EXPECT_EQ(store.ReadInteger(kZoraKey, "FontUnderline"), 1);

    // The file holds the same and a new start reads every value back.
    RegistryLoadResult loaded = LoadRegistryFile(store.FilePath());
    ASSERT_EQ(loaded.state, RegistryFileState::Loaded);
    LibrarySettings back;
    LoadSettings(loaded.store, back, kAppDir);
    EXPECT_EQ(back, s);
}

TEST(FormSave, AnUnchosenLanguageIsNotWritten) {
    TempFolder folder;
    RegistryStore store;
    store.SetFilePath((folder.path() / "registry.reg").string());
    store.CreateKey(kZoraKey);
    store.WriteText(kZoraKey, "Locale", "English");
    LibrarySettings s;  // locale empty
    FormSave(true, store, s);
    EXPECT_EQ(store.ReadText(kZoraKey, "Locale"), "English");
}

TEST(FormSave, AutoSaveOffOnClosingWritesNothingButSaveNowStoresIt) {
    TempFolder folder;
    std::string path = (folder.path() / "registry.reg").string();
    RegistryStore store;
    store.SetFilePath(path);
    LibrarySettings s;
    FormSave(true, store, s);  // a first session saved with auto-save on

    // The user unchecks auto-save and closes: the closing sequence saves with the flag.
    s.autoSave = false;
    s.top = 99;
    FormSave(s.autoSave, store, s);
    RegistryStore next = LoadRegistryFile(path).store;
    LibrarySettings restarted;
    LoadSettings(next, restarted, kAppDir);
    EXPECT_TRUE(restarted.autoSave);
    EXPECT_EQ(restarted.top, 0);

    // "Save now" after unchecking stores the flag off.
    FormSave(true, store, s);
    next = LoadRegistryFile(path).store;
    LoadSettings(next, restarted, kAppDir);
    EXPECT_FALSE(restarted.autoSave);
    EXPECT_EQ(restarted.top, 99);
}

TEST(FormSave, AFileThatCannotBeWrittenIsReported) {
    TempFolder folder;
    std::string blocker = folder.File("blocker");
    RegistryStore store;
    store.SetFilePath(blocker + "/registry.reg");
    EXPECT_THROW(FormSave(true, store, LibrarySettings{}), EFCreateError);
}

TEST(ResetSettings, ConfirmedEmptiesKaraAndThePanesAndWritesTheWindowPlaces) {
    TempFolder folder;
    RegistryStore store;
    store.SetFilePath((folder.path() / "registry.reg").string());
    LibrarySettings s;
    s.paneFolders = {"/a", "/b", "/c", "/d"};
    s.width = 1024;
    s.locale = "English";
    FormSave(true, store, s);
    store.CreateKey("Kara");
    store.WriteInteger("Kara", "PianoTop", 5);
    store.CreateKey("Zora\\Dir\\1\\Columns");
    store.WriteText("Zora\\Dir\\1\\Columns", "Sizes", "1,2");

    ResetSettings(true, store, s, kAppDir);

    EXPECT_EQ(store.ValueNames("Kara"),
              (std::vector<std::string>{"Top", "Left", "Width", "Height", "pTop", "pLeft", "pWidth",
                                        "pHeight"}));
    EXPECT_EQ(store.ReadInteger("Kara", "Width"), 559);
    EXPECT_EQ(store.ReadInteger("Kara", "pHeight"), 515);
    EXPECT_TRUE(store.SubKeyNames(kDirKey).empty());
    EXPECT_TRUE(store.ValueNames(kDirKey).empty());
    EXPECT_EQ(store.ReadInteger(kSizePosKey, "Width"), 640);
    // Read again: the panes show the program's folder, the place is the reset one, and
    // the main preferences are untouched.
    EXPECT_EQ(s.paneFolders, (std::array<std::string, 4>{kAppDir, kAppDir, kAppDir, kAppDir}));
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.locale, "English");
    // The reset reached the file.
    EXPECT_EQ(LoadRegistryFile(store.FilePath()).store.ReadInteger("Kara", "Width"), 559);
}

TEST(ResetSettings, CancelledStillReadsTheStoredSettingsAgain) {
    RegistryStore store;
    WriteFullZora(store);
    LibrarySettings s;
    LoadSettings(store, s, kAppDir);
    s.fade = 0;  // changed in the session, not saved
    s.separator = "|";
    ResetSettings(false, store, s, kAppDir);
    EXPECT_EQ(s.fade, 50);
    EXPECT_EQ(s.separator, ";");
    EXPECT_EQ(store.ReadText(kZoraKey, "Locale"), "English");  // nothing was reset
}

TEST(ResetSettings, AFileThatCannotBeWrittenDoesNotStopTheReset) {
    TempFolder folder;
    RegistryStore store;
    store.SetFilePath(folder.File("blocker") + "/registry.reg");
    LibrarySettings s;
    EXPECT_NO_THROW(ResetSettings(true, store, s, kAppDir));
    EXPECT_EQ(store.ReadInteger("Kara", "Height"), 364);
}

TEST(CommaText, CatalogueListsRoundTripThroughTheListFormat) {
    const std::vector<std::string> lists[] = {
        {},
        {"/a.jbk"},
        {"/with blank.jbk", "/with,comma.cat", "/with\"quote\".m3u", "/plain.jbk"},
        {"", "/after-empty.jbk", ""},  // empty entries survive
        {"/é/ü.jbk"},
    };
    for (const auto& list : lists) EXPECT_EQ(SplitCommaText(JoinCommaText(list)), list);
    EXPECT_EQ(JoinCommaText({"/a b", "/c"}), "\"/a b\",/c");
}

TEST(CommaText, TextWrittenByHandIsSplitAsTheListFormatSplitsIt) {
    struct Case {
        const char* text;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"a,b", {"a", "b"}},
        {"  a , b  ", {"a", "b"}},  // blanks around entries go
        {"a b", {"a", "b"}},        // an unquoted blank separates entries
        {"a,,b", {"a", "", "b"}},   // an empty entry between two commas
        {"a,", {"a"}},              // a trailing comma adds nothing
        {"\"a \"\"x\"\" b\",c", {"a \"x\" b", "c"}},
        {"\"open", {"open"}},    // an unterminated quote runs to the end
        {"\"a\"b", {"a", "b"}},  // text after a closing quote is the next entry
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommaText(c.text), c.entries) << c.text;
}

}  // namespace
}  // namespace trovela
