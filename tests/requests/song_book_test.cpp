/*
 * Tests the song book from adding songs to finding them again by text, number or id. Most tests
 * fill a book by hand with Add; the SongBookSources fixture writes real song files and a playlist
 * to a temporary folder and lets FromSources read them. Search hands back pointers into the book,
 * so the book has to outlive its results. Expected lists are compared in order, which checks the
 * ranking together with the matches.
 */
#include "requests/song_book.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "common/song_builder.h"
#include "library/song_info_cache.h"

namespace trovela::test {
namespace {

namespace fs = std::filesystem;

// Leaves the title and the other fields at their defaults, so a title found in a stored song must
// have come from the book.
TRotationSong File(const std::string& path, const std::string& member = {}) {
    TRotationSong song;
    song.path = path;
    song.member = member;
    return song;
}

// Keeps the order of the results, so comparing the titles also compares the ranking.
std::vector<std::string> Titles(const std::vector<const TBookSong*>& songs) {
    std::vector<std::string> titles;
    for (const TBookSong* song : songs) titles.push_back(song->title);
    return titles;
}

// The order of the Add calls matters: matches of equal rank are expected in this order. Literals
// such as "\x9F" "enbahn" are split because "e" is a hex digit and would lengthen the escape.
TSongBook SmallBook() {
    TSongBook book;
    book.Add("Crazy in Love", "Beyonc\xC3\xA9", "101", File("/k/crazy.kar"));
    book.Add("L'\xC3\x89t\xC3\xA9 indien", "Joe Dassin", "102", File("/k/ete.kar"));
    book.Add("Stra\xC3\x9F" "enbahn", "Die \xC3\x84rzte", "103", File("/k/strasse.kar"));
    book.Add("Don\xE2\x80\x99t Stop Me Now", "Queen", "1", File("/k/dont.mp3"));
    book.Add("Bohemian Rhapsody", "Queen", "10", File("/k/queen.zip", "bohemian.kar"));
    book.Add("\xD0\x9A\xD0\xB0\xD0\xBB\xD0\xB8\xD0\xBD\xD0\xBA\xD0\xB0", "Folk", "",
             File("/k/kalinka.kar"));
    book.Add("Love Shack", "The B-52's", "", File("/k/shack.kar"));
    book.Add("Crazy", "Gnarls Barkley", "", File("/k/crazy2.kar"));
    return book;
}

TEST(SongBook, SearchFindsTitlesArtistsAndNumbers) {
    const TSongBook book = SmallBook();
    // For "10" the song numbered exactly 10 leads, then 101, 102 and 103 follow in book order. For
    // "1" the song numbered 1 leads and 10 comes last, because among partial matches only the book
    // order counts. "love beyonce" leaves out "Love Shack", since both words must be found in the
    // title or artist.
    struct {
        const char* what;
        const char* query;
        std::vector<std::string> titles;
    } cases[] = {
        {"case", "QUEEN", {"Don\xE2\x80\x99t Stop Me Now", "Bohemian Rhapsody"}},
        {"accent in the book, none typed", "beyonce", {"Crazy in Love"}},
        {"accent typed, none in the book", "cr\xC3\xA0zy in", {"Crazy in Love"}},
        {"capital accent", "\xC3\x89T\xC3\x89", {"L'\xC3\x89t\xC3\xA9 indien"}},
        {"sharp s", "strasse", {"Stra\xC3\x9F" "enbahn"}},
        {"umlaut", "arzte", {"Stra\xC3\x9F" "enbahn"}},
        {"apostrophe left out", "dont stop", {"Don\xE2\x80\x99t Stop Me Now"}},
        {"typewriter apostrophe", "don't", {"Don\xE2\x80\x99t Stop Me Now"}},
        {"words from title and artist", "love beyonce", {"Crazy in Love"}},
        {"word order free", "rhapsody bohemian", {"Bohemian Rhapsody"}},
        {"title beginning first", "crazy",
         {"Crazy in Love", "Crazy"}},
        {"punctuation ignored", "b 52s", {"Love Shack"}},
        {"Cyrillic capitals", "\xD0\xBA\xD0\x90\xD0\x9B\xD0\x98\xD0\x9D", {"\xD0\x9A\xD0\xB0\xD0\xBB\xD0\xB8\xD0\xBD\xD0\xBA\xD0\xB0"}},
        {"number exact first, then numbers holding it",
         "10",
         {"Bohemian Rhapsody", "Crazy in Love", "L'\xC3\x89t\xC3\xA9 indien",
          "Stra\xC3\x9F" "enbahn"}},
        {"number 1 before titles holding 1", "1",
         {"Don\xE2\x80\x99t Stop Me Now", "Crazy in Love", "L'\xC3\x89t\xC3\xA9 indien",
          "Stra\xC3\x9F" "enbahn", "Bohemian Rhapsody"}},
        {"nothing", "zzz", {}},
        {"every word must match", "queen zzz", {}},
    };
    // The limit of 50 is far above the eight songs, so no row is cut short.
    for (const auto& c : cases) EXPECT_EQ(Titles(book.Search(c.query, 50)), c.titles) << c.what;
}

TEST(SongBook, SearchIsLimitedAndTellsWhenMoreMatched) {
    TSongBook book;
    for (int i = 0; i < 120; ++i)
        book.Add("Song " + std::to_string(i), "Band", "", File("/k/" + std::to_string(i) + ".kar"));
    bool more = false;
    EXPECT_EQ(book.Search("song", 50, &more).size(), 50u);
    EXPECT_TRUE(more);
    // An empty query matches the whole book, so the limit applies to it in the same way.
    EXPECT_EQ(book.Search("", 50, &more).size(), 50u);
    EXPECT_TRUE(more);
    EXPECT_EQ(book.Search("song 11", 50, &more).size(), 11u);  // 11, 110..119
    // `more` was still true from the call before, so the search has to write false as well as
    // true.
    EXPECT_FALSE(more);
    EXPECT_EQ(Titles(book.Search("", 2, &more)), (std::vector<std::string>{"Song 0", "Song 1"}));
}

TEST(SongBook, IdsAreOpaqueStableAndUnique) {
    const TSongBook first = SmallBook();
    // Built separately from the first, so equal ids show that they depend on neither a random
    // value nor the object's address.
    const TSongBook second = SmallBook();
    std::set<std::string> ids;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const TBookSong& song = first.Songs()[i];
        EXPECT_EQ(song.id, second.Songs()[i].id) << "the same file, another evening";
        EXPECT_EQ(song.id.find('/'), std::string::npos);
        EXPECT_EQ(song.id.find(".kar"), std::string::npos);
        ids.insert(song.id);
        // Compares addresses: Find must return the book's own entry, not an equal one.
        ASSERT_EQ(first.Find(song.id), &song);
        EXPECT_EQ(first.Find(song.id)->song.path, song.song.path);
    }
    // The set holds one entry per song only if no two ids are the same.
    EXPECT_EQ(ids.size(), first.size());
    // The member of an archive is its own song, apart from the archive.
    EXPECT_NE(SongIdOf(File("/k/queen.zip", "bohemian.kar")), SongIdOf(File("/k/queen.zip")));
    EXPECT_NE(SongIdOf(File("/k/a", "b")), SongIdOf(File("/k/a\0b", "")));
    // A path is not accepted in place of an id, even when the book holds that file.
    EXPECT_EQ(first.Find("/k/crazy.kar"), nullptr);
    EXPECT_EQ(first.Find(""), nullptr);
}

TEST(SongBook, AFileIsListedOnce) {
    TSongBook book;
    const std::string a = book.Add("One", "", "", File("/k/one.kar"));
    // The file is already in the book, so Add returns the existing id and keeps the first title.
    // The file decides what counts as a duplicate, not the title or the number.
    const std::string b = book.Add("One again", "", "5", File("/k/one.kar"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(book.size(), 1u);
    EXPECT_EQ(book.Find(a)->title, "One");
    EXPECT_EQ(book.Find(a)->song.title, "One") << "the rotation shows the book's title";
}

class SongBookSources : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders.
        root = fs::temp_directory_path() /
               ("trovela-book-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so leftovers of an earlier run are removed first.
        fs::remove_all(root);
        fs::create_directories(root / "songs");
        fs::create_directories(root / "cache");
        // The title inside the file differs from the file name, so a search for "hello" succeeds
        // only if the file's content was read.
        WriteFile((root / "songs" / "first.kar").string(),
                  KaraokeSong("Hello World", {{0, "Hel", 60}, {480, "lo", 62}}));
        WriteFile((root / "songs" / "second.kar").string(),
                  KaraokeSong("Caf\xC3\xA9 Song", {{0, "Ca", 60}}));
        // A file that is no song, to show that a folder scan leaves it out.
        WriteFile((root / "songs" / "notes.txt").string(), {'x'});
        // The stream is closed when SetUp ends, so the list is complete on disk before the test
        // body reads it. It names a missing file between two real ones.
        std::ofstream list(root / "list.m3u8");
        list << "#EXTM3U\n" << (root / "songs" / "second.kar").string() << "\n"
             << (root / "songs" / "missing.kar").string() << "\n"
             << (root / "songs" / "first.kar").string() << "\n";
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(SongBookSources, FoldersAndCataloguesGiveTheirSongs) {
    // The cache folder lies beside the songs folder, so its files are not met by the scan.
    SongInfoCache cache((root / "cache").string());
    TSongBookSources sources;
    sources.folders = {(root / "songs").string()};
    std::vector<std::string> problems;
    const TSongBook folder = TSongBook::FromSources(sources, &cache, &problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(folder.size(), 2u) << "only the song files";
    EXPECT_EQ(Titles(folder.Search("hello", 10)), (std::vector<std::string>{"Hello World"}));
    EXPECT_EQ(Titles(folder.Search("cafe", 10)), (std::vector<std::string>{"Caf\xC3\xA9 Song"}));
    // A song that comes from a folder has no number; those from the catalogue below do.
    EXPECT_EQ(folder.Search("hello", 10)[0]->number, "");
    EXPECT_EQ(folder.Search("hello", 10)[0]->song.path, (root / "songs" / "first.kar").string());

    // The titles are in the cache now: the same folder reads them from there.
    const auto key = SongInfoCache::KeyOf((root / "songs" / "first.kar").string(), "");
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(cache.Find(*key).has_value());
    EXPECT_EQ(cache.Find(*key)->title, "Hello World");

    TSongBookSources list;
    list.catalogues = {(root / "list.m3u8").string()};
    const TSongBook catalogue = TSongBook::FromSources(list, &cache, &problems);
    ASSERT_EQ(catalogue.size(), 2u) << "the missing file is no song";
    const TBookSong* hello = catalogue.Search("hello", 10).at(0);
    const TBookSong* cafe = catalogue.Search("cafe", 10).at(0);
    // The playlist holds only paths, so these numbers are given out while the book is built.
    EXPECT_FALSE(hello->number.empty());
    EXPECT_FALSE(cafe->number.empty());
    EXPECT_NE(hello->number, cafe->number);
    // An exact number ranks first, so the first result is the right song even if another number
    // contains this one.
    EXPECT_EQ(Titles(catalogue.Search(hello->number, 10)).at(0), "Hello World");
    // The same file has the same id whether a folder or a catalogue published it.
    EXPECT_EQ(hello->id, folder.Search("hello", 10)[0]->id);
}

TEST_F(SongBookSources, UnreadableSourcesAreNamed) {
    TSongBookSources sources;
    sources.folders = {(root / "nowhere").string()};
    sources.catalogues = {(root / "nowhere.jbk").string()};
    std::vector<std::string> problems;
    // The cache may be null. Neither source can be read, yet a book still comes back, empty, with
    // one problem for each source.
    const TSongBook book = TSongBook::FromSources(sources, nullptr, &problems);
    EXPECT_EQ(book.size(), 0u);
    EXPECT_EQ(problems.size(), 2u);
}

TEST(SongBook, Folding) {
    // Runs of blanks and punctuation become one space and the ends are trimmed. A ligature becomes
    // two letters, and a dash separates words. A byte that is not valid UTF-8 vanishes without
    // splitting the word, whereas CleanQuery empties the whole text for it.
    struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"  Hello,   World!  ", "hello world"},
        {"\xC3\x80\xC3\x89\xC3\x8E\xC3\x95\xC3\x9C\xC3\x87\xC3\x91", "aeioucn"},
        {"\xC3\x86sop \xC5\x92uvre", "aesop oeuvre"},
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "lodz"},
        {"Rock\xE2\x80\x94Roll", "rock roll"},
        {"a\xFF" "b", "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(FoldForSongBook(c.text), c.folded) << c.text;
}

}  // namespace
}  // namespace trovela::test
