// The single instance: the private socket folder, the instance lock, and the hand-over from
// a second start (run on a thread of its own, as it blocks) to the running instance's server
// (on this thread's event loop).

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/single_instance.h"
#include "platform/window_messages.h"

namespace trovela {
namespace {

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString() + "/run";
        ASSERT_TRUE(IsPrivateFolder(folder, true));
        socketPath = folder + "/" + kInstanceName;
    }

    // The second start's call, run beside this thread's event loop.
    THandOverResult HandOver(const std::string& song, int timeoutMs = 3000) {
        std::atomic<bool> done{false};
        THandOverResult result = THandOverResult::Failed;
        std::thread second([&] {
            result = HandOverToRunningInstance(socketPath, song, timeoutMs, &why);
            done = true;
        });
        QElapsedTimer clock;
        clock.start();
        while (!done && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        second.join();
        // Whatever the server still has to do with the connection.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return result;
    }

    // Bytes written straight to the socket, as a misbehaving client would.
    void SendRaw(const std::vector<char>& bytes) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        for (int i = 0; i < 40; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        close(fd);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // The songs the server reports, kept in a list the test reads.
    std::vector<QString>& Record(TInstanceServer& server) {
        QObject::connect(&server, &TInstanceServer::HandedOver,
                         [this](const QString& path) { handedOver.push_back(path); });
        return handedOver;
    }

    static std::vector<char> Header(std::uint32_t message, std::uint32_t length) {
        std::vector<char> out;
        for (std::uint32_t v : {message, length})
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return out;
    }

    QTemporaryDir dir;
    std::string folder;
    std::string socketPath;
    std::string why;
    std::vector<QString> handedOver;
};

TEST_F(SingleInstanceTest, NobodyAnswersWhenNoInstanceRuns) {
    EXPECT_EQ(HandOver("/songs/a.kar"), THandOverResult::NoInstance);
}

TEST_F(SingleInstanceTest, TheSongPathTravelsInsideTheMessageAndIsConfirmed) {
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(socketPath, &why)) << why;
    std::vector<QString>& handed = Record(server);
    // Blanks, quotes and non-ASCII letters arrive as they were sent.
    const std::string song = "/home/u/Chansons françaises/L'été \"live\".kar";
    EXPECT_EQ(HandOver(song), THandOverResult::Delivered) << why;
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(QFile::encodeName(handed[0]).toStdString(), song);
    // The server takes the next start's song as well.
    EXPECT_EQ(HandOver("/b.mid"), THandOverResult::Delivered) << why;
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[1], QStringLiteral("/b.mid"));
}

TEST_F(SingleInstanceTest, ASecondStartWithoutASongFindsTheInstanceAndTellsItNothing) {
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(socketPath, &why)) << why;
    std::vector<QString>& handed = Record(server);
    EXPECT_EQ(HandOver(""), THandOverResult::Delivered);
    EXPECT_TRUE(handed.empty());
}

TEST_F(SingleInstanceTest, MessagesThatAreNotAHandOverAreDropped) {
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(socketPath, &why)) << why;
    std::vector<QString>& handed = Record(server);
    std::vector<char> wrongMessage = Header(WM_PLAYER_STOP, 3);
    wrongMessage.insert(wrongMessage.end(), {'/', 'a', 'b'});
    SendRaw(wrongMessage);
    SendRaw(Header(WM_HANDOVER, static_cast<std::uint32_t>(kMaxPathBytes + 1)));  // too long
    SendRaw({'\x58', '\x06'});  // a piece of a header, then the connection closes
    EXPECT_TRUE(handed.empty());
    // The server still serves a proper start afterwards.
    EXPECT_EQ(HandOver("/c.kar"), THandOverResult::Delivered) << why;
    EXPECT_EQ(handed.size(), 1u);
}

TEST_F(SingleInstanceTest, AStaleSocketFileAnswersNobodyAndIsReplacedByTheNextListener) {
    {
        TInstanceServer first;
        ASSERT_TRUE(first.Listen(socketPath, &why)) << why;
    }
    // A run that ended without cleaning up leaves a socket file nobody listens on.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    struct stat st {};
    ASSERT_EQ(lstat(socketPath.c_str(), &st), 0);

    EXPECT_EQ(HandOver("/a.kar"), THandOverResult::NoInstance);
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(socketPath, &why)) << why;
    std::vector<QString>& handed = Record(server);
    EXPECT_EQ(HandOver("/a.kar"), THandOverResult::Delivered) << why;
    EXPECT_EQ(handed.size(), 1u);
}

TEST_F(SingleInstanceTest, TheSocketIsForTheUserAloneAndGoesAwayWithTheServer) {
    {
        TInstanceServer server;
        ASSERT_TRUE(server.Listen(socketPath, &why)) << why;
        struct stat st {};
        ASSERT_EQ(lstat(socketPath.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u);
    }
    struct stat st {};
    EXPECT_NE(lstat(socketPath.c_str(), &st), 0);
}

TEST_F(SingleInstanceTest, OnlyOneStartHoldsTheInstanceLockAtATime) {
    std::optional<TInstanceLock> first = TInstanceLock::TryAcquire(socketPath, &why);
    ASSERT_TRUE(first.has_value()) << why;
    EXPECT_FALSE(TInstanceLock::TryAcquire(socketPath).has_value());
    first.reset();
    EXPECT_TRUE(TInstanceLock::TryAcquire(socketPath).has_value());
}

TEST_F(SingleInstanceTest, OnlyAFolderOfThisUserClosedToOthersIsPrivate) {
    const std::string base = dir.path().toStdString();
    // Created on demand with mode 0700.
    EXPECT_TRUE(IsPrivateFolder(base + "/new", true, &why)) << why;
    struct stat st {};
    ASSERT_EQ(lstat((base + "/new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_EQ(mkdir((base + "/open").c_str(), 0700), 0);
    ASSERT_EQ(chmod((base + "/open").c_str(), 0755), 0);
    EXPECT_FALSE(IsPrivateFolder(base + "/open", true, &why));
    EXPECT_NE(why.find("open to other users"), std::string::npos);

    // A link to a private folder is not taken: it could be swapped for another target.
    ASSERT_EQ(symlink((base + "/new").c_str(), (base + "/link").c_str()), 0);
    EXPECT_FALSE(IsPrivateFolder(base + "/link", true, &why));

    QFile file(QString::fromStdString(base + "/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(IsPrivateFolder(base + "/file", true, &why));

    EXPECT_FALSE(IsPrivateFolder(base + "/missing", false, &why));
}

TEST_F(SingleInstanceTest, TheInstanceFolderIsAPrivateFolderUnderTheRuntimeFolder) {
    const std::string runtime = dir.path().toStdString() + "/xdg";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved != nullptr ? saved : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(InstanceFolder(&why), runtime + "/trovela") << why;
    // A runtime folder where the instance folder is open to others falls back to /tmp.
    ASSERT_EQ(chmod((runtime + "/trovela").c_str(), 0777), 0);
    const std::string fallback = InstanceFolder(&why);
    EXPECT_EQ(fallback, "/tmp/trovela-" + std::to_string(geteuid()));
    if (saved != nullptr)
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace trovela
