/*
 * Checks how a text of the interface is found: the key is looked up in the section of the current
 * language, and the French default passed by the caller comes back whenever the file, the section
 * or the key is absent. The language file and the current language are shared by the whole
 * process, so the tests set both through the fixture's helpers or directly and rely on the reset
 * around each test. Another form of the lookup takes its reader and language as arguments instead.
 * The last test covers the removal of menu accelerators, which uses none of this state.
 */
#include "settings/language.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "settings/ui/ui_text.h"

namespace trovela {
namespace {

namespace fs = std::filesystem;

// Every test starts and ends with no language file and no language chosen.
class Language : public testing::Test {
  protected:
    // Resetting before as well as after protects these tests from state left by another suite in
    // the same process, and the other suites from theirs.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        SetLanguageFile(nullptr);
        SetCurrentLocale("");
    }
    // Replaces the file in use but leaves the current language as it was, so the two can be set in
    // either order.
    static void UseFile(const char* text) {
        SetLanguageFile(std::make_shared<IniFile>(IniFile::FromText(text)));
    }
};

// The gaps are deliberate input: [Deutsch] has no "qmodlist" and neither section has "stop", which
// gives the tests keys that must fall back.
const char kFixture[] =
    "[English]\n"
    "play=Play\n"
    "qmodlist=%s has been modified. Save it?\n"
    "[Deutsch]\n"
    "play=Wiedergabe\n";

TEST_F(Language, EveryTextIsFrenchUntilALanguageFileAndALanguageAreThere) {
    struct Case {
        bool file;
        const char* locale;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {false, "", "play", "Lecture"},         // first start: no file, no language
        {false, "English", "play", "Lecture"},  // a language but no file beside the program
        {true, "", "play", "Lecture"},          // a file but no language chosen yet
        {true, "Español", "play", "Lecture"},   // a language whose section is gone
        {true, "English", "stop", "Arret"},     // a key the section lacks
        {true, "English", "play", "Play"},
        {true, "english", "PLAY", "Play"},  // sections and keys ignore case
        {true, "Deutsch", "play", "Wiedergabe"},
    };
    // File and language are both set again for each row, so no row depends on the one before it.
    for (const Case& c : cases) {
        SetLanguageFile(c.file ? std::make_shared<IniFile>(IniFile::FromText(kFixture)) : nullptr);
        SetCurrentLocale(c.locale);
        // The default travels with the call, so the row for "stop" needs its own. The string_view
        // makes this a comparison of characters, not of pointers.
        const char* frenchDefault = std::string_view(c.key) == "stop" ? "Arret" : "Lecture";
        EXPECT_EQ(LookupText(c.key, frenchDefault), c.expected) << c.locale << "/" << c.key;
    }
}

// The default is not remembered per key: two callers may word the same key differently, and each
// gets its own wording back while the section lacks it. A translation, once there, replaces it.
TEST_F(Language, EachPlaceKeepsItsOwnFrenchDefaultForTheSameKey) {
    UseFile(kFixture);
    SetCurrentLocale("Deutsch");  // has no "qmodlist"
    EXPECT_EQ(LookupText("qmodlist", "%s modifié. Sauver?"), "%s modifié. Sauver?");
    EXPECT_EQ(LookupText("qmodlist", "%s est modifiee. Sauver?"), "%s est modifiee. Sauver?");
    SetCurrentLocale("English");
    EXPECT_EQ(LookupText("qmodlist", "%s modifié. Sauver?"), "%s has been modified. Save it?");
}

// The same call gives three different results as the language changes, so a lookup must not keep
// an earlier answer.
TEST_F(Language, AChangeOfLanguageAppliesToTheNextLookup) {
    UseFile(kFixture);
    SetCurrentLocale("English");
    EXPECT_EQ(UiText("play", "Lecture"), QStringLiteral("Play"));
    SetCurrentLocale("Deutsch");
    EXPECT_EQ(UiText("play", "Lecture"), QStringLiteral("Wiedergabe"));
    SetCurrentLocale("");
    EXPECT_EQ(UiText("play", "Lecture"), QStringLiteral("Lecture"));
}

// The fixture has left the shared file and language empty, so "Play" can come only from the reader
// passed in. A null reader is allowed and gives the default.
TEST_F(Language, AWindowWithItsOwnReaderLooksUpTheSameWay) {
    IniFile own = IniFile::FromText(kFixture);
    EXPECT_EQ(LookupText(&own, "English", "play", "Lecture"), "Play");
    EXPECT_EQ(LookupText(&own, "", "play", "Lecture"), "Lecture");
    EXPECT_EQ(LookupText(nullptr, "English", "play", "Lecture"), "Lecture");
}

TEST_F(Language, TheLanguagesOfferedAreTheFilesSectionsInItsOrder) {
    EXPECT_TRUE(LanguageNames().empty());  // no file: nothing to choose
    UseFile(kFixture);
    // The order is that of the file; sorted by name, Deutsch would come first.
    EXPECT_EQ(LanguageNames(), (std::vector<std::string>{"English", "Deutsch"}));
    // A file holding just a comment offers as little as no file at all.
    UseFile("; no sections at all\n");
    EXPECT_TRUE(LanguageNames().empty());
}

TEST_F(Language, TheLanguageFileIsReadFromBesideTheProgram) {
    std::string pattern = (fs::temp_directory_path() / "trovela-lang-XXXXXX").string();
    fs::path folder = ::mkdtemp(pattern.data());
    EXPECT_EQ(LanguageFilePath(folder.string()), (folder / "Trovela.ini").string());
    // A folder given with a trailing slash must yield the same path, without a doubled separator.
    EXPECT_EQ(LanguageFilePath(folder.string() + "/"), (folder / "Trovela.ini").string());
    // The unnamed stream is closed at the end of this statement, so the next one reads a complete
    // file.
    std::ofstream(folder / "Trovela.ini") << kFixture;
    SetLanguageFile(std::make_shared<IniFile>(IniFile::FromFile(LanguageFilePath(folder))));
    SetCurrentLocale("English");
    EXPECT_EQ(LookupText("play", "Lecture"), "Play");
    fs::remove_all(folder);
}

// A doubled ampersand gets no special treatment: "A&&B" loses its first one and becomes "A&B". In
// a text with two accelerators the second stays.
TEST(StripAccelerator, OnlyTheFirstAmpersandIsRemoved) {
    struct Case {
        const char* text;
        const char* stripped;
    };
    const Case cases[] = {
        {"&Ouvrir...", "Ouvrir..."},
        {"Ouvrir...", "Ouvrir..."},  // nothing to remove
        {"Co&ller", "Coller"},
        {"&Images &Répertoires", "Images &Répertoires"},
        {"A&&B", "A&B"},
        {"&", ""},
        {"", ""},
        {"&Répertoires", "Répertoires"},
    };
    for (const Case& c : cases) {
        // The byte-string and QString forms are run on the same rows, so they cannot drift apart,
        // accented letters included.
        EXPECT_EQ(StripAccelerator(std::string_view(c.text)), c.stripped) << c.text;
        EXPECT_EQ(StripAccelerator(QString::fromUtf8(c.text)), QString::fromUtf8(c.stripped));
    }
}

}  // namespace
}  // namespace trovela
