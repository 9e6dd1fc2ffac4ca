/*
 * Checks reading whole files and replacing them atomically against a real file system: what is
 * refused, with which message, and what lies in the folder afterwards. Every test gets its own
 * temporary folder, so a listing can be compared name by name and a forgotten temporary shows up.
 * Reads go through whole-file functions or a TDataFile that is read piece by piece. Writes go
 * through WriteFileAtomically or a TAtomicFileWriter, whose data reaches the target at Commit and
 * is dropped without it. Real pipes, links, locks and a killed child process provide the difficult
 * cases.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "common/read_stream.h"

namespace trovela {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class FileIoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trovela-file-io-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Gives the owner full rights on the folder again in case a test took them away, since
        // deleting entries needs write permission on the folder and not on the files.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    static void Write(const std::string& path, const std::string& text) {
        // A plain overwrite, deliberately not the code under test. The temporary stream is closed
        // at the end of the statement, so the contents are on file when the next step looks.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return test::ReadStream(in);
    }
    // Sorted names of one folder without its subfolders. Hidden files are listed too, so leftover
    // temporaries can't escape the comparison.
    std::vector<std::string> Entries(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

    fs::path dir;
};

// Reads a path on another thread, so that a read that blocks fails the test instead of
// hanging it; a blocked open of a named pipe is released by opening its writing end.
std::string ReadError(const std::string& path, const std::string& fifoToRelease = {}) {
    // The path is captured by copy and the async policy guarantees a separate thread. The returned
    // text starts with the type of the error caught, so one comparison covers both class and
    // message; an exception of another type comes out of get().
    auto reading = std::async(std::launch::async, [path]() -> std::string {
        try {
            ReadWholeFile(path);
            return "read without an error";
        } catch (const ENotRegularFile& e) {
            return std::string("ENotRegularFile: ") + e.what();
        } catch (const EFOpenError& e) {
            return std::string("EFOpenError: ") + e.what();
        }
    });
    if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        // Opening the writing end lets a reader stuck in its open go on. O_NONBLOCK makes this
        // open fail instead of waiting when there is no reader, and closing the resulting -1 does
        // no harm.
        if (!fifoToRelease.empty()) ::close(::open(fifoToRelease.c_str(), O_WRONLY | O_NONBLOCK));
        // The thread must have ended before the function returns, as the future's destructor would
        // wait for it anyway.
        reading.wait();
        return "blocked";
    }
    return reading.get();
}

TEST_F(FileIoTest, ReadingRefusesWhatIsNotARegularFileAtOnceWithoutWaiting) {
    const std::string fifo = Path("song.kar");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = Path("socket");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and at most its size less one is copied, so the path stays
    // terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // Binding creates the socket's entry in the folder. Nothing listens on it, as just the kind of
    // file matters here.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_directory(Path("folder"));
    fs::create_symlink(fifo, Path("link-to-fifo.mid"));

    struct Case {
        std::string path;
        std::string expected;  // the error and the reason it gives
    };
    const Case cases[] = {
        // A pipe without a writer: an ordinary open would wait for one forever.
        {fifo, "ENotRegularFile: Unable to open " + fifo + ": it is a named pipe, not a file"},
        // A link is followed to what it names.
        {Path("link-to-fifo.mid"), "it is a named pipe, not a file"},
        {Path("folder"), "it is a folder, not a file"},
        {"/dev/null", "ENotRegularFile: Unable to open /dev/null: it is a character device"},
        {socketPath, "it is a socket, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The pipe is handed over for every case, so that a blocked read through the link can be
        // released as well.
        const std::string error = ReadError(c.path, fifo);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    ::close(sock);
}

TEST_F(FileIoTest, AMissingFileGivesTheShortMessageAndOtherFailuresTheirReason) {
    // Compared as a whole and not searched, so nothing may follow the path. A missing folder on
    // the way, as in the next check, gives the same short form.
    EXPECT_EQ(ReadError(Path("absent.mid")), "EFOpenError: Unable to open " + Path("absent.mid"));
    EXPECT_EQ(ReadError(Path("absent/song.mid")),
              "EFOpenError: Unable to open " + Path("absent/song.mid"));
}

TEST_F(FileIoTest, AFileWithoutReadPermissionGivesTheReason) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000 all the same";
    const std::string path = Path("locked.mid");
    Write(path, "MThd");
    // Mode 0 takes away the owner's right to read too, so the open itself fails.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_EQ(ReadError(path), "EFOpenError: Unable to open " + path + ": Permission denied");
}

TEST_F(FileIoTest, AFileOverTheLimitIsRefusedBeforeAnyOfItIsRead) {
    // A sparse file of 4 GB costs no disk space; reading it would cost 4 GB of memory.
    const std::string huge = Path("huge.mid");
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // 4 is widened to off_t before the shift because 4 << 30 does not fit an int. The size is
    // exactly 2 to the power 32, which would become 0 if it were cut to 32 bits and so pass for a
    // small file.
    ASSERT_EQ(::ftruncate(fd, off_t{4} << 30), 0);
    ::close(fd);
    try {
        ReadWholeFile(huge);
        ADD_FAILURE() << "a 4 GB file was read";
    } catch (const EFileTooLarge& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to open " + huge + ": the file is too large (over 256 MB)");
    }
    // The limit is the caller's: a file of exactly the limit is read, one byte more is not.
    Write(Path("ten"), "0123456789");
    // The limit is inclusive: ten bytes pass a limit of 10 and are refused at 9.
    EXPECT_EQ(ReadFileAsData(Path("ten"), 10), Of("0123456789"));
    EXPECT_THROW(ReadFileAsData(Path("ten"), 9), EFileTooLarge);
}

TEST_F(FileIoTest, ADataFileReadsItsHeadFirstThenTheRest) {
    Write(Path("song.mid"), "MThd and the rest");
    TDataFile file(Path("song.mid"), 100);
    // The size is that of the whole file, 4 bytes of head and 13 of rest, and it is known before
    // anything is read.
    EXPECT_EQ(file.Size(), 17u);
    char head[4];
    ASSERT_EQ(file.Read(head, 4), 4u);
    EXPECT_EQ(std::string(head, 4), "MThd");
    // Reading goes on where the head ended, so the rest starts with the space.
    EXPECT_EQ(file.ReadRest(), Of(" and the rest"));
    // At the end of the file Read returns 0 and is not an error.
    EXPECT_EQ(file.Read(head, 4), 0u) << "nothing after the end";
    EXPECT_EQ(ReadWholeFile(Path("song.mid")), Of("MThd and the rest"));
    // The rest appended to the head already read gives the whole file.
    TDataFile again(Path("song.mid"), 100);
    Bytes bytes(4);
    ASSERT_EQ(again.Read(bytes.data(), 4), 4u);
    // Adds behind what the vector already holds, so the head must be in it first.
    again.AppendRest(bytes);
    EXPECT_EQ(bytes, Of("MThd and the rest"));
    // An empty file reads as nothing.
    Write(Path("empty"), "");
    EXPECT_TRUE(ReadWholeFile(Path("empty")).empty());
}

// ---- writing -----------------------------------------------------------------------------

TEST_F(FileIoTest, WritingThroughASymbolicLinkReplacesTheFileItNamesAndKeepsTheLink) {
    // A settings file kept in a dotfiles folder, linked from where the program looks.
    fs::create_directory(dir / "dotfiles");
    fs::create_directory(dir / "config");
    Write(Path("dotfiles/registry.reg"), "old");
    // A relative target counts from the folder of the link, here config, and not from the working
    // directory. Resolving it wrongly would miss dotfiles.
    fs::create_symlink("../dotfiles/registry.reg", dir / "config/registry.reg");  // relative
    fs::create_symlink(dir / "config/registry.reg", dir / "second-link");         // a chain

    WriteFileAtomically(Path("config/registry.reg"), Of("new"));
    // Renaming the temporary over the link's own path would turn the link into a plain file;
    // is_symlink looks at the entry itself and would show that.
    EXPECT_TRUE(fs::is_symlink(dir / "config/registry.reg"));
    EXPECT_EQ(Read(Path("dotfiles/registry.reg")), "new");

    WriteFileAtomically(Path("second-link"), Of("newer"));
    EXPECT_TRUE(fs::is_symlink(dir / "second-link"));
    EXPECT_TRUE(fs::is_symlink(dir / "config/registry.reg"));
    EXPECT_EQ(Read(Path("dotfiles/registry.reg")), "newer");
    // The temporaries went beside the real file and are gone.
    EXPECT_EQ(Entries(dir / "dotfiles"), std::vector<std::string>{"registry.reg"});
    // A temporary made beside the link instead of beside the real file would show up here if it
    // were left behind.
    EXPECT_EQ(Entries(dir / "config"), std::vector<std::string>{"registry.reg"});

    // A link to a file that does not exist yet creates that file.
    fs::create_symlink("made-later.mid", dir / "dangling.mid");
    // The target can't be found by looking for an existing file; it has to be worked out from the
    // link's text.
    WriteFileAtomically(Path("dangling.mid"), Of("song"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.mid"));
    EXPECT_EQ(Read(Path("made-later.mid")), "song");

    // A loop of links is refused with its reason.
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    EXPECT_THROW(WriteFileAtomically(Path("loop-a"), Of("x")), EFCreateError);
}

TEST_F(FileIoTest, WritingOverSomethingElseThanAFileIsRefusedAndLeavesItAlone) {
    const std::string fifo = Path("out.mid");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir / "folder.mid");
    const std::pair<std::string, const char*> cases[] = {
        {fifo, "it is a named pipe, not a file"},
        {Path("folder.mid"), "it is a folder, not a file"},
    };
    // A rename would silently put a file in the place of the pipe, so the kind of target has to be
    // checked before the temporary is moved there.
    for (const auto& [path, reason] : cases) {
        try {
            WriteFileAtomically(path, Of("x"));
            ADD_FAILURE() << path << " was replaced";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to create " + path + ": " + reason);
        }
    }
    struct stat st {};
    // lstat reports on the entry itself, and the file type proves that the pipe is still a pipe.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The listing also shows that the refused writes left no temporary behind.
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"folder.mid", "out.mid"}));
}

TEST_F(FileIoTest, AKilledSaveLeavesATemporaryThatTheNextSaveRemoves) {
    const std::string path = Path("registry.reg");
    Write(path, "saved before");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The save is killed after writing part of the file and before the rename.
        TAtomicFileWriter writer(path);
        // SIGKILL can't be caught, so after this write neither the writer's destructor nor any
        // other cleanup runs in the child, and the unfinished temporary stays in the folder.
        writer.Write("half", 4);
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    // Waiting makes sure the child is gone, and with it its open files and their locks, before the
    // folder is listed and saved to again.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> afterKill = Entries(dir);
    ASSERT_EQ(afterKill.size(), 2u);
    // rfind from position 0 tests whether the name starts with the prefix. Index 0 relies on the
    // temporary sorting before "registry.reg".
    EXPECT_EQ(afterKill[0].rfind(AtomicTemporaryPrefix("registry.reg"), 0), 0u) << afterKill[0];
    EXPECT_EQ(Read(path), "saved before") << "the old file stays whole";

    // The dead child no longer holds its temporary, so this save may clear it away while writing
    // the new contents.
    WriteFileAtomically(path, Of("saved again"));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"registry.reg"});
    EXPECT_EQ(Read(path), "saved again");
}

TEST_F(FileIoTest, OnlyUnheldTemporariesOfTheSameFileAreRemoved) {
    const std::string prefix = AtomicTemporaryPrefix("song.mid");
    // A removable temporary has the prefix followed by exactly six letters or digits. "short" has
    // five characters, "Ab12Cd.txt" goes on after six, and "Ab-2Cd" has a hyphen among its six.
    // "Held01" fits the pattern and is spared by its lock alone.
    const std::vector<std::string> kept = {
        prefix + "Held01",                              // a live writer holds it (below)
        AtomicTemporaryPrefix("other.mid") + "Ab12Cd",  // another file's
        "song.mid.backup",                              // the user's own files
        prefix + "short",
        prefix + "Ab12Cd.txt",
        prefix + "Ab-2Cd",
    };
    for (const std::string& name : kept) Write(Path(name), "keep");
    // These two names fit the pattern and nobody holds them, so they are the ones that must go.
    Write(Path(prefix + "Stale1"), "stale");
    Write(Path(prefix + "stale2"), "stale");
    // A folder of that name is not a temporary either.
    fs::create_directory(dir / (prefix + "Folder"));
    const int held = ::open(Path(prefix + "Held01").c_str(), O_RDONLY);
    // A flock belongs to the opening of the file and not to the process, so it stands in the way
    // of the writer's own attempt even though both run in this test. It must stay held until the
    // folder has been listed.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    WriteFileAtomically(Path("song.mid"), Of("song"));
    // Everything kept plus the saved song and the folder; the two stale files are missing from the
    // list, so their survival would fail the comparison.
    std::vector<std::string> expected = kept;
    expected.push_back("song.mid");
    expected.push_back(prefix + "Folder");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(dir), expected);
    ::close(held);
}

TEST_F(FileIoTest, TheReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
    const std::string path = Path("kept.mid");
    Write(path, "old");
    // chmod is not subject to the umask, so the mode is exactly 0640 and differs from the 0644 a
    // new file gets under the common umask of 022.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    WriteFileAtomically(path, Of("new"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A new file's 0666 less 027 gives 0640. The umask belongs to the whole process, so it is put
    // back right after the write, before any check can end the test.
    const mode_t old = ::umask(027);
    WriteFileAtomically(Path("new.mid"), Of("new"));
    ::umask(old);
    ASSERT_EQ(::stat(Path("new.mid").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileIoTest, AWriterWithoutCommitLeavesTheOldFileAndNoTemporary) {
    const std::string path = Path("song.wav");
    Write(path, "old");
    {
        TAtomicFileWriter writer(path);
        writer.Write("12345678", 8);
        // Overwrites two bytes in place at offset 2, so the size checked next is still 8 and not
        // 10.
        writer.WriteAt(2, "ab", 2);
        EXPECT_EQ(writer.Size(), 8u);
    }
    // The writer was destroyed at the end of the block without a Commit, so its data must be gone
    // and the target untouched.
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"song.wav"});

    TAtomicFileWriter writer(path);
    writer.Write("12345678", 8);
    writer.WriteAt(2, "ab", 2);  // a header patched once the sizes are known
    writer.Commit();
    // Offset 2 counts from zero: "12" stays, "34" becomes "ab" and "5678" follows unchanged. The
    // file is read while the writer still exists, so Commit alone must have put it in place.
    EXPECT_EQ(Read(path), "12ab5678");
    // After Commit the writer is finished; a late write is an error and can't change the file
    // already in place.
    EXPECT_THROW(writer.Write("x", 1), EFCreateError);
}

}  // namespace
}  // namespace trovela
