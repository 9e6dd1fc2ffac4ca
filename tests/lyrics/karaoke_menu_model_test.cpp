// The karaoke page's menu as data, the lyrics saved as text and the window's share of the
// "Kara" settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "common/read_stream.h"
#include "lyrics/kara_settings_map.h"
#include "lyrics/karaoke_menu_model.h"
#include "lyrics/lyrics_text.h"
#include "platform/registry_store.h"

namespace trovela {
namespace {

// EffectiveShortcuts returns a list parallel to the items, so one index serves both. "?" means
// that no item has the command, as opposed to "", an item left without a shortcut.
std::string ShortcutOf(TKaraCommand command) {
    const auto& items = KaraMenuItems();
    const auto shortcuts = EffectiveShortcuts(items);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].Command == command) return shortcuts[i];
    return "?";
}

TEST(KaraMenu, ASharedShortcutReachesTheFirstItem) {
    EXPECT_EQ(ShortcutOf(TKaraCommand::SecondVoiceColor), "Ctrl+V");
    EXPECT_EQ(ShortcutOf(TKaraCommand::GradientVertical), "");
    EXPECT_EQ(ShortcutOf(TKaraCommand::SlideshowDelay), "Ctrl+F4");
    EXPECT_EQ(ShortcutOf(TKaraCommand::AutoClose), "");
    EXPECT_EQ(ShortcutOf(TKaraCommand::Fonts), "Ctrl+F");
    EXPECT_EQ(ShortcutOf(TKaraCommand::IdleStretchProportional), "Shift+F9");
    // No two items end up with one shortcut.
    std::set<std::string> seen;
    // Empty strings are skipped because several items may have no shortcut.
    for (const std::string& s : EffectiveShortcuts(KaraMenuItems()))
        if (!s.empty()) {
            // insert reports false in `second` when the shortcut was already in the set.
            EXPECT_TRUE(seen.insert(s).second) << s;
        }
}

// ToggleValue returns the address of the bool behind an item, inside the options or the timeline,
// and null for items that only run a command. Comparing with Checkable catches both a checkable
// item without a value and a value without a check mark.
TEST(KaraMenu, OnOffItemsAreExactlyThoseWithAValue) {
    TKaraOptions options;
    TLyricTimeline timeline;
    std::set<std::string> names;
    for (const TKaraMenuItem& item : KaraMenuItems()) {
        EXPECT_TRUE(names.insert(item.Name).second) << item.Name;
        EXPECT_EQ(ToggleValue(item.Command, options, timeline) != nullptr, item.Checkable)
            << item.Name;
    }
    // Comparing addresses shows that the item switches this very field, which comparing values
    // could not.
    EXPECT_EQ(ToggleValue(TKaraCommand::WindowsCharset, options, timeline),
              &timeline.WindowsCharset);
    EXPECT_EQ(ToggleValue(TKaraCommand::Synchro, options, timeline), &options.SynchroVisible);
}

TEST(LyricsText, TitleLinesThenTheLyricsWithTheirLineBreaks) {
    TLyricTimeline t;
    t.TitleLines = {"Title", "Artist", "", "", "x"};
    t.AddLineBreak();  // a song starting with a line break: an empty line first
    t.AddSyllable("Au ");
    t.AddSyllable("clair");
    t.AddLineBreak();
    t.AddSyllable("de");
    // Each of the five title lines ends in CRLF, the empty ones too. The empty line before "Au
    // clair" comes from the leading line break and is no fixed separator, and "de" gets its CRLF
    // although no break follows it.
    EXPECT_EQ(LyricsAsText(t), "Title\r\nArtist\r\n\r\n\r\nx\r\n\r\nAu clair\r\nde\r\n");
}

