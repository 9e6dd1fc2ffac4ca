/*
 * Lets a second start of the program pass its song to the one already running, over a local socket
 * in a folder private to the user. HandOverToRunningInstance is the client side: it sends an
 * eight-byte header and the path, then waits for one byte of confirmation. TInstanceServer is the
 * other side and emits HandedOver once a whole message has come. Between the two stands
 * TInstanceLock: a start that finds nobody must hold it before Listen, which removes whatever
 * socket file is there.
 */
#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/window_messages.h"

namespace trovela {

namespace {

// A connection that has not delivered its message by then is dropped.
constexpr int kServerReadTimeoutMs = 5000;
constexpr std::size_t kHeaderBytes = 8;

void SetWhy(std::string* why, std::string text) {
    if (why != nullptr) *why = std::move(text);
}

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The user id of the process at the other end of a connected local socket.
bool PeerIsThisUser(int fd) {
    // The kernel fills in these credentials, so the other end cannot choose them. When they cannot
    // be read, the answer is no.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == geteuid();
}

void Put32(std::vector<char>& out, std::uint32_t value) {
    // The lowest byte goes first whatever the machine's own order: 300 is 0x12C and becomes 2C 01
    // 00 00. Get32 reads the same order.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t Get32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    // Each byte passed through unsigned char first; a plain char of 0x80 may be negative and would
    // set all the higher bits when widened.
    return value;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = poll(&p, 1, timeoutMs);
        // An error or a hang-up on the descriptor also ends the wait with true, and the send or
        // recv that follows then reports it.
        if (n > 0) return true;
        if (n == 0) return false;
        // A signal only interrupts the wait, which begins again with the full timeoutMs.
        if (errno != EINTR) return false;
    }
}

class TFd {
  public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0) close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }

  private:
    int FFd;
};

}  // namespace

bool IsPrivateFolder(const std::string& folder, bool create, std::string* why) {
    // A folder that already exists is no error here, but it still has to pass every test below.
    if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        SetWhy(why, SystemError("cannot create " + folder));
        return false;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails the S_ISDIR
    // test even if it leads to a good folder.
    if (lstat(folder.c_str(), &st) != 0) {
        SetWhy(why, SystemError("cannot read " + folder));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetWhy(why, folder + " is not a folder");
        return false;
    }
    if (st.st_uid != geteuid()) {
        SetWhy(why, folder + " belongs to another user");
        return false;
    }
    // No permission bit may be set for group or others: 0700 passes, while 0755 leaves 055 and is
    // refused.
    if ((st.st_mode & 077) != 0) {
        SetWhy(why, folder + " is open to other users");
        return false;
    }
    return true;
}

std::string InstanceFolder(std::string* why) {
    std::string reason;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/') {
        // The runtime folder is used only when its path is absolute. If it is unset or fails the
        // tests, the folder under /tmp is tried, and the user id in that name keeps users apart.
        std::string folder = std::string(runtime) + "/trovela";
        if (IsPrivateFolder(folder, true, &reason)) return folder;
    }
    std::string folder = "/tmp/trovela-" + std::to_string(geteuid());
    if (IsPrivateFolder(folder, true, &reason)) return folder;
    // Reached when the /tmp folder fails too; the reason given is that last one, and the empty
    // result means there is no usable folder.
    SetWhy(why, reason);
    return {};
}

THandOverResult HandOverToRunningInstance(const std::string& socketPath,
                                          const std::string& songPath, int timeoutMs,
                                          std::string* why) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero, so a length equal to the size of sun_path is
    // already too long.
    if (socketPath.size() >= sizeof address.sun_path) {
        SetWhy(why, "socket path too long: " + socketPath);
        return THandOverResult::NoInstance;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    TFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0) {
        SetWhy(why, SystemError("socket"));
        return THandOverResult::NoInstance;
    }
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // No socket file, or a stale one nobody listens on.
        SetWhy(why, SystemError("connect " + socketPath));
        return THandOverResult::NoInstance;
    }
    // From here on somebody is listening, so problems are Failed and no longer NoInstance. The
    // peer is checked before the song's path is sent to it.
    if (!PeerIsThisUser(fd.Get())) {
        SetWhy(why, "the instance socket is held by another user");
        return THandOverResult::Failed;
    }
    // Without a song, finding the running instance is all a second start does.
    if (songPath.empty()) return THandOverResult::Delivered;
    // The server drops a longer path by the same limit, so it is refused before anything is sent.
    if (songPath.size() > kMaxPathBytes) {
        SetWhy(why, "song path too long");
        return THandOverResult::Failed;
    }

    std::vector<char> message;
    Put32(message, WM_HANDOVER);
    Put32(message, static_cast<std::uint32_t>(songPath.size()));
    message.insert(message.end(), songPath.begin(), songPath.end());
    std::size_t sent = 0;
    // send may take only part of the message, so sent moves on by what was taken. timeoutMs limits
    // each wait, not the whole transfer.
    while (sent < message.size()) {
        if (!WaitFor(fd.Get(), POLLOUT, timeoutMs)) {
            SetWhy(why, "the running instance does not answer");
            return THandOverResult::Failed;
        }
        const ssize_t n =
            send(fd.Get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        // MSG_NOSIGNAL turns a closed connection into an error here, where SIGPIPE would otherwise
        // end the program.
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            SetWhy(why, SystemError("send"));
            return THandOverResult::Failed;
        }
        sent += static_cast<std::size_t>(n);
    }
    char answer = 0;
    for (;;) {
        if (!WaitFor(fd.Get(), POLLIN, timeoutMs)) {
            SetWhy(why, "the running instance did not confirm the song");
            return THandOverResult::Failed;
        }
        const ssize_t n = recv(fd.Get(), &answer, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        // Only the confirming byte counts as delivered. A connection closed without it, which recv
        // reports as 0, is a refusal.
        if (n == 1 && answer == kAck) return THandOverResult::Delivered;
        SetWhy(why, "the running instance refused the song");
        return THandOverResult::Failed;
    }
}

