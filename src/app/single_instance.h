#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace trovela {

// One Trovela per user and desktop. The running instance listens on a local socket named
// after its main window ("TKDf1") in a folder only its user can enter (mode 0700, owned by
// the user, under $XDG_RUNTIME_DIR, else /tmp/trovela-<uid>); both ends also check that the
// other runs as the same user. A start first connects: when somebody answers it hands its
// song over (or, without a song, just ends); when nobody answers it takes the instance lock
// and only then removes a stale socket file and listens. The lock closes the window between
// "nobody answered" and "listening" against a second start made at the same moment.
//
// The hand-over message: the window message number WM_HANDOVER (4 bytes, little-endian),
// the length of the path (4 bytes, little-endian, at most kMaxPathBytes) and the path's
// bytes; the receiver answers one byte (kAck) once it holds the whole message.

inline constexpr const char* kInstanceName = "TKDf1";
inline constexpr std::size_t kMaxPathBytes = 64 * 1024;
inline constexpr char kAck = 0x06;

// The private folder of the instance socket, created when missing. Empty, with the reason in
// `why`, when no folder that only this user can reach is available.
std::string InstanceFolder(std::string* why = nullptr);

// Checks that `folder` is a real folder (not a link) owned by this user with no access for
// group or others; creates it (mode 0700) when missing.
bool IsPrivateFolder(const std::string& folder, bool create, std::string* why = nullptr);

enum class THandOverResult {
    NoInstance,  // nobody answered: this start becomes the running instance
    Delivered,   // a running instance took the message (or, without a song, was found)
    Failed,      // a running instance was found but did not take the song
};

// The second start's side. With an empty `songPath` nothing is sent: finding the instance is
// enough. Waits at most `timeoutMs` for the instance's answer. Blocks; any thread.
THandOverResult HandOverToRunningInstance(const std::string& socketPath,
                                          const std::string& songPath, int timeoutMs = 5000,
                                          std::string* why = nullptr);

// The instance lock: an exclusive lock on "<socket>.lock", held until destroyed (or until
// the process ends, however it ends).
class TInstanceLock {
  public:
    // Takes the lock without waiting; nullopt when another process holds it.
    static std::optional<TInstanceLock> TryAcquire(const std::string& socketPath,
                                                   std::string* why = nullptr);
    TInstanceLock(TInstanceLock&& other) noexcept;
    TInstanceLock& operator=(TInstanceLock&& other) noexcept;
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;
    ~TInstanceLock();

  private:
    explicit TInstanceLock(int fd) : FFd(fd) {}
    int FFd = -1;
};

// The running instance's side: listens on the socket and reports each song handed over.
// Threads: UI thread (it runs on the event loop).
class TInstanceServer : public QObject {
    Q_OBJECT

  public:
    explicit TInstanceServer(QObject* parent = nullptr);
    ~TInstanceServer() override;

    // Removes a stale socket file at `socketPath` and listens there. The caller holds the
    // instance lock. False, with the reason in `why`, when the socket cannot be made.
    bool Listen(const std::string& socketPath, std::string* why = nullptr);
    void Close();
    bool Listening() const;

  signals:
    // A second start handed this path over (as the system spells it, decoded to text).
    void HandedOver(const QString& path);

  private:
    void Accept();
    void ReadFrom(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> FServer;
    std::string FPath;
};

}  // namespace trovela
