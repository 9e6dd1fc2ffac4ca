/*
 * Checks an in-memory tree of keys and typed values that can be written as REGEDIT4 text and kept
 * in a settings file. The tests build trees with CreateKey and the Write calls, pass them through
 * ToRegText and FromRegText, and then bind a store to a path with SetFilePath or LoadRegistryFile
 * and call Save. A key must exist before a value is written into it, and Save needs a path. The
 * state that a load returns decides what happens next: a damaged file is moved aside and can be
 * replaced, an unreadable one stays and blocks saving.
 */
#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/exception.h"

namespace trovela {
namespace {

namespace fs = std::filesystem;

using Type = RegistryStore::ValueType;

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is closed when the function returns, so the whole text is in the file before a test
// loads it.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A folder of its own for one test. The destructor removes it with everything inside, also when a
// failed ASSERT leaves the test early.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "trovela-registry-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, which is why it gets the writable buffer
        // of the string.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

TEST(RegistryStoreKeys, CreatingADeepKeyCreatesEveryKeyAboveIt) {
    RegistryStore store;
    EXPECT_TRUE(store.KeyExists(""));  // the root always exists
    EXPECT_FALSE(store.KeyExists("Zora"));
    store.CreateKey("Zora\\Dir\\1\\Columns");
    EXPECT_TRUE(store.KeyExists("Zora"));
    EXPECT_TRUE(store.KeyExists("Zora\\Dir"));
    EXPECT_TRUE(store.KeyExists("\\Zora\\Dir\\1\\Columns\\"));  // empty parts are ignored
    EXPECT_FALSE(store.KeyExists("Zora\\Dir\\2"));
}

TEST(RegistryStoreKeys, KeyNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    RegistryStore store;
    store.CreateKey("Zora\\SizePos");
    // Creating a key that is already there is no error, and the new spelling does not replace the
    // old one.
    store.CreateKey("ZORA\\sizepos");  // the same key
    EXPECT_TRUE(store.KeyExists("zora\\SIZEPOS"));
    EXPECT_EQ(store.SubKeyNames(""), std::vector<std::string>{"Zora"});
    EXPECT_EQ(store.SubKeyNames("zora"), std::vector<std::string>{"SizePos"});
}

TEST(RegistryStoreKeys, SubKeysAreListedInNameOrderWithoutRegardToCase) {
    RegistryStore store;
    for (const char* name : {"Zora", "kara", "Wav", "a"}) store.CreateKey(name);
    // Plain byte order would put "Wav" and "Zora" before "a" and "kara", since capitals have lower
    // codes.
    EXPECT_EQ(store.SubKeyNames(""), (std::vector<std::string>{"a", "kara", "Wav", "Zora"}));
}

TEST(RegistryStoreKeys, DeletingAKeyRemovesEverythingBelowIt) {
    RegistryStore store;
    store.CreateKey("Zora\\Dir\\1\\Columns");
    store.WriteText("Zora\\Dir\\1\\Columns", "Sizes", "10,20");
    store.CreateKey("Zora\\Zora");
    store.WriteInteger("Zora\\Zora", "Auto", 1);

    EXPECT_TRUE(store.DeleteKey("zora\\dir"));
    EXPECT_FALSE(store.KeyExists("Zora\\Dir"));
    EXPECT_FALSE(store.KeyExists("Zora\\Dir\\1\\Columns"));
    EXPECT_EQ(store.ReadInteger("Zora\\Zora", "Auto"), 1);  // the sibling stays
    EXPECT_FALSE(store.DeleteKey("Zora\\Dir"));             // already gone
    // Deleting a path that was never there returns false and does not throw.
    EXPECT_FALSE(store.DeleteKey("Nothing\\Here"));

    // Re-creating a deleted key gives an empty one.
    store.CreateKey("Zora\\Dir");
    // The old subkey "1" and the "Sizes" value below it must not come back with the name.
    EXPECT_TRUE(store.ValueNames("Zora\\Dir").empty());
    EXPECT_TRUE(store.SubKeyNames("Zora\\Dir").empty());
}

TEST(RegistryStoreKeys, DeletingTheRootEmptiesIt) {
    RegistryStore store;
    store.CreateKey("Kara");
    // The empty path names the root, which takes values without a CreateKey.
    store.WriteInteger("", "Top", 3);
    // The root loses its subkeys and its own values but goes on existing, so the store can be used
    // again at once.
    EXPECT_TRUE(store.DeleteKey(""));
    EXPECT_TRUE(store.KeyExists(""));
    EXPECT_TRUE(store.SubKeyNames("").empty());
    EXPECT_FALSE(store.ValueExists("", "Top"));
}

TEST(RegistryStoreKeys, KeysNestAtMost512LevelsDeep) {
    RegistryStore store;
    std::string path;
    for (int i = 0; i < 512; ++i) path += "k\\";
    // The path ends in a backslash, which adds an empty part and no level: this is exactly 512
    // keys. Appending "k" below makes 513.
    store.CreateKey(path);
    EXPECT_TRUE(store.KeyExists(path));
    EXPECT_THROW(store.CreateKey(path + "k"), ERegistryException);
    // A settings file that nests deeper is damaged.
    EXPECT_THROW(RegistryStore::FromRegText("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela\\" +
                                            path + "k]\n"),
                 ERegistryException);
}

TEST(RegistryStoreKeys, ControlCharactersInNamesAreRefused) {
    RegistryStore store;
    // In the text form a key name stands on one line between brackets, and a line break would
    // split it.
    EXPECT_THROW(store.CreateKey("Bad\nKey"), ERegistryException);
    // The key has to exist here, or the next call would throw for the missing key and prove
    // nothing about the name.
    store.CreateKey("Kara");
    EXPECT_THROW(store.WriteInteger("Kara", "bad\tname", 1), ERegistryException);
}

TEST(RegistryStoreValues, EachReaderGivesOnlyAValueOfItsOwnType) {
    RegistryStore store;
    store.CreateKey("Kara");
    const std::vector<std::uint8_t> bands = {0x00, 0x7f, 0x80, 0xff};
    store.WriteInteger("Kara", "Top", -1);
    store.WriteText("Kara", "FontName", "Comic Sans MS");
    store.WriteBinary("Kara", "equalizer", bands);

    EXPECT_EQ(store.ReadInteger("Kara", "Top"), -1);
    EXPECT_EQ(store.ReadText("Kara", "FontName"), "Comic Sans MS");
    EXPECT_EQ(store.ReadBinary("Kara", "equalizer"), bands);
    // The type can be asked without reading the value.
    EXPECT_EQ(store.TypeOf("Kara", "equalizer"), Type::Binary);

    // A value of another type reads as nothing, like a missing one.
    EXPECT_FALSE(store.ReadInteger("Kara", "FontName"));
    EXPECT_FALSE(store.ReadText("Kara", "Top"));
    EXPECT_FALSE(store.ReadBinary("Kara", "Top"));
    EXPECT_FALSE(store.ReadInteger("Kara", "Left"));
    // Reading from a missing key gives nothing, while writing into one throws.
    EXPECT_FALSE(store.ReadInteger("Nokey", "Top"));
}

TEST(RegistryStoreValues, RewritingAValueReplacesItsTypeAndKeepsItsPlace) {
    RegistryStore store;
    store.CreateKey("Zora\\Zora");
    store.WriteInteger("Zora\\Zora", "Auto", 1);
    store.WriteText("Zora\\Zora", "Locale", "English");
    // The name is matched without regard to case, so this replaces the integer under "Auto". The
    // value stays first in the list and keeps its first spelling.
    store.WriteText("Zora\\Zora", "AUTO", "on");  // same value, new type
    EXPECT_EQ(store.ValueNames("Zora\\Zora"), (std::vector<std::string>{"Auto", "Locale"}));
    EXPECT_EQ(store.ReadText("Zora\\Zora", "auto"), "on");
    EXPECT_FALSE(store.ReadInteger("Zora\\Zora", "Auto"));
}

TEST(RegistryStoreValues, WritingIntoAMissingKeyFailsAndCreatesNothing) {
    RegistryStore store;
    // Unlike CreateKey, a write does not make the keys on its path: neither "Zora\Page" nor "Zora"
    // may appear.
    EXPECT_THROW(store.WriteInteger("Zora\\Page", "Active", 1), ERegistryException);
    EXPECT_THROW(store.WriteText("Zora\\Page", "x", "y"), ERegistryException);
    EXPECT_FALSE(store.KeyExists("Zora"));
}

TEST(RegistryStoreValues, DeletingAValueLeavesTheOthers) {
    RegistryStore store;
    store.CreateKey("Wav");
    store.WriteInteger("Wav", "bps", 1);
    store.WriteInteger("Wav", "eps", 2);
    EXPECT_TRUE(store.DeleteValue("Wav", "BPS"));
    EXPECT_FALSE(store.DeleteValue("Wav", "bps"));
    EXPECT_EQ(store.ValueNames("Wav"), std::vector<std::string>{"eps"});
}

// ---- the REGEDIT4 text ---------------------------------------------------------------------

TEST(RegistryStoreText, ASmallTreeIsWrittenAsARegeditExport) {
    RegistryStore store;
    store.CreateKey("Zora\\Zora");
    store.WriteInteger("Zora\\Zora", "Auto", 1);
    // As an unsigned 32-bit number this is 4294967296 - 2147483640 = 2147483656, which is 80000008
    // in hex.
    store.WriteInteger("Zora\\Zora", "FontColor", -2147483640);  // a system colour code
    // The value itself is C:\Prog "x"\p.exe. In the text each backslash and each quote gets a
    // backslash in front.
    store.WriteText("Zora\\Zora", "ExtPlayer", "C:\\Prog \"x\"\\p.exe");
    store.WriteText("Zora\\Zora", "Separator", "");
    store.CreateKey("Kara");
    store.WriteBinary("Kara", "equalizer", std::vector<std::uint8_t>{1, 0xfe});
    // A value with an empty name is the default value of its key, and the text form writes it as @
    // without quotes.
    store.WriteText("Kara", "", "default");
    // A line break cannot stand inside a quoted string on one line, so this text is written as
    // hex(1): the bytes 61 0d 0a 62 and a closing zero.
    store.WriteText("Kara", "two lines", "a\r\nb");

    // Keys come out in name order, so Kara precedes Zora although it was created later. Values
    // keep the order in which they were written, and a blank line ends each key.
    EXPECT_EQ(store.ToRegText(),
              "REGEDIT4\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Trovela]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Trovela\\Kara]\n"
              "\"equalizer\"=hex:01,fe\n"
              "@=\"default\"\n"
              "\"two lines\"=hex(1):61,0d,0a,62,00\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Trovela\\Zora]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Trovela\\Zora\\Zora]\n"
              "\"Auto\"=dword:00000001\n"
              "\"FontColor\"=dword:80000008\n"
              "\"ExtPlayer\"=\"C:\\\\Prog \\\"x\\\"\\\\p.exe\"\n"
              "\"Separator\"=\"\"\n"
              "\n");
}

TEST(RegistryStoreText, EveryKindOfValueSurvivesARoundTrip) {
    RegistryStore store;
    store.CreateKey("Kara");
    store.CreateKey("Empty\\Key");  // keys without values are kept too
    // The cast below keeps the low eight bits: i = 36 gives 252, and i = 37 gives 259, stored as
    // 3.
    std::vector<std::uint8_t> equalizer(64);
    for (std::size_t i = 0; i < equalizer.size(); ++i)
        equalizer[i] = static_cast<std::uint8_t>(i * 7);
    store.WriteBinary("Kara", "equalizer", equalizer);  // long enough to be wrapped
    // An empty binary value is still a value; the check on "none" below tells it from a missing
    // one.
    store.WriteBinary("Kara", "none", std::vector<std::uint8_t>{});
    store.WriteInteger("Kara", "min", INT32_MIN);
    store.WriteInteger("Kara", "max", INT32_MAX);
    // The value is four characters: a quote, two backslashes and a quote. Each of them needs
    // escaping in the text.
    store.WriteText("Kara", "quotes", "\"\\\\\"");
    store.WriteText("Kara", "utf8", "Répertoires – ♪");
    // The length of 12 is needed because a string built from the pointer alone would end at the
    // zero, after 8 characters. The value holds a tab and a zero byte in the middle.
    store.WriteText("Kara", "control", std::string("tab\there\0nul", 12));
    // The last backslash must be escaped in the text, or it would turn the closing quote into a
    // part of the value.
    store.WriteText("Kara", "trailing backslash", "C:\\");

    std::string text = store.ToRegText();
    RegistryStore back = RegistryStore::FromRegText(text);
    // Comparing the whole text also covers what the single reads below do not, such as the order
    // of keys and values and their spelling.
    EXPECT_EQ(back.ToRegText(), text);
    EXPECT_EQ(back.ReadBinary("Kara", "equalizer"), equalizer);
    EXPECT_EQ(back.ReadBinary("Kara", "none"), std::vector<std::uint8_t>{});
    EXPECT_EQ(back.ReadInteger("Kara", "min"), INT32_MIN);
    EXPECT_EQ(back.ReadInteger("Kara", "max"), INT32_MAX);
    EXPECT_EQ(back.ReadText("Kara", "quotes"), "\"\\\\\"");
    EXPECT_EQ(back.ReadText("Kara", "utf8"), "Répertoires – ♪");
    EXPECT_EQ(back.ReadText("Kara", "control"), std::string("tab\there\0nul", 12));
    EXPECT_EQ(back.ReadText("Kara", "trailing backslash"), "C:\\");
    EXPECT_TRUE(back.KeyExists("Empty\\Key"));
    // Wrapped hex lines stay near 80 columns, as regedit writes them.
    std::istringstream lines(text);
    // getline drops the line end, so the 80 characters are counted without it.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(RegistryStoreText, ExportsWrittenByOtherToolsAreRead) {
    // One export that mixes many accepted forms: a byte order mark, CR LF and lone CR line ends, a
    // comment, a key under another root, lower-case root names, short and upper-case hex digits, a
    // wrapped value, blanks around the equals sign, and lines that delete a value or a key.
    RegistryStore store = RegistryStore::FromRegText(
        "\xEF\xBB\xBFREGEDIT4\r\n"
        "\r\n"
        "; a comment\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
        "\"Ignored\"=dword:00000005\r\n"
        "[hkey_current_user\\software\\trovela\\Kara]\r\n"
        "\"Top\"=dword:FFFFFFFF\r\n"
        "\"Short\"=dword:1a\r\n"
        "\"Four\"=hex(4):78,56,34,12\r\n"
        "\"Path\"=hex(2):25,48,00\r\n"
        "\"Bytes\"=hex:01,02,\\\r\n"
        "  03,04\r\n"
        "\"Raw\"=hex(3):aa\r\n"
        "  \"Spaced\"  =  \"x\"  \r\n"
        "\"Gone\"=dword:00000001\r\n"
        "\"Gone\"=-\r\n"
        "[HKEY_CURRENT_USER\\Software\\Trovela\\Old\\Sub]\r"
        "[-HKEY_CURRENT_USER\\Software\\Trovela\\Old]\r");
    // Only Kara is left. The key under HKEY_LOCAL_MACHINE was skipped with its value, and "Old",
    // made by the line for "Old\Sub", was removed by the line that starts with "[-".
    EXPECT_EQ(store.SubKeyNames(""), std::vector<std::string>{"Kara"});
    EXPECT_EQ(store.ReadInteger("Kara", "Top"), -1);
    // Fewer than eight digits are accepted and read as the low digits: 1a is 26.
    EXPECT_EQ(store.ReadInteger("Kara", "Short"), 0x1a);
    // hex(4) holds the four bytes of a dword with the lowest first, so 78,56,34,12 reads as
    // 0x12345678.
    EXPECT_EQ(store.ReadInteger("Kara", "Four"), 0x12345678);
    // hex(2) reads as text: 25 and 48 are "%" and "H", and the closing zero is not part of the
    // value.
    EXPECT_EQ(store.ReadText("Kara", "Path"), "%H");
    // A backslash at the end of a line continues the byte list on the next one, whose leading
    // blanks are skipped.
    EXPECT_EQ(store.ReadBinary("Kara", "Bytes"), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(store.ReadBinary("Kara", "Raw"), std::vector<std::uint8_t>{0xaa});
    EXPECT_EQ(store.ReadText("Kara", "Spaced"), "x");
    // A bare minus after the equals sign deletes the value that the line before had set.
    EXPECT_FALSE(store.ValueExists("Kara", "Gone"));
}

TEST(RegistryStoreText, TextThatIsNotARegistryExportIsRefused) {
    // From the third text on the header is right, so what is refused is the line that follows it
    // or the last one. One bad line is enough to refuse the whole text.
    const char* kDamaged[] = {
        "",                                                                   // empty file
        "Hello\n",                                                            // no header
        "REGEDIT4\n\"Top\"=dword:1\n",                                        // value before a key
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela\n",                  // unterminated key
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela]\n\"a=1\n",          // unterminated name
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela]\n\"a\"1\n",         // no '='
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela]\nTop=1\n",          // unquoted name
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela]\n\"a\"=\"x\n",      // open string
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela]\n\"a\"=\"x\" y\n",  // junk after
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela]\n\"a\"=dword:123456789\n",  // 9 digits
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela]\n\"a\"=dword:12g4\n",       // not hex
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela]\n\"a\"=dword:\n",           // no digits
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela]\n\"a\"=hex:1,,2\n",         // empty byte
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela]\n\"a\"=hex:123\n",          // 3 digits
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela]\n\"a\"=hex(4):01,02\n",     // short dword
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela]\n\"a\"=hex(7):00\n",  // multi-string
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela]\n\"a\"=qword:1\n",    // unknown form
    };
    for (const char* text : kDamaged)
        EXPECT_THROW(RegistryStore::FromRegText(text), ERegistryException) << text;
}

