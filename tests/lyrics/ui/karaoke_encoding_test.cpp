// The karaoke window's text encoding: songs in many code pages shown through the window's own
// path (builder, page model, painter), the "Text encoding" menu and the choice kept by file.
#include "lyrics/ui/karaoke_encoding.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "common/encoding_songs.h"
#include "lyrics/lyrics_text.h"
#include "lyrics/midi_lyrics.h"
#include "lyrics/ui/karaoke_window.h"
#include "midi/midi_data.h"
#include "platform/ini_file.h"
#include "platform/song_encoding.h"
#include "platform/text_encoding.h"
#include "settings/language.h"

namespace trovela {
namespace {

class KaraEncodingTest : public testing::Test {
  protected:
    void SetUp() override {
        kara = std::make_unique<TKara>();
        auto& o = kara->Options();
        o.Gradient = false;
        o.Shadow = false;
        o.TitleDelay = 0;
        kara->ApplyOptions();
        kara->resize(800, 617);
        kara->show();
        kara->SetSongKind(TKara::TSongKind::Midi);
        kara->SetSongClock([] { return 0; });
        TSongEncodingStore& store = kara->Encoding().Store();
        store.Find = [this](const std::string& path, const std::string& member) {
            const auto found = kept.find({path, member});
            return found == kept.end() ? std::string() : found->second;
        };
        store.Store = [this](const std::string& path, const std::string& member,
                             const std::string& charset) {
            ++stores;
            kept[{path, member}] = charset;
        };
    }

    // Plays the fixture's song as the console does: lyrics cleared, then built into the window.
    void Load(const std::string& fixture) {
        test::KaraokeSongOf(test::ReadEncodingFixture(fixture + ".txt")).Open(song);
        kara->ClearLyrics();
        kara->SetCaption(fixture);
        ASSERT_TRUE(BuildMidiLyrics(song, *kara).LyricsFound) << fixture;
    }

    // Every element as the window draws it, one after the other.
    std::string Shown() {
        std::string all;
        for (int i = 0; i < kara->Timeline().Count(); ++i)
            all += kara->DisplayText(i).toStdString();
        return all;
    }

    QAction* Item(const std::string& charset) { return kara->Encoding().Action(charset); }

