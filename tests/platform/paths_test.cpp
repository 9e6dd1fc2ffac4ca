// Where the program finds its data: beside itself in a build tree, under share/trovela of
// its prefix when installed.

#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace trovela {
namespace {

namespace fs = std::filesystem;

TEST(ProgramDataFolder, BesideTheProgramThenUnderItsPrefixThenTheProgramFolder) {
    const fs::path root = fs::temp_directory_path() / "trovela-data-folder";
    fs::remove_all(root);
    const struct {
        const char* languageFile;  // where Trovela.ini is made, relative to root
        const char* program;
        const char* expected;
    } cases[] = {
        {"build/Trovela.ini", "build", "build"},
        {"usr/share/trovela/Trovela.ini", "usr/bin", "usr/share/trovela"},
        {nullptr, "opt/bin", "opt/bin"},
    };
    for (const auto& c : cases) {
        if (c.languageFile != nullptr) {
            fs::create_directories((root / c.languageFile).parent_path());
            std::ofstream(root / c.languageFile) << "[Francais]\n";
        }
        fs::create_directories(root / c.program);
        EXPECT_EQ(ProgramDataFolder((root / c.program).string(), "../share/trovela"),
                  (root / c.expected).string())
            << c.program;
    }
    // A build tree wins over an installed copy under the same prefix.
    std::ofstream(root / "usr/bin/Trovela.ini") << "[Francais]\n";
    EXPECT_EQ(ProgramDataFolder((root / "usr/bin").string(), "../share/trovela"), (root / "usr/bin").string());
    fs::remove_all(root);
}

}  // namespace
}  // namespace trovela
