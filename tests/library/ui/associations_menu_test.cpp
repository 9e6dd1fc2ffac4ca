// The "Associations" menu's check marks, off screen with private XDG folders: switching ".kar"
// on makes Trovela the default for karaoke files and remembers the choice in the settings;
// switching it off gives the type back.

#include <QAction>
#include <fstream>
#include <sstream>

#include "library_window_fixture.h"
#include "platform/desktop_associations.h"

namespace trovela::test {
namespace {

TEST_F(LibraryWindowTest, TheKarCheckMarkAssociatesAndDissociates) {
    setenv("XDG_DATA_HOME", (root + "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "xdg-config").c_str(), 1);
    std::filesystem::create_directories(root + "xdg-config");
    std::ofstream(root + "xdg-config/mimeapps.list")
        << "[Default Applications]\naudio/x-karaoke=other.desktop;\n";
    Start();
    QAction* kar = Main().Action("AKar");
    ASSERT_NE(kar, nullptr);
    ASSERT_TRUE(kar->isEnabled());
    auto defaults = [&] {
        std::ifstream in(root + "xdg-config/mimeapps.list");
        std::stringstream s;
        s << in.rdbuf();
        return TKeyFile::Parse(s.str()).Get("Default Applications", "audio/x-karaoke");
    };
    kar->trigger();
    EXPECT_TRUE(kar->isChecked());
    EXPECT_TRUE(Main().Settings().associateKar);
    EXPECT_EQ(defaults(), std::string(kDesktopId) + ";other.desktop;");
    EXPECT_TRUE(std::filesystem::exists(root + "data/applications/" + std::string(kDesktopId)));
    kar->trigger();
    EXPECT_FALSE(Main().Settings().associateKar);
    EXPECT_EQ(defaults(), "other.desktop;");
}

}  // namespace
}  // namespace trovela::test