// ---------------------------------------------------------------------------------------------

std::optional<TInstanceLock> TInstanceLock::TryAcquire(const std::string& socketPath,
                                                       std::string* why) {
    // The lock has a file of its own beside the socket, because Listen removes and remakes the
    // socket file. The lock file is left in place: the lock belongs to the open descriptor and
    // ends with the process, so an old file does not block a later start.
    const std::string path = socketPath + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        SetWhy(why, SystemError("cannot open " + path));
        return std::nullopt;
    }
    // LOCK_NB makes this fail at once when another process holds the lock, instead of waiting for
    // it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        SetWhy(why, "another Trovela is starting");
        close(fd);
        return std::nullopt;
    }
    return TInstanceLock(fd);
}

TInstanceLock::TInstanceLock(TInstanceLock&& other) noexcept : FFd(other.FFd) {
    // The moved-from lock gives up the descriptor, so that its destructor does not release the
    // lock now held here.
    other.FFd = -1;
}

TInstanceLock& TInstanceLock::operator=(TInstanceLock&& other) noexcept {
    if (this != &other) {
        // A lock already held is released before the other's is taken over. Without the self test
        // above, assigning a lock to itself would close the descriptor it keeps.
        if (FFd >= 0) close(FFd);
        FFd = other.FFd;
        other.FFd = -1;
    }
    return *this;
}

TInstanceLock::~TInstanceLock() {
    if (FFd >= 0) close(FFd);  // closing releases the lock
}

// ---------------------------------------------------------------------------------------------

TInstanceServer::TInstanceServer(QObject* parent) : QObject(parent) {}

TInstanceServer::~TInstanceServer() {
    Close();
}

bool TInstanceServer::Listen(const std::string& socketPath, std::string* why) {
    Close();
    if (socketPath.size() >= sizeof(sockaddr_un::sun_path)) {
        SetWhy(why, "socket path too long: " + socketPath);
        return false;
    }
    // Nobody answered on it and we hold the lock: whatever is there is left from a run that
    // ended without removing it.
    if (unlink(socketPath.c_str()) != 0 && errno != ENOENT) {
        SetWhy(why, SystemError("cannot remove " + socketPath));
        return false;
    }
    FServer = std::make_unique<QLocalServer>();
    // Restricts the socket file to its owner; Accept checks the peer's user id as well.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(QFile::decodeName(QByteArray::fromStdString(socketPath)))) {
        SetWhy(why, FServer->errorString().toStdString());
        FServer.reset();
        return false;
    }
    FPath = socketPath;
    connect(FServer.get(), &QLocalServer::newConnection, this, &TInstanceServer::Accept);
    return true;
}

void TInstanceServer::Close() {
    if (FServer) {
        FServer->close();  // removes the socket file
        FServer.reset();
    }
    FPath.clear();
}

bool TInstanceServer::Listening() const {
    return FServer && FServer->isListening();
}

void TInstanceServer::Accept() {
    // One signal may stand for several waiting connections, so all of them are taken.
    while (FServer && FServer->hasPendingConnections()) {
        QLocalSocket* socket = FServer->nextPendingConnection();
        if (socket == nullptr) break;
        // Qt makes the socket a child of the server. As a child of this object it is not deleted
        // with the server in Close.
        socket->setParent(this);
        if (!PeerIsThisUser(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        // The socket is the timer's context, so the call is dropped if the socket has been deleted
        // by then.
        QTimer::singleShot(kServerReadTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void TInstanceServer::ReadFrom(QLocalSocket* socket) {
    if (socket->property("done").toBool()) return;
    if (socket->bytesAvailable() < static_cast<qint64>(kHeaderBytes)) return;
    // The header is only peeked at, because a message may come in pieces. For a 20-byte path 28
    // bytes are needed; with 15 there the function returns, and the next readyRead finds the
    // header still in place.
    const QByteArray header = socket->peek(kHeaderBytes);
    const std::uint32_t message = Get32(header.constData());
    const std::uint32_t length = Get32(header.constData() + 4);
    // The length is checked as soon as the header is there, before any waiting for that many
    // bytes.
    if (message != WM_HANDOVER || length > kMaxPathBytes) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < static_cast<qint64>(kHeaderBytes + length)) return;
    socket->read(kHeaderBytes);
    const QByteArray path = socket->read(length);
    // Bytes sent after the message may trigger readyRead again; the mark keeps them from being
    // read as a second one.
    socket->setProperty("done", true);
    // The answer goes out before HandedOver is emitted, so a slow receiver of the signal does not
    // use up the client's timeout.
    socket->write(&kAck, 1);
    socket->flush();
    socket->disconnectFromServer();
    emit HandedOver(QFile::decodeName(path));
}

}  // namespace trovela
