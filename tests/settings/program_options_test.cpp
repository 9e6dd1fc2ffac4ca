/*
 * Pins down the pure helpers behind the options: how stored numbers become what the controls show,
 * which texts may separate a listing, whether a path can be a SoundFont, and which language
 * section the desktop's locale asks for. Most tests walk a table of inputs and expected results,
 * and stream the input so that a failure names its row. The synthesizer tests go further and send
 * the settings through a registry file on disk and back. The two language tests cover two halves
 * of one path: locale variables become an ordered list of codes, and that list picks a section of
 * the language file.
 */
#include "settings/program_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace trovela {
namespace {

namespace fs = std::filesystem;

// A folder of its own for one test, removed with everything in it when the object goes out of
// scope, so paths taken from it are valid only while it lives.
class TempFolder {
  public:
    // mkdtemp replaces the six X's inside the buffer it is given, hence a writable string, and
    // returns a pointer to that same buffer. The path is copied into path_ before the buffer dies.
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "trovela-options-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // Owner rights are put back first, because a folder whose permissions were taken away
        // could not be emptied. Both calls take an error_code so that the destructor does not
        // throw.
        fs::permissions(path_, fs::perms::owner_all, ignored);
        fs::remove_all(path_, ignored);
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const fs::path p = path_ / name;
        // The unnamed stream closes at the end of this statement, so the bytes are on disk before
        // the path is returned. Binary mode and the string's own length keep zero bytes intact.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// The first bytes of a SoundFont: a RIFF file of form "sfbk".
std::string SoundFontHeader() {
    // The length is given because the literal holds zero bytes: without it the string would end
    // after "RIFF\x10", 5 bytes instead of 16.
    return std::string("RIFF\x10\x00\x00\x00sfbkLIST", 16);
}

// The match is exact, not to the nearest value: 25 lies between the two buttons and still shows
// None.
TEST(ProgramOptions, FadeButtonsShowTheirThreeValuesAndNoneForAnyOther) {
    const struct {
        std::int32_t stored;
        FadeChoice shown;
    } cases[] = {{10, FadeChoice::Fast}, {50, FadeChoice::Slow}, {0, FadeChoice::None},
                 {25, FadeChoice::None}, {-10, FadeChoice::None}, {500, FadeChoice::None}};
    for (const auto& c : cases) EXPECT_EQ(FadeChoiceOf(c.stored), c.shown) << c.stored;
    // A choice survives the trip to milliseconds and back, but a stored value need not: 25 shows
    // as None, and None writes 0.
    for (FadeChoice choice : {FadeChoice::None, FadeChoice::Slow, FadeChoice::Fast})
        EXPECT_EQ(FadeChoiceOf(FadeMsOf(choice)), choice);
    EXPECT_EQ(FadeMsOf(FadeChoice::None), 0);
}

// Part seconds are dropped, not rounded (4999 gives 4), and the result is then held in range:
// 900000 ms is 900 s and shows as 60, while -5000 shows as 0.
TEST(ProgramOptions, DelaysKeptInMillisecondsShowAsWholeSecondsInTheirRange) {
    EXPECT_EQ(SecondsOfMilliseconds(0, kBackDelayMaxSeconds), 0);
    EXPECT_EQ(SecondsOfMilliseconds(4999, kBackDelayMaxSeconds), 4);
    EXPECT_EQ(SecondsOfMilliseconds(300000, kBackDelayMaxSeconds), 300);
    EXPECT_EQ(SecondsOfMilliseconds(900000, kTitleDelayMaxSeconds), 60);
    EXPECT_EQ(SecondsOfMilliseconds(-5000, kTitleDelayMaxSeconds), 0);
    // The jukebox delay is stored in seconds; a first start's 0 shows as the lowest offered.
    EXPECT_EQ(ClampToRange(0, kJukeDelayMinSeconds, kJukeDelayMaxSeconds), 1);
    EXPECT_EQ(ClampToRange(121, kJukeDelayMinSeconds, kJukeDelayMaxSeconds), 120);
}

// One character means one UTF-8 character, not one byte: "é" takes two bytes and "€" three.
// Refused are a lead byte alone (C3), a sequence cut short (E2 82), a byte UTF-8 does not use (FF)
// and C0 AC, an overlong spelling of the comma. A line feed is refused although it is a single
// character; a tab is accepted.
TEST(ProgramOptions, TheListingSeparatorIsExactlyOneCharacter) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {{",", true},      {";", true},        {"\t", true},  {"é", true},
                 {"€", true},      {"", false},        {",,", false}, {"ab", false},
                 {"\n", false},    {"\xC3", false},    {"é;", false}, {"\xC0\xAC", false},
                 {"\xFF", false},  {"\xE2\x82", false}};
    for (const auto& c : cases) {
        const std::optional<std::string> separator = ValidSeparator(c.text);
        EXPECT_EQ(separator.has_value(), c.valid) << c.text;
        // The value is read only when there is one, so a wrongly refused row reports a failure
        // instead of dereferencing an empty optional.
        if (separator) {
            EXPECT_EQ(*separator, c.text);
        }
    }
}

TEST(SynthSettings, RoundTripThroughTheSettingsFile) {
    TempFolder folder;
    RegistryStore store;
    store.SetFilePath((folder.path() / "registry.reg").string());
    // The blank in the path and the colon and comma in the device have to survive the file's
    // syntax.
    SynthSettings chosen{"/home/me/sounds/Big Font.sf3", "alsa", "hw:1,0"};
    ASSERT_TRUE(WriteSynthSettings(store, chosen));

    // Loading into a separate store makes the comparison depend on what reached the disk, not on
    // what the first store still holds in memory.
    RegistryLoadResult loaded = LoadRegistryFile(store.FilePath());
    SynthSettings read;
    ReadSynthSettings(loaded.store, read);
    EXPECT_EQ(read, chosen);

    // Back to the automatic output: empty texts are kept as chosen.
    chosen.audioDriver.clear();
    chosen.audioDevice.clear();
    ASSERT_TRUE(WriteSynthSettings(store, chosen));
    // Starting from other, non-empty values shows that reading overwrites them: a skipped empty
    // text would leave "jack" or "y" here.
    SynthSettings again{"x.sf2", "jack", "y"};
    ReadSynthSettings(LoadRegistryFile(store.FilePath()).store, again);
    EXPECT_EQ(again, chosen);
}

// ReadSynthSettings fills a structure that already holds the defaults and leaves a field alone
// when the store has no usable value for it.
TEST(SynthSettings, AFirstStartOrAnEmptyFontKeepsTheDefaults) {
    RegistryStore store;
    SynthSettings settings;
    ReadSynthSettings(store, settings);
    EXPECT_EQ(settings, SynthSettings{});
    EXPECT_EQ(settings.soundFont, "/usr/share/sounds/sf2/default-GM.sf2");

    store.CreateKey(kSynthKey);
    // An empty font is passed over, unlike the empty driver and device of the round trip above,
    // which are taken as a choice.
    store.WriteText(kSynthKey, "SoundFont", "");
    store.WriteInteger(kSynthKey, "AudioDriver", 3);  // of the wrong type: ignored
    ReadSynthSettings(store, settings);
    EXPECT_EQ(settings, SynthSettings{});
}

// Apart from the empty path, the refused rows fail one test each and would pass the ones before
// it, so the reason shows which check stopped them. An empty answer means that the file is
// accepted.
TEST(SynthSettings, AFileThatCannotBeASoundFontIsRefusedWithItsReason) {
    TempFolder folder;
    // The upper-case extension shows that its case does not matter.
    const std::string good = folder.Write("good.SF2", SoundFontHeader());
    const std::string sf3 = folder.Write("compressed.sf3", SoundFontHeader());
    const std::string wave = folder.Write("song.sf2", std::string("RIFF\x10\x00\x00\x00WAVEfmt ", 16));
    const std::string shortFile = folder.Write("short.sf2", "RIFF");
    // The header is valid here, so nothing but the extension can cause the refusal.
    const std::string text = folder.Write("notes.txt", SoundFontHeader());
    // A folder with the right extension gets past the name check and must be caught by its type.
    fs::create_directory(folder.path() / "folder.sf2");

    EXPECT_EQ(SoundFontProblem(good), "");
    EXPECT_EQ(SoundFontProblem(sf3), "");
    const struct {
        std::string path;
        const char* reason;
    } refused[] = {{"", "no SoundFont"},
                   {text, "not a SoundFont file (.sf2 or .sf3)"},
                   {(folder.path() / "missing.sf2").string(), "does not exist"},
                   {(folder.path() / "folder.sf2").string(), "is not a file"},
                   {wave, "no RIFF sfbk header"},
                   {shortFile, "too short"}};
    // Only a part of the message is looked for, so the wording around the reason may change.
    for (const auto& r : refused)
        EXPECT_NE(SoundFontProblem(r.path).find(r.reason), std::string::npos)
            << r.path << ": " << SoundFontProblem(r.path);
}

// A locale such as fr_FR.UTF-8 loses its encoding or @ suffix, is put in lower case and gives the
// full code, then the language alone. In the LANGUAGE row, pt_BR:fr:en gives pt_br, pt, fr, en;
// LANG then adds fr_fr, and its "fr" is dropped as already listed. An empty entry, as in "fr::de",
// is skipped.
TEST(DesktopLanguage, TheLocaleVariablesGiveTheCodesInGettextOrder) {
    const struct {
        LocaleEnvironment env;
        std::vector<std::string> codes;
    } cases[] = {
        {{"", "", "", "fr_FR.UTF-8"}, {"fr_fr", "fr"}},
        {{"", "", "", "de_DE@euro"}, {"de_de", "de"}},
        {{"", "", "", "en"}, {"en"}},
        {{"", "", "", "C.UTF-8"}, {}},
        {{"", "", "", "POSIX"}, {}},
        {{"", "", "", ""}, {}},
        // LC_ALL, else LC_MESSAGES, else LANG
        {{"", "it_IT.UTF-8", "es_ES.UTF-8", "fr_FR.UTF-8"}, {"it_it", "it"}},
        {{"", "", "es_ES.UTF-8", "fr_FR.UTF-8"}, {"es_es", "es"}},
        // LANGUAGE first, then the messages locale; without duplicates
        {{"pt_BR:fr:en", "", "", "fr_FR.UTF-8"}, {"pt_br", "pt", "fr", "en", "fr_fr"}},
        // a "C" messages locale makes LANGUAGE be ignored
        {{"fr:de", "C", "", "fr_FR.UTF-8"}, {}},
        {{"fr::de", "", "", "en_GB.UTF-8"}, {"fr", "de", "en_gb", "en"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopLanguageCodes(c.env), c.codes)
            << c.env.language << "|" << c.env.lcAll << "|" << c.env.lcMessages << "|"
            << c.env.lang;
}

// Codes are tried in order, and for each one the sections are searched by native name, English
// name or the code itself. The order of codes therefore outranks the order of sections: fr_ca
// takes "fr_CA" although "fr" stands first in the file. Hyphen and underscore count as equal, so
// pt_br finds "pt-BR".
TEST(DesktopLanguage, TheFirstCodeTheLanguageFileHasChoosesItsSection) {
    const std::vector<std::string> shipped{"English", "Français"};
    const struct {
        std::vector<std::string> codes;
        std::vector<std::string> sections;
        std::string chosen;
    } cases[] = {
        {{"fr_fr", "fr"}, shipped, "Français"},
        {{"en_us", "en"}, shipped, "English"},
        {{"de_de", "de"}, shipped, ""},                  // not in the file
        {{"de_de", "de", "en"}, shipped, "English"},     // the next code that is
        {{}, shipped, ""},                               // C locale
        {{"fr"}, {}, ""},                                // no language file
        {{"fr"}, {"english", "FRENCH"}, "FRENCH"},       // case does not matter
        {{"fr"}, {"Francais"}, "Francais"},              // without the accent
        {{"fr_ca", "fr"}, {"fr", "fr_CA"}, "fr_CA"},     // a section named by its code
        {{"pt_br", "pt"}, {"pt-BR", "Português"}, "pt-BR"},
        {{"es"}, {"Español", "Spanish"}, "Español"},     // the file's order decides a tie
        {{"nl"}, {"Nederlands"}, "Nederlands"},
        {{"xx_yy", "xx"}, shipped, ""},
    };
    for (const auto& c : cases) {
        // The codes are joined only to name the row in a failure message.
        std::string codes;
        for (const auto& code : c.codes) codes += code + " ";
        EXPECT_EQ(LanguageForCodes(c.codes, c.sections), c.chosen) << codes;
    }
}

}  // namespace
}  // namespace trovela
