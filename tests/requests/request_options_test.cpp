/*
 * Saves request options to a RegistryStore and reads them back, directly from the store or through
 * its file on disk. ReadRequestOptions fills an options object that already holds values, so what
 * it leaves alone matters as much as what it sets. WriteRequestOptions updates the store first and
 * reports whether the file was written as well. Lists are stored as a count with numbered entries,
 * which is why several tests look for leftovers and gaps.
 */
#include "requests/request_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace trovela {
namespace {

namespace fs = std::filesystem;

// Owns a unique temporary directory for the length of one test and removes it with its contents at
// the end.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "trovela-requests-XXXXXX").string();
        // mkdtemp fills in the name inside the local string's buffer, and path_ takes its own copy
        // before that string is gone.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // A directory without owner permissions cannot be emptied, so they are restored before the
        // removal. The overloads with an error code keep the destructor from throwing.
        fs::permissions(path_, fs::perms::owner_all, ignored);
        fs::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Parses the saved text into a new store, so what a test reads from it must have reached the disk.
RegistryStore LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return RegistryStore::FromRegText(text.str());
}

TEST(RequestOptions, ANewUserHasRequestsSwitchedOffOnPort8080WithNothingPublished) {
    RegistryStore empty;
    TRequestOptions options;
    // An empty store has nothing to offer, so the options must keep the values they were
    // constructed with.
    ReadRequestOptions(empty, options);
    EXPECT_EQ(options, TRequestOptions{});
    EXPECT_FALSE(options.enabled);
    EXPECT_EQ(options.port, 8080);
    EXPECT_FALSE(options.acceptDirectly);
    EXPECT_TRUE(options.folders.empty());
    EXPECT_TRUE(options.catalogues.empty());
}

TEST(RequestOptions, EveryValueComesBackFromTheSavedFile) {
    TempFolder folder;
    RegistryStore store;
    // The path has to be set before the write, since a store without a file cannot save and the
    // write would return false.
    store.SetFilePath(folder.File("registry.reg"));
    TRequestOptions written;
    written.enabled = true;
    written.port = 9123;
    written.codeRequired = true;
    written.perMinute = 7;
    written.acceptDirectly = true;
    written.showInvite = false;
    // Paths keep their commas, blanks and non-ASCII letters.
    written.folders = {"/songs/Pop, Rock", "/songs/Chansons françaises "};
    written.catalogues = {"/lists/Friday.jbk"};
    ASSERT_TRUE(WriteRequestOptions(store, written));

    RegistryStore reloaded = LoadFile(folder.File("registry.reg"));
    TRequestOptions read;
    ReadRequestOptions(reloaded, read);
    EXPECT_EQ(read, written);
}

TEST(RequestOptions, ShorterListsLeaveNothingOfTheLongerOnesBehind) {
    RegistryStore store;  // not bound to a file: the values stay in the store
    TRequestOptions options;
    options.folders = {"/a", "/b", "/c"};
    options.catalogues = {"/x.jbk", "/y.cat"};
    // False says only that no file was written. The values are in the store all the same, as the
    // read below shows.
    EXPECT_FALSE(WriteRequestOptions(store, options));
    options.folders = {"/b"};
    options.catalogues = {};
    WriteRequestOptions(store, options);
    TRequestOptions read;
    // The lists start with stale entries to show that a stored list replaces them. The stored
    // empty catalogue list must clear its stale entry too.
    read.folders = {"/stale"};
    read.catalogues = {"/stale.jbk"};
    ReadRequestOptions(store, read);
    EXPECT_EQ(read.folders, std::vector<std::string>{"/b"});
    EXPECT_TRUE(read.catalogues.empty());
    // Reading stops at the count, so entries left beyond it would go unnoticed there. They are
    // looked up by name instead.
    EXPECT_FALSE(store.ValueExists(kRequestsKey, "Folder2"));
    EXPECT_FALSE(store.ValueExists(kRequestsKey, "Folder3"));
    EXPECT_FALSE(store.ValueExists(kRequestsKey, "Catalogue1"));
}