TEST(LyricsText, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
    TLyricTimeline t;
    t.AddSyllable("la");
    // The parent folder does not exist, so the file cannot be opened for writing.
    EXPECT_FALSE(SaveLyricsText(t, "/nonexistent-folder/lyrics.txt"));
    const std::string path =
        (std::filesystem::temp_directory_path() / "trovela-lyrics-test.txt").string();
    ASSERT_TRUE(SaveLyricsText(t, path));
    // Binary mode keeps the CR of each CRLF on every platform.
    std::ifstream in(path, std::ios::binary);
    const std::string text = test::ReadStream(in);
    EXPECT_EQ(text.substr(text.size() - 4), "la\r\n");
    std::filesystem::remove(path);
}

TEST(KaraValues, FirstStartGivesTheWindowsDefaults) {
    RegistryStore store;
    KaraSettings settings;
    ReadKaraSettings(store, settings);
    TKaraOptions options;
    TLyricTimeline timeline;
    // Switched off beforehand, so that the true values checked below can only come from the
    // settings.
    options.Smooth = options.SmoothScroll = options.Shadow = options.Gradient = false;
    ApplyKaraSettings(settings, options, timeline);
    EXPECT_TRUE(options.Smooth);
    EXPECT_TRUE(options.SmoothScroll);
    EXPECT_TRUE(options.Shadow);
    EXPECT_TRUE(options.Gradient);
    EXPECT_EQ(options.BackColor, kLyricNavy);
    EXPECT_EQ(options.GradientColor, kLyricBlue);
    EXPECT_EQ(timeline.Font.Color, kLyricYellow);
    EXPECT_EQ(timeline.ActiveColor, kLyricRed);
    EXPECT_EQ(timeline.UserColors.SecondVoice, 0x00FFFFu);  // 0xFFFF00 stored, cyan
    EXPECT_EQ(timeline.Font.Name, "Comic Sans MS");
}

TEST(KaraValues, WrittenReadAndGivenBackUnchangedWithTheOtherWindowsValues) {
    KaraSettings s;
    s.backColor = 0x102030;
    s.activeColor = 0x0000AA;
    s.fontName = "DejaVu Sans";
    s.fontSize = 30;
    s.fontBold = true;
    s.margeBottom = 80;
    // ApplyKaraSettings fills MargeTop from imageMargeTop and not from margeTop, so both hold 15
    // here and cannot disagree after the round trip.
    s.imageMargeTop = 15;
    s.margeTop = 15;
    s.songStretchProportional = true;
    s.backImage = "/pictures/a.jpg";
    s.slideshow = true;
    s.backDelay = 5000;
    s.oneClick = true;
    s.smoothScroll = false;
    // Values the window keeps for the console and the MP3 player.
    s.vocalAmount = 42;
    s.equalizer[3] = -7;
    s.startPaused = true;
    RegistryStore store;
    // A store without a file: the values are in memory, saving has nowhere to go.
    WriteKaraSettings(store, s);
    KaraSettings read;
    ReadKaraSettings(store, read);
    EXPECT_EQ(read, s);
    TKaraOptions options;
    TLyricTimeline timeline;
    ApplyKaraSettings(read, options, timeline);
    // Stored colours have red and blue the other way round: 0x102030 turns into 0x302010, and
    // 0x0000AA into 0xAA0000.
    EXPECT_EQ(options.BackColor, 0x302010u);
    EXPECT_EQ(timeline.UserColors.Active, 0xAA0000u);
    EXPECT_EQ(options.MargeTop, 15);
    EXPECT_TRUE(options.SongStretchProportional);
    EXPECT_FALSE(options.SmoothScroll);
    // `back` starts as a copy of what was read, so fields that the options and timeline do not
    // carry, such as vocalAmount, survive StoreKaraSettings. Starting from a default KaraSettings
    // would lose them.
    KaraSettings back = read;
    StoreKaraSettings(options, timeline, back);
    EXPECT_EQ(back, s);
}

TEST(KaraValues, TheTopMarginStartsAtThePictureMargin) {
    KaraSettings s;
    s.margeTop = 30;
    s.imageMargeTop = 12;
    TKaraOptions options;
    TLyricTimeline timeline;
    ApplyKaraSettings(s, options, timeline);
    // The 30 in margeTop has no effect; imageMargeTop decides.
    EXPECT_EQ(options.MargeTop, 12);
}

}  // namespace
}  // namespace trovela