// ---- the settings file ---------------------------------------------------------------------

TEST(RegistryFile, AMissingFileIsAFirstStartBoundToThatPath) {
    TempFolder folder;
    fs::path path = folder.path() / "registry.reg";
    RegistryLoadResult result = LoadRegistryFile(path.string());
    EXPECT_EQ(result.state, RegistryFileState::Missing);
    EXPECT_TRUE(result.store.SubKeyNames("").empty());
    // The path is bound although no file exists, so a later Save knows where to write.
    EXPECT_EQ(result.store.FilePath(), path.string());
}

TEST(RegistryFile, SavingCreatesThePrivateFolderAndLoadingReadsItBack) {
    TempFolder folder;
    // Neither "config" nor "trovela" exists yet, so Save has to create both before it can write
    // the file.
    fs::path path = folder.path() / "config" / "trovela" / "registry.reg";
    RegistryStore store;
    store.SetFilePath(path.string());
    store.CreateKey("Zora\\Page");
    store.WriteInteger("Zora\\Page", "Active", 2);
    store.Save();

    struct stat st {};
    ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
    // The mask drops the bits for the file type and leaves the permissions: full access for the
    // owner, none for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadText(path), store.ToRegText());

    RegistryLoadResult result = LoadRegistryFile(path.string());
    EXPECT_EQ(result.state, RegistryFileState::Loaded);
    EXPECT_EQ(result.store.ReadInteger("Zora\\Page", "Active"), 2);
    EXPECT_EQ(result.store.FilePath(), path.string());
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()),
              1);
}

