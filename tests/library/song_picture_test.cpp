// The picture a song is played with: the row's own picture, the folder picture file, the
// user's song background and the folder's first picture, in the order the setting gives,
// and the folder picture file as the "Image" menu writes and deletes it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/read_stream.h"
#include "library/song_picture.h"

namespace trovela {
namespace {

namespace fs = std::filesystem;

class SongPictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("trovela-picture-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        row.caption = "song";
        row.entry = TKItem::FromPath((folder / "song.kar").string());
    }
    void TearDown() override { fs::remove_all(folder); }
    void Touch(const std::string& name) { std::ofstream(folder / name) << "x"; }
    std::string In(const std::string& name) const { return (folder / name).string(); }

    fs::path folder;
    SongRow row;
};

TEST_F(SongPictureTest, EachOrderTakesTheFirstSourceThatGivesAPicture) {
    // A: image.txt, B: the song background, C: the folder's first picture ("first" on).
    ASSERT_TRUE(WriteFolderPicture(folder.string(), "/pics/a.jpg"));
    Touch("c.jpg");
    struct Case {
        int order;
        bool a, b, c;
        std::string expected;
    };
    const std::string c = In("c.jpg");
    const Case cases[] = {
        {0, true, true, true, "/pics/a.jpg"}, {0, false, true, true, "/pics/b.jpg"},
        {0, false, false, true, c},           {1, false, true, true, c},
        {1, true, true, true, "/pics/a.jpg"}, {2, true, true, true, "/pics/b.jpg"},
        {2, true, false, true, "/pics/a.jpg"}, {3, true, true, true, c},
        {3, true, true, false, "/pics/a.jpg"}, {4, false, false, true, ""},
        {4, true, false, true, "/pics/a.jpg"}, {4, true, true, true, "/pics/b.jpg"},
        {9, true, true, true, "/pics/a.jpg"},  {0, false, false, false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "order " << k.order << " A" << k.a << " B" << k.b << " C" << k.c);
        if (k.a)
            WriteFolderPicture(folder.string(), "/pics/a.jpg");
        else
            DeleteFolderPicture(folder.string());
        TPictureOptions options;
        options.order = k.order;
        options.songBackground = k.b ? "/pics/b.jpg" : "";
        options.first = k.c;
        const TPictureChoice choice = ChooseSongPicture(row, options, nullptr);
        EXPECT_EQ(choice.picture, k.expected);
        // A folder source also becomes the karaoke window's current picture path.
        const bool fromFolder = !k.expected.empty() && k.expected != "/pics/b.jpg";
        EXPECT_EQ(choice.currentPicture, fromFolder ? k.expected : "");
    }
}

TEST_F(SongPictureTest, IgnoreTheRowsOwnPictureAndTheRandomChoiceComeBeforeTheOrder) {
    WriteFolderPicture(folder.string(), "/pics/a.jpg");
    TPictureOptions options;
    options.order = 0;
    options.ignore = true;
    EXPECT_EQ(ChooseSongPicture(row, options, nullptr).picture, "0");
    options.ignore = false;
    SongRow catalogueRow = row;
    catalogueRow.columns.assign(kColumnCount, "");
    catalogueRow.columns[kColumnPicture] = "/pics/row.jpg";
    EXPECT_EQ(ChooseSongPicture(catalogueRow, options, nullptr).picture, "/pics/row.jpg");
    options.random = true;
    options.randomFolder = "/slides";
    options.randomNames = {"one.jpg", "two.jpg", "three.jpg"};
    EXPECT_EQ(ChooseSongPicture(row, options, [] { return std::size_t{7}; }).picture,
              "/slides/two.jpg");
    // An empty list names nothing: the karaoke window's own background is used.
    options.randomNames.clear();
    EXPECT_EQ(ChooseSongPicture(row, options, [] { return std::size_t{7}; }).picture, "");
}

TEST_F(SongPictureTest, TheFolderPictureFileHoldsThePathAndANulAndIsReadUpTo512Bytes) {
    ASSERT_TRUE(WriteFolderPicture(folder.string(), "/pics/été.jpg"));
    std::ifstream in(folder / "image.txt", std::ios::binary);
    const std::string bytes = test::ReadStream(in);
    EXPECT_EQ(bytes, std::string("/pics/été.jpg") + '\0');
    EXPECT_EQ(ReadFolderPicture(folder.string()), "/pics/été.jpg");
    // Text after the NUL and past 512 bytes is not part of the path.
    std::ofstream(folder / "image.txt", std::ios::binary) << std::string(600, 'p');
    EXPECT_EQ(ReadFolderPicture(folder.string()).size(), 512u);
    EXPECT_TRUE(DeleteFolderPicture(folder.string()));
    EXPECT_FALSE(fs::exists(folder / "image.txt"));
    EXPECT_EQ(ReadFolderPicture(folder.string()), "");
    EXPECT_TRUE(DeleteFolderPicture(folder.string()));  // nothing to delete
    // A folder that cannot be written keeps what it had.
    EXPECT_FALSE(WriteFolderPicture((folder / "missing").string(), "/x.jpg"));
}

TEST_F(SongPictureTest, TheFirstPictureIsAJpgBeforeAGifBeforeABmpInNameOrder) {
    EXPECT_EQ(FirstPictureOfFolder(folder.string()), "");
    Touch("z.BMP");
    EXPECT_EQ(FirstPictureOfFolder(folder.string()), In("z.BMP"));
    Touch("m.gif");
    Touch("b.gif");
    EXPECT_EQ(FirstPictureOfFolder(folder.string()), In("b.gif"));
    Touch("y.JPG");
    Touch("x.jpg");
    Touch("a.png");
    EXPECT_EQ(FirstPictureOfFolder(folder.string()), In("x.jpg"));
}

}  // namespace
}  // namespace trovela
