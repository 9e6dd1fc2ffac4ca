#include "platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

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
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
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
        if (!fifoToRelease.empty()) ::close(::open(fifoToRelease.c_str(), O_WRONLY | O_NONBLOCK));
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
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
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
        const std::string error = ReadError(c.path, fifo);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    ::close(sock);
}

TEST_F(FileIoTest, AMissingFileGivesTheShortMessageAndOtherFailuresTheirReason) {
    EXPECT_EQ(ReadError(Path("absent.mid")), "EFOpenError: Unable to open " + Path("absent.mid"));
    EXPECT_EQ(ReadError(Path("absent/song.mid")),
              "EFOpenError: Unable to open " + Path("absent/song.mid"));
}

TEST_F(FileIoTest, AFileWithoutReadPermissionGivesTheReason) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000 all the same";
    const std::string path = Path("locked.mid");
    Write(path, "MThd");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_EQ(ReadError(path), "EFOpenError: Unable to open " + path + ": Permission denied");
}

TEST_F(FileIoTest, AFileOverTheLimitIsRefusedBeforeAnyOfItIsRead) {
    // A sparse file of 4 GB costs no disk space; reading it would cost 4 GB of memory.
    const std::string huge = Path("huge.mid");
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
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
    EXPECT_EQ(ReadFileAsData(Path("ten"), 10), Of("0123456789"));
    EXPECT_THROW(ReadFileAsData(Path("ten"), 9), EFileTooLarge);
}

TEST_F(FileIoTest, ADataFileReadsItsHeadFirstThenTheRest) {
    Write(Path("song.mid"), "MThd and the rest");
    TDataFile file(Path("song.mid"), 100);
    EXPECT_EQ(file.Size(), 17u);
    char head[4];
    ASSERT_EQ(file.Read(head, 4), 4u);
    EXPECT_EQ(std::string(head, 4), "MThd");
    EXPECT_EQ(file.ReadRest(), Of(" and the rest"));
    EXPECT_EQ(file.Read(head, 4), 0u) << "nothing after the end";
    EXPECT_EQ(ReadWholeFile(Path("song.mid")), Of("MThd and the rest"));
    // An empty file reads as nothing.
    Write(Path("empty"), "");
    EXPECT_TRUE(ReadWholeFile(Path("empty")).empty());
}

}  // namespace
}  // namespace trovela