TEST(RegistryFile, ADamagedFileIsSetAsideAndTheProgramStartsOnDefaults) {
    TempFolder folder;
    fs::path path = folder.path() / "registry.reg";
    // The text breaks off inside a value name, after the header and the key line were fine. The
    // store must still come back empty, without a half-read Kara.
    const std::string damaged = "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela\\Kara]\n\"Top";
    WriteText(path, damaged);

    RegistryLoadResult result = LoadRegistryFile(path.string());
    EXPECT_EQ(result.state, RegistryFileState::SetAside);
    EXPECT_TRUE(result.store.SubKeyNames("").empty());
    EXPECT_FALSE(fs::exists(path));
    // The bytes are kept unchanged under the name with ".bad" added, so the settings can still be
    // recovered by hand.
    EXPECT_EQ(ReadText(folder.path() / "registry.reg.bad"), damaged);

    // The next save writes a clean file in its place and keeps the damaged one aside.
    result.store.CreateKey("Kara");
    result.store.Save();
    EXPECT_EQ(LoadRegistryFile(path.string()).state, RegistryFileState::Loaded);
    EXPECT_EQ(ReadText(folder.path() / "registry.reg.bad"), damaged);
}

TEST(RegistryFile, AFileLargerThanAnySettingsFileIsSetAsideAsDamaged) {
    TempFolder folder;
    fs::path path = folder.path() / "registry.reg";
    WriteText(path, "REGEDIT4\n");
    // 17u << 20 is 17 MiB, or 17825792 bytes. The file grows by zero bytes after its valid header.
    fs::resize_file(path, 17u << 20);  // sparse
    EXPECT_EQ(LoadRegistryFile(path.string()).state, RegistryFileState::SetAside);
    // The full size shows that the file was moved as it was and not cut down.
    EXPECT_EQ(fs::file_size(folder.path() / "registry.reg.bad"), 17u << 20);
}