TEST(RequestOptions, HandEditedValuesAreBroughtIntoRange) {
    // Values below or above the range move to the nearer end: port 80 and -1 both become the
    // minimum and 70000 the maximum. The last two cases lie within the range and stay as they are.
    const struct {
        std::int32_t port, perMinute;
        std::int32_t wantPort, wantPerMinute;
    } cases[] = {
        {80, 0, kRequestPortMin, kRequestsPerMinuteMin},
        {-1, -5, kRequestPortMin, kRequestsPerMinuteMin},
        {70000, 1000, kRequestPortMax, kRequestsPerMinuteMax},
        {1024, 1, 1024, 1},
        {65535, 60, 65535, 60},
    };
    for (const auto& c : cases) {
        RegistryStore store;
        store.CreateKey(kRequestsKey);
        store.WriteInteger(kRequestsKey, "Port", c.port);
        store.WriteInteger(kRequestsKey, "PerMinute", c.perMinute);
        TRequestOptions read;
        ReadRequestOptions(store, read);
        EXPECT_EQ(read.port, c.wantPort) << c.port;
        EXPECT_EQ(read.perMinute, c.wantPerMinute) << c.perMinute;
    }
}

TEST(RequestOptions, MistypedOrMissingValuesKeepWhatWasThere) {
    RegistryStore store;
    store.CreateKey(kRequestsKey);
    store.WriteText(kRequestsKey, "Port", "9000");   // text where a number belongs
    store.WriteInteger(kRequestsKey, "Enabled", 5);  // any number but 0 is on
    // A count larger than the entries present reads the ones there.
    store.WriteInteger(kRequestsKey, "Folders", 3);
    store.WriteText(kRequestsKey, "Folder1", "/one");
    store.WriteText(kRequestsKey, "Folder3", "/three");
    TRequestOptions read;
    read.port = 9500;
    // No catalogue count is stored at all, so this list is kept, unlike one stored as empty.
    read.catalogues = {"/kept.jbk"};
    ReadRequestOptions(store, read);
    EXPECT_EQ(read.port, 9500);
    EXPECT_TRUE(read.enabled);
    EXPECT_EQ(read.folders, (std::vector<std::string>{"/one", "/three"}));
    EXPECT_EQ(read.catalogues, std::vector<std::string>{"/kept.jbk"});
}

TEST(RequestOptions, PublishedListsDropEmptyAndRepeatedPathsAndStopAtTheirLimit) {
    TRequestOptions options;
    // The first occurrence of a path stays in its place; the empty entry and the later repeats go.
    options.folders = {"/a", "", "/b", "/a", "/b", "/c"};
    // Ten more than the limit, all different, so the limit alone shortens the list. It cuts from
    // the end, leaving cat0 up to the one numbered kPublishedMax - 1.
    for (std::size_t i = 0; i < kPublishedMax + 10; ++i)
        options.catalogues.push_back("/cat" + std::to_string(i) + ".jbk");
    const TRequestOptions clean = Normalized(options);
    EXPECT_EQ(clean.folders, (std::vector<std::string>{"/a", "/b", "/c"}));
    ASSERT_EQ(clean.catalogues.size(), kPublishedMax);
    EXPECT_EQ(clean.catalogues.front(), "/cat0.jbk");
    EXPECT_EQ(clean.catalogues.back(), "/cat" + std::to_string(kPublishedMax - 1) + ".jbk");
}

TEST(RequestOptions, AnUnwritableFileIsReportedAndTheOldFileStaysWhole) {
    TempFolder folder;
    RegistryStore store;
    store.SetFilePath(folder.File("registry.reg"));
    TRequestOptions first;
    first.port = 9001;
    ASSERT_TRUE(WriteRequestOptions(store, first));
    // Set after the first save, so a good file with port 9001 exists that the second write must
    // not touch.
    store.KeepFileUnwritten("unreadable at start");
    TRequestOptions second;
    second.port = 9002;
    // The return value is how the caller learns that the new port is not on disk.
    EXPECT_FALSE(WriteRequestOptions(store, second));
    TRequestOptions onDisk;
    RegistryStore reloaded = LoadFile(folder.File("registry.reg"));
    ReadRequestOptions(reloaded, onDisk);
    EXPECT_EQ(onDisk.port, 9001);
    // The store holds the new value, for the next save that can write.
    TRequestOptions inStore;
    ReadRequestOptions(store, inStore);
    EXPECT_EQ(inStore.port, 9002);
}

}  // namespace
}  // namespace trovela
