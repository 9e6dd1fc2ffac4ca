#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace trovela {
namespace {

// A language file as a translator might write it, with the usual slips.
const char kFixture[] =
    "; Trovela language file\r\n"
    "orphan=before any section\r\n"
    "[English]\r\n"
    "play=Play\r\n"
    "  stop  =   Stop   \r\n"
    "pause='Pause'\r\n"
    "quoted=\"  kept blanks  \"\r\n"
    "half=\"open only\r\n"
    "mixed=\"a'\r\n"
    "lone=\"\r\n"
    "equation=a=b=c\r\n"
    "empty=\r\n"
    "no equals sign here\r\n"
    ";comment=not a key\r\n"
    "Play=Second entry of the same key\r\n"
    "qmodlist=%s has been modified. Save it?\r\n"
    "[ Français ]\r\n"
    "play=Lecture\r\n"
    "[english]\r\n"
    "extra=from a repeated section\r\n"
    "[Empty]\r\n";

TEST(IniFile, LookupsFollowTheUsualIniRules) {
    IniFile ini = IniFile::FromText(kFixture);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"English", "play", "Play"},
        {"ENGLISH", "PLAY", "Play"},               // sections and keys ignore case
        {"English", "stop", "Stop"},               // blanks around key and value go
        {"English", "pause", "Pause"},             // single quotes go
        {"English", "quoted", "  kept blanks  "},  // double quotes go, inner blanks stay
        {"English", "half", "\"open only"},        // an unpaired quote stays
        {"English", "mixed", "\"a'"},              // quotes of two kinds are no pair
        {"English", "lone", "\""},                 // one quote alone is no pair
        {"English", "equation", "a=b=c"},          // the value starts after the first "="
        {"English", "empty", ""},                  // present but empty
        {"English", "qmodlist", "%s has been modified. Save it?"},
        {"français", "play", "Lecture"},  // blanks inside brackets go; Latin-1 case
        {"FRANÇAIS", "PLAY", "Lecture"},
        {"English", "extra", std::nullopt},     // a repeated section is never seen
        {"English", "orphan", std::nullopt},    // entries before the first section
        {"English", ";comment", std::nullopt},  // comment lines
        {"English", "no equals sign here", std::nullopt},
        {"Deutsch", "play", std::nullopt},  // missing section
        {"Empty", "play", std::nullopt},    // section without entries
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.Read(c.section, c.key), c.expected) << c.section << "/" << c.key;
    // The first entry of a key wins.
    EXPECT_EQ(ini.Read("English", "Play"), "Play");
}

TEST(IniFile, SectionsAreListedOnceInTheOrderOfTheFile) {
    IniFile ini = IniFile::FromText(kFixture);
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"English", "Français", "Empty"}));
    EXPECT_TRUE(ini.HasSection("empty"));
    EXPECT_FALSE(ini.HasSection("Deutsch"));
}

TEST(IniFile, AMissingFileReadsAsEmptyAndGivesEveryDefault) {
    IniFile ini = IniFile::FromFile("/nonexistent/Trovela.ini");
    EXPECT_TRUE(ini.SectionNames().empty());
    EXPECT_EQ(ini.ReadString("English", "play", "Lecture"), "Lecture");
}

TEST(IniFile, ReadStringGivesTheDefaultOnlyWhenTheKeyIsMissing) {
    IniFile ini = IniFile::FromText("[English]\nplay=Play\nempty=\n");
    EXPECT_EQ(ini.ReadString("English", "play", "Lecture"), "Play");
    EXPECT_EQ(ini.ReadString("English", "empty", "Vide"), "");
    EXPECT_EQ(ini.ReadString("English", "stop", "Arret"), "Arret");
}

TEST(IniFile, LineEndsOfEveryKindAndAByteOrderMarkAreAccepted) {
    IniFile ini = IniFile::FromText("\xEF\xBB\xBF[A]\ra=1\rb=2\n\n[B]\r\nc=3");
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ini.Read("A", "a"), "1");
    EXPECT_EQ(ini.Read("A", "b"), "2");
    EXPECT_EQ(ini.Read("B", "c"), "3");  // the last line needs no line end
}

TEST(IniFile, AtMost2047CharactersOfAValueAreRead) {
    std::string accents;
    for (int i = 0; i < 3000; ++i) accents += "é";  // two bytes each: characters count
    IniFile ini =
        IniFile::FromText("[L]\nlong=" + accents + "\nshort=\"" + std::string(2047, 'x') + "\"\n");
    std::string expected;
    for (int i = 0; i < 2047; ++i) expected += "é";
    EXPECT_EQ(ini.Read("L", "long"), expected);
    // The quotes are removed before the limit is applied.
    EXPECT_EQ(ini.Read("L", "short"), std::string(2047, 'x'));
}

TEST(IniFile, ALineThatIsNotUtf8IsReadAsWindows1252) {
    // Line 2 is Windows-1252 ("é", "€", a right quote), line 3 is UTF-8: each is judged alone.
    IniFile ini = IniFile::FromText(
        "[Fran\xE7"
        "ais]\n"
        "a=R\xE9p\x80rtoire\x92s\n"
        "b=R\xC3\xA9pertoire\n");
    EXPECT_EQ(ini.SectionNames(), std::vector<std::string>{"Français"});
    EXPECT_EQ(ini.Read("Français", "a"), "Rép€rtoire’s");
    EXPECT_EQ(ini.Read("Français", "b"), "Répertoire");
}

TEST(IniFile, MalformedUtf8IsNeverPassedOn) {
    struct Case {
        const char* bytes;
        const char* utf8;
    };
    const Case cases[] = {
        {"\xC3\xA9", "é"},                 // well formed: kept
        {"\xC3", "Ã"},                     // cut short
        {"\xC0\xAF", "À¯"},                // overlong "/"
        {"\xED\xA0\x80", "í\xC2\xA0€"},    // a UTF-16 surrogate
        {"\x81\x8D", "\xC2\x81\xC2\x8D"},  // bytes Windows-1252 leaves undefined keep their value
    };
    for (const Case& c : cases) EXPECT_EQ(LineToUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(IniFile, CaseIsIgnoredForAsciiAndLatin1LettersOnly) {
    EXPECT_TRUE(EqualIgnoringCase("Défaut", "DÉFAUT"));
    EXPECT_TRUE(EqualIgnoringCase("English", "eNGLISH"));
    EXPECT_FALSE(EqualIgnoringCase("English", "Englis"));
    EXPECT_FALSE(EqualIgnoringCase("×", "÷"));  // the signs are not letters
    EXPECT_FALSE(EqualIgnoringCase("e", "é"));
}

}  // namespace
}  // namespace trovela