// What cannot be read is not damaged: it is left where it is, the program runs on its
// defaults, says why, and never saves over it.
void ExpectLeftAlone(const fs::path& path, const std::string& reason) {
    // symlink_status looks at the directory entry without opening it, so it works on a pipe and on
    // a file with no permissions.
    const auto before = fs::symlink_status(path).type();
    RegistryLoadResult result = LoadRegistryFile(path.string());
    EXPECT_EQ(result.state, RegistryFileState::Unreadable);
    EXPECT_NE(result.why.find("Unable to open " + path.string()), std::string::npos) << result.why;
    EXPECT_NE(result.why.find(reason), std::string::npos) << result.why;
    EXPECT_TRUE(result.store.SubKeyNames("").empty());
    // A ".bad" file here would mean that the entry was treated as damaged and moved.
    EXPECT_FALSE(fs::exists(path.string() + ".bad"));
    // The close of the program tries to save: it is refused with the reason.
    result.store.CreateKey("Kara");
    try {
        // Save has to leave through the exception. Reaching the line after it marks the test as
        // failed.
        result.store.Save();
        ADD_FAILURE() << "the settings were saved over " << path;
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.what()).find("left as it is"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
    // This proves that the same kind of entry is still there. A caller that cares about the
    // content compares it itself.
    EXPECT_EQ(fs::symlink_status(path).type(), before);
}

TEST(RegistryFile, AFolderOrANamedPipeInPlaceOfTheFileIsLeftAlone) {
    TempFolder folder;
    fs::path path = folder.path() / "registry.reg";
    fs::create_directory(path);
    ExpectLeftAlone(path, "it is a folder, not a file");
    // An empty folder is removed, but one with entries makes this call throw, so it also shows
    // that the refused save put nothing inside.
    fs::remove(path);
    // A pipe without a writer would make an ordinary open wait forever: start-up would hang.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    ExpectLeftAlone(path, "it is a named pipe, not a file");
}

TEST(RegistryFile, AFileWithoutReadPermissionIsLeftAloneAndNotOverwritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000 all the same";
    TempFolder folder;
    fs::path path = folder.path() / "registry.reg";
    const std::string settings = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trovela\\Kara]\n";
    WriteText(path, settings);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    ExpectLeftAlone(path, "Permission denied");
    // Read permission has to come back first, or ReadText would give an empty string and the
    // comparison would fail.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadText(path), settings);
}