    std::unique_ptr<TKara> kara;
    TMidiData song;
    std::map<std::pair<std::string, std::string>, std::string> kept;
    int stores = 0;
};

TEST_F(KaraEncodingTest, EverySongShowsItsLyricsAndTitleInItsOwnEncoding) {
    int right = 0;
    for (const std::string& fixture : test::EncodingFixtures()) {
        Load(fixture);
        const std::string expected = test::ReadEncodingFixture(fixture + ".expected");
        const std::string shown = Shown();
        EXPECT_EQ(shown, test::WithoutLineEnds(expected))
            << fixture << " taken as \"" << kara->Timeline().Encoding.charset << "\"";
        // The title line of the title page and the window's caption come from the same song.
        EXPECT_EQ(kara->windowTitle().toStdString(), test::FirstLine(expected)) << fixture;
        right += shown == test::WithoutLineEnds(expected);
        // Nothing was chosen: the menu says "Automatic".
        EXPECT_TRUE(Item("")->isChecked()) << fixture;
    }
    const int total = static_cast<int>(test::EncodingFixtures().size());
    std::printf("songs shown right in the karaoke window: %d of %d\n", right, total);
    RecordProperty("karaoke_songs_shown_right", right);
    RecordProperty("karaoke_songs", total);
}

TEST_F(KaraEncodingTest, AChoiceFromTheMenuRedrawsAtOnceAndIsKeptForTheFile) {
    kara->Encoding().SetSongFile("/songs/pack.zip", "russian.kar");
    Load("russian.cp1251");
    const std::string lyrics = test::ReadEncodingFixture("russian.cp1251.txt");
    const std::string expected =
        test::WithoutLineEnds(test::ReadEncodingFixture("russian.cp1251.expected"));
    ASSERT_EQ(Shown(), expected);
    EXPECT_TRUE(Item("")->text().contains("Windows-1251")) << Item("")->text().toStdString();
    const QImage before = kara->ScreenImage().copy();

    // The menu lists "Automatic" and every encoding offered, in the window's popup menu.
    QMenu* menu = kara->Encoding().Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(kara->PopupMenu()->actions().contains(menu->menuAction()));
    for (const SongEncodingChoice& choice : SongEncodingChoices())
        EXPECT_NE(Item(choice.charset), nullptr) << choice.charset;

    Item("WINDOWS-1252")->trigger();
    EXPECT_TRUE(Item("WINDOWS-1252")->isChecked());
    EXPECT_FALSE(Item("")->isChecked());
    EXPECT_EQ(Shown(), test::WithoutLineEnds(Windows1252ToUtf8(lyrics)));
    EXPECT_EQ(kara->windowTitle().toStdString(), Windows1252ToUtf8(test::FirstLine(lyrics)));
    EXPECT_NE(kara->ScreenImage(), before) << "the page is drawn again in the new reading";
    EXPECT_EQ((kept[{"/songs/pack.zip", "russian.kar"}]), "WINDOWS-1252");

    Item("")->trigger();
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(kara->ScreenImage(), before) << "back to the automatic reading, drawn as before";
    EXPECT_EQ((kept[{"/songs/pack.zip", "russian.kar"}]), "");
    EXPECT_EQ(stores, 2);
}

TEST_F(KaraEncodingTest, TheChoiceKeptForAFileAppliesToThatFileOnly) {
    const std::string lyrics = test::ReadEncodingFixture("german.cp1252.txt");
    const std::string expected =
        test::WithoutLineEnds(test::ReadEncodingFixture("german.cp1252.expected"));
    const std::string asDos = SongTextToUtf8(test::WithoutLineEnds(lyrics), SongEncoding{"CP850"});
    ASSERT_NE(asDos, expected);
    kept[{"/songs/chosen.kar", ""}] = "CP850";
    kept[{"/songs/edited.kar", ""}] = "KLINGON";  // a name no longer offered

    const struct {
        const char* path;  // nullptr: a song the window is not told about (the console's own)
        const char* checked;
        bool dosReading;
    } cases[] = {
        {"/songs/chosen.kar", "CP850", true},
        {nullptr, "", false},  // the last song's choice does not follow
        {"/songs/other.kar", "", false},
        {"/songs/edited.kar", "", false},
        {"/songs/chosen.kar", "CP850", true},  // played again
    };
    for (const auto& c : cases) {
        if (c.path != nullptr) kara->Encoding().SetSongFile(c.path, "");
        Load("german.cp1252");
        const std::string path = c.path != nullptr ? c.path : "(none)";
        EXPECT_EQ(kara->Encoding().Choice(), c.checked) << path;
        EXPECT_TRUE(Item(c.checked)->isChecked()) << path;
        EXPECT_EQ(Shown(), c.dosReading ? asDos : expected) << path;
    }
    EXPECT_EQ(stores, 0) << "playing a song stores nothing";
}

TEST_F(KaraEncodingTest, TheNextSongsCaptionIsNotReadInTheLastSongsEncoding) {
    Load("russian.cp1251");
    ASSERT_EQ(kara->Timeline().Encoding.charset, "WINDOWS-1251");
    // The library names the next song before its lyrics are cleared and built.
    kara->SetCaption("Caf\xE9");
    kara->SetStatusLabel("Caf\xE9");
    kara->ClearLyrics();
    EXPECT_EQ(kara->windowTitle().toStdString(), "Café");
}

TEST_F(KaraEncodingTest, SavedLyricsKeepWesternFilesAsBeforeAndOtherPagesInTheirBytes) {
    const struct {
        const char* fixture;
        bool convertedToWindows;  // DOS text saved in the Windows set, as the window always did
    } cases[] = {
        {"german.cp850", true},  // "Straße" too, though its word alone does not look like DOS
        {"price.cp1252", false},
        {"russian.cp1251", false},
        {"japanese.shift_jis", false},
    };
    for (const auto& c : cases) {
        Load(c.fixture);
        std::string body =
            test::WithoutLineEnds(test::ReadEncodingFixture(std::string(c.fixture) + ".txt"));
        if (c.convertedToWindows) OemToAnsi(body);
        const std::string saved = test::WithoutLineEnds(LyricsAsText(kara->Timeline()));
        EXPECT_NE(saved.find(body), std::string::npos) << c.fixture;
    }
}

TEST_F(KaraEncodingTest, TheMenusCaptionsComeFromTheLanguageFile) {
    // The shipped file beside the sources: <source>/tests/data -> <source>/data/Trovela.ini.
    const char* data = std::getenv("TROVELA_TEST_DATA");
    const std::filesystem::path shipped =
        std::filesystem::path(data != nullptr ? data : "tests/data").parent_path().parent_path() /
        "data" / "Trovela.ini";
    SetLanguageFile(std::make_shared<IniFile>(IniFile::FromFile(shipped.string())));
    Load("russian.cp1251");
    QMenu* menu = kara->Encoding().Menu();
    const struct {
        const char* locale;
        const char* title;
        const char* automatic;  // after a song in Windows-1251
        const char* cyrillic;
        const char* japanese;
    } languages[] = {
        {"English", "Text encoding", "Automatic (Cyrillic (Windows-1251))", "Cyrillic (Windows-1251)",
         "Japanese (Shift-JIS)"},
        {"Français", "Encodage du texte", "Automatique (Cyrillique (Windows-1251))",
         "Cyrillique (Windows-1251)", "Japonais (Shift-JIS)"},
    };
    for (const auto& language : languages) {
        SetCurrentLocale(language.locale);
        kara->ApplyLanguage();
        EXPECT_EQ(menu->title().toStdString(), language.title) << language.locale;
        EXPECT_EQ(Item("")->text().toStdString(), language.automatic) << language.locale;
        EXPECT_EQ(Item("WINDOWS-1251")->text().toStdString(), language.cyrillic);
        EXPECT_EQ(Item("SHIFT_JIS")->text().toStdString(), language.japanese);
        // Every encoding offered has its caption in the language (UTF-8 is called UTF-8).
        for (const SongEncodingChoice& choice : SongEncodingChoices())
            EXPECT_FALSE(Item(choice.charset)->text().isEmpty()) << choice.charset;
    }
    // English and French differ wherever the name is not the same word in both.
    SetCurrentLocale("English");
    kara->ApplyLanguage();
    std::map<std::string, QString> english;
    for (const SongEncodingChoice& choice : SongEncodingChoices())
        english[choice.charset] = Item(choice.charset)->text();
    SetCurrentLocale("Français");
    kara->ApplyLanguage();
    int translated = 0;
    for (const SongEncodingChoice& choice : SongEncodingChoices())
        translated += english[choice.charset] != Item(choice.charset)->text();
    EXPECT_EQ(translated, static_cast<int>(SongEncodingChoices().size()) - 1) << "all but UTF-8";
    SetCurrentLocale("");
    SetLanguageFile(nullptr);
}

}  // namespace
}  // namespace trovela
