// Song files opened with Trovela from the desktop: mimeapps.list edited without losing what
// other programs wrote, the previous default given back on removal, the desktop entry and
// the karaoke type as the desktop's own tools read them (xdg-mime, desktop-file-validate),
// all in private XDG folders.

#include "platform/desktop_associations.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace trovela {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a search for expected text then fails in
// the test instead of throwing.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates missing parent folders and replaces existing content. The stream is a temporary, closed
// at the end of its statement, so a tool started right afterwards reads the complete text.
void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The first line a command prints (the test's own fixed commands only).
std::string FirstLine(const std::string& command) {
    // popen runs the command through the shell, which is what lets callers use "2>&1" and "$?".
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "(popen failed)";
    char buffer[512] = {};
    // A command that prints nothing gives an empty string. Its exit status is dropped, so a caller
    // that needs it has to echo it.
    std::string line = fgets(buffer, sizeof buffer, pipe) != nullptr ? buffer : "";
    ::pclose(pipe);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// Walks one text through parsing, reading, editing and writing. Comments, blank lines and the
// order of sections must survive; only the line end changes, "\r\n" becoming "\n".
TEST(KeyFile, EditsKeepEveryLineTheyDoNotTouch) {
    const std::string text =
        "# written by another program\r\n"
        "[Default Applications]\n"
        "audio/mpeg=player.desktop;\n"
        "\n"
        "[Removed Associations]\n"
        "text/plain=editor.desktop;\n";
    TKeyFile file = TKeyFile::Parse(text);
    EXPECT_EQ(file.Get("Default Applications", "audio/mpeg"), "player.desktop;");
    // The key exists, but in another section: a lookup must not cross sections, and a miss gives
    // an empty string.
    EXPECT_EQ(file.Get("Removed Associations", "audio/mpeg"), "");
    EXPECT_EQ(TKeyFile::Parse(text).Text(), std::string(
        "# written by another program\n[Default Applications]\naudio/mpeg=player.desktop;\n\n"
        "[Removed Associations]\ntext/plain=editor.desktop;\n"));

    file.Set("Default Applications", "audio/midi", "a.desktop;");  // after the section's keys
    file.Set("Default Applications", "audio/mpeg", "b.desktop;");  // in place
    file.Set("Added Associations", "audio/midi", "a.desktop;");    // a new section at the end
    // Removing a section's last key leaves its header and blank line in place, as the expected
    // text shows.
    file.Remove("Removed Associations", "text/plain");
    EXPECT_EQ(file.Text(),
              "# written by another program\n"
              "[Default Applications]\n"
              "audio/mpeg=b.desktop;\n"
              "audio/midi=a.desktop;\n"
              "\n"
              "[Removed Associations]\n"
              "\n"
              "[Added Associations]\n"
              "audio/midi=a.desktop;\n");
    // Items are trimmed and empty ones dropped, so a doubled or trailing semicolon adds nothing.
    EXPECT_EQ(SplitList(" a.desktop ;;b.desktop;"), (std::vector<std::string>{"a.desktop", "b.desktop"}));
}

// Two layers of escaping apply in turn. For the path with a$b, quoting turns $ into \$, and the
// value's own escaping then doubles the backslash, giving \\$ in the file. A lone % would start a
// field code such as %f, hence %%.
TEST(DesktopEntry, TheProgramPathIsQuotedAndEscapedAsTheEntryRulesAsk) {
    const struct {
        std::string executable;
        std::string exec;
    } cases[] = {
        {"/usr/bin/trovela", "Exec=/usr/bin/trovela %f"},
        {"/opt/my songs/trovela", "Exec=\"/opt/my songs/trovela\" %f"},
        // Inside quotes $ and " take a backslash, which the value then doubles; % doubles.
        {"/home/a$b/\"q\"/100%/trovela", "Exec=\"/home/a\\\\$b/\\\\\"q\\\\\"/100%%/trovela\" %f"},
    };
    const fs::path folder = fs::temp_directory_path() / "trovela-desktop-entry";
    fs::create_directories(folder);
    for (const auto& c : cases) {
        const std::string text = DesktopEntryText(c.executable);
        // The newlines on both sides make the whole line match, not just a part of it.
        EXPECT_NE(text.find("\n" + c.exec + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("MimeType=audio/midi;audio/x-midi;audio/x-karaoke;audio/mpeg;"),
                  std::string::npos);
        const fs::path file = folder / std::string(kDesktopId);
        Put(file, text);
        // Messages come before the echoed status, so "rc=0" as the first line means that the
        // validator succeeded and printed nothing, not even a warning. Without the tool installed
        // the test fails.
        EXPECT_EQ(FirstLine("desktop-file-validate '" + file.string() + "' 2>&1; echo rc=$?"), "rc=0")
            << c.executable;
    }
    fs::remove_all(folder);
}

// Gives each test a folder tree of its own, named after the test, and points two readers at it:
// the code under test through the folders value, and the desktop's tools through the XDG
// variables. Both must name the same paths, or the tools would answer from the real user's files.
class AssociationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               (std::string("trovela-assoc-") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left under the same name.
        fs::remove_all(root);
        folders.dataHome = (root / "data").string();
        folders.configHome = (root / "config").string();
        folders.dataDirs = {"/usr/share"};
        fs::create_directories(folders.ApplicationsFolder());
        // xdg-mime and the database tools read the same private folders.
        setenv("XDG_DATA_HOME", folders.dataHome.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folders.configHome.c_str(), 1);
        setenv("XDG_DATA_DIRS", "/usr/share", 1);
        // This folder is never created, so no system-wide default can influence the answers.
        setenv("XDG_CONFIG_DIRS", (root / "no-system-config").c_str(), 1);
        // xdg-mime chooses a desktop-specific method from these variables. With them unset it
        // takes its generic one, whatever session the tests run in.
        unsetenv("XDG_CURRENT_DESKTOP");
        unsetenv("DESKTOP_SESSION");
        unsetenv("KDE_FULL_SESSION");
        unsetenv("GNOME_DESKTOP_SESSION_ID");
        // A rival program for the karaoke and MIDI types, which the first test makes the default
        // and expects to get back.
        Put(folders.ApplicationsFolder() + "/other.desktop",
            "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\n"
            "MimeType=audio/x-karaoke;audio/midi;\n");
    }
    void TearDown() override { fs::remove_all(root); }

    // Asks xdg-mime instead of the code under test, so the answer is what the desktop would really
    // open. The type goes into the shell command unquoted, so pass plain MIME names only.
    std::string Default(const std::string& type) {
        return FirstLine("xdg-mime query default " + type);
    }
    std::string MimeApps() { return Slurp(folders.MimeAppsFile()); }

    fs::path root;
    TDesktopFolders folders;
    // Has no character that needs quoting, so the Exec line can be searched for with the path as
    // it stands.
    const std::string exe = "/opt/trovela/bin/trovela";
};

// Follows one association through its life: another program is the default, Trovela takes over, is
// switched on twice more, and is then removed. The default must return and the unrelated lines
// must stay throughout.
TEST_F(AssociationTest, KarGoesToTrovelaAndBackToThePreviousDefault) {
    const std::string before =
        "# kept\n[Default Applications]\naudio/x-karaoke=other.desktop;\n"
        "audio/mpeg=player.desktop;\n\n[Removed Associations]\nimage/png=viewer.desktop;\n";
    Put(folders.MimeAppsFile(), before);
    // Makes sure that the private setup works before anything changes; otherwise the later answers
    // would prove nothing.
    ASSERT_EQ(Default("audio/x-karaoke"), "other.desktop");

    const TAssociationResult on = Associate(folders, exe, TAssociatedExtension::Kar);
    ASSERT_TRUE(on.error.empty()) << on.error;
    EXPECT_TRUE(on.changed);
    EXPECT_EQ(Default("audio/x-karaoke"), std::string(kDesktopId));
    EXPECT_NE(Slurp(folders.ApplicationsFolder() + "/" + std::string(kDesktopId)).find("Exec=" + exe + " %f"),
              std::string::npos);
    // The other program's lines are as they were.
    const std::string during = MimeApps();
    for (const char* kept : {"# kept\n", "audio/mpeg=player.desktop;\n", "image/png=viewer.desktop;\n"})
        EXPECT_NE(during.find(kept), std::string::npos) << kept;
    // The user's MIME database, rebuilt by update-mime-database, names ".kar" files with the
    // karaoke type ahead of the system's MIDI glob (weight 50).
    EXPECT_NE(Slurp(root / "data/mime/globs2").find("60:audio/x-karaoke:*.kar"), std::string::npos);
    // The karaoke type is declared a kind of MIDI, so programs that only know audio/midi can still
    // be offered for it.
    EXPECT_NE(Slurp(root / "data/mime/subclasses").find("audio/x-karaoke audio/midi"), std::string::npos);

    // Switching it on again must not make Trovela its own "previous" default.
    ASSERT_TRUE(Associate(folders, exe, TAssociatedExtension::Kar).error.empty());
    // With everything already in place, a repeated call has to report that nothing changed.
    EXPECT_FALSE(Associate(folders, exe, TAssociatedExtension::Kar).changed);

    const TAssociationResult off = Dissociate(folders, TAssociatedExtension::Kar);
    ASSERT_TRUE(off.error.empty()) << off.error;
    // This would fail if one of the repeated calls had recorded Trovela as the default to go back
    // to.
    EXPECT_EQ(Default("audio/x-karaoke"), "other.desktop");
    EXPECT_EQ(MimeApps().find(std::string(kDesktopId)), std::string::npos) << MimeApps();
    EXPECT_NE(MimeApps().find("audio/mpeg=player.desktop;\n"), std::string::npos);
    // Kar was the only association, so the MIME package and the desktop entry have to go with it.
    EXPECT_FALSE(fs::exists(folders.KaraokeMimePackage()));
    EXPECT_FALSE(fs::exists(folders.ApplicationsFolder() + "/" + std::string(kDesktopId)));
}

TEST_F(AssociationTest, EachExtensionLeavesTheOthersAndAChoiceMadeSinceIsKept) {
    // No mimeapps.list at all: the types had no default of the user's.
    ASSERT_TRUE(Associate(folders, exe, TAssociatedExtension::Midi).error.empty());
    ASSERT_TRUE(Associate(folders, exe, TAssociatedExtension::Mp3).error.empty());
    for (const char* type : {"audio/midi", "audio/x-midi", "audio/mpeg"})
        EXPECT_EQ(Default(type), std::string(kDesktopId)) << type;

    // The user picks another player for MP3 files in the meantime.
    TKeyFile apps = TKeyFile::Parse(MimeApps());
    // Stands in for another program's edit: Trovela's association remains switched on, but the
    // default is no longer its own.
    apps.Set("Default Applications", "audio/mpeg", "chosen.desktop;");
    Put(folders.MimeAppsFile(), apps.Text());

    ASSERT_TRUE(Dissociate(folders, TAssociatedExtension::Midi).error.empty());
    const TKeyFile after = TKeyFile::Parse(MimeApps());
    // With no earlier default to restore, the key itself must disappear. Has is used because Get
    // could not tell a missing key from an empty value.
    EXPECT_FALSE(after.Has("Default Applications", "audio/midi"));
    EXPECT_FALSE(after.Has("Default Applications", "audio/x-midi"));
    EXPECT_FALSE(after.Has("Added Associations", "audio/midi"));
    // The MP3 association is still listed, so the entry stays.
    EXPECT_TRUE(fs::exists(folders.ApplicationsFolder() + "/" + std::string(kDesktopId)));
    // Removal may only take back a default that still names Trovela, so the user's later choice
    // stays.
    ASSERT_TRUE(Dissociate(folders, TAssociatedExtension::Mp3).error.empty());
    EXPECT_EQ(TKeyFile::Parse(MimeApps()).Get("Default Applications", "audio/mpeg"), "chosen.desktop;");
}

// A regular file takes the place of the config folder, so creating anything below it fails even
// for root, whom permission bits would not stop. The error must be reported and the file left as
// it was.
TEST_F(AssociationTest, AnUnwritableConfigFolderIsReported) {
    Put(folders.configHome, "a file where the folder should be");
    const TAssociationResult r = Associate(folders, exe, TAssociatedExtension::Mp3);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(Slurp(folders.configHome), "a file where the folder should be");
}

}  // namespace
}  // namespace trovela

namespace trovela {
namespace {

// Compares the files in the source tree with the generated texts byte for byte, so a change to
// either generator needs the same change under data/desktop. The installed entry uses the bare
// program name, which is looked up in PATH.
TEST(DesktopEntry, TheInstalledFilesAreTheOnesThePathsWouldGetAtRunTime) {
    const std::string source = TROVELA_SOURCE_DIR;
    EXPECT_EQ(Slurp(source + "/data/desktop/" + std::string(kDesktopId)), DesktopEntryText("trovela"));
    EXPECT_EQ(Slurp(source + "/data/desktop/trovela-karaoke.xml"), KaraokeMimePackageText());
}

}  // namespace
}  // namespace trovela