TEST(RegistryFile, ASaveThatCannotWriteFailsAndKeepsTheOldFile) {
    TempFolder folder;
    fs::path blocker = folder.path() / "not-a-folder";
    WriteText(blocker, "x");
    RegistryStore store;
    // The parent of this path is a plain file, so the folder cannot be created and the settings
    // file cannot be opened.
    store.SetFilePath((blocker / "registry.reg").string());
    EXPECT_THROW(store.Save(), EFCreateError);
    EXPECT_EQ(ReadText(blocker), "x");

    // A store that was never given a path fails in the same way as one whose path cannot be
    // written.
    RegistryStore unbound;
    EXPECT_THROW(unbound.Save(), EFCreateError);
}

// Sets or removes one environment variable for the life of the object and puts the former state
// back afterwards. The environment belongs to the whole process, so a value left behind would
// reach later cases and tests.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        // The text is copied because setenv and unsetenv below may invalidate the pointer that
        // getenv returned.
        if (old != nullptr) old_ = old;
        // Kept apart from the text because a variable that was set to an empty string must be
        // restored as empty, not removed.
        hadOld_ = old != nullptr;
        // A null value means that the variable is absent during the scope, which differs from an
        // empty one.
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (hadOld_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used
    // below do.
    const char* name_;
    std::string old_;
    bool hadOld_;
};

TEST(RegistryFile, TheSettingsFolderComesFromTheEnvironmentInItsOrder) {
    // A null pointer in one of the first three fields stands for a variable that is not set.
    struct Case {
        const char* own;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        // The program's own variable wins over everything.
        {"/tmp/own", "/x/config", "/home/u", "/tmp/own/registry.reg"},
        // An empty own variable is as good as none.
        {"", "/x/config", "/home/u", "/x/config/trovela/registry.reg"},
        {nullptr, "/x/config", "/home/u", "/x/config/trovela/registry.reg"},
        // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask.
        {nullptr, "relative", "/home/u", "/home/u/.config/trovela/registry.reg"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/trovela/registry.reg"},
    };
    for (const Case& c : cases) {
        // The three objects end with each pass of the loop and restore the environment in reverse
        // order, so every case starts from the same state.
        ScopedEnv own("TROVELA_CONFIG_DIR", c.own);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(DefaultRegistryPath(), c.expected) << (c.own ? c.own : "(none)");
    }
}

}  // namespace
}  // namespace trovela
