#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "requests/request_inbox.h"
#include "requests/request_rules.h"
#include "requests/song_book.h"

class QTcpSocket;

namespace trovela {

class TGuardedHttpServer;
class TGuardedTcpServer;

// The settings a start of the request server takes.
struct TRequestServerOptions {
    // 0: any free port (the tests); the page's address tells which one was given.
    std::uint16_t port = 8080;
    // The phones must type the 4-digit code shown on the karaoke screen.
    bool codeRequired = false;
    // Requests one phone (one address) may send in a minute.
    int perMinute = 5;
    // The songs the phones may search and ask for.
    std::shared_ptr<const TSongBook> book;
    // The singer's place in the rotation, for the phone that asked (none: not in it).
    std::function<std::optional<TRequestPlace>(const std::string& singer)> placeOf;
    // Every interface (the phones); the tests listen on the loopback address only.
    QHostAddress address = QHostAddress::Any;
    // Guards against clients that hold the server: open connections at once, the time a
    // request may take to arrive and the time a connection may stay idle.
    int maxConnections = 256;
    int requestTimeoutMs = 10000;
    int idleTimeoutMs = 15000;
};

// The HTTP server of the song requests on the local network: one page for phones, a search
// of the song book, the request itself and the state of a request. Requests go to the
// inbox; the server listens only between Start and Stop.
//
// Threads: UI thread only (the sockets and the inbox live there).
class TRequestServer : public QObject {
    Q_OBJECT
  public:
    explicit TRequestServer(TRequestInbox& inbox, QObject* parent = nullptr);
    ~TRequestServer() override;

    // Listens with these options; false with the reason in `error` (port taken, no book).
    bool Start(const TRequestServerOptions& options, QString* error);
    void Stop();
    bool IsListening() const;

    // http://<the machine's LAN IPv4>:<port>/ (the loopback address if none, or when the
    // server listens on the loopback address only); empty when not listening.
    QUrl PageUrl() const;
    // The 4 digits the phones must type, empty when no code is required or not listening.
    QString Code() const;
    // The port listened on (0 when not listening).
    std::uint16_t Port() const;

    // A new book (the host changed what is published); ignored when `book` is null.
    void SetBook(std::shared_ptr<const TSongBook> book);

    // How many connections are open now (for the host's eyes and the tests).
    int OpenConnections() const;

  signals:
    void ListeningChanged(bool listening);
    void RequestReceived(trovela::TRequestId id);

  private:
    friend class TGuardedHttpServer;
    // The answer to one request: status, content type and body.
    struct TReply {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
    };
    TReply Answer(const QByteArray& method, const QUrl& url, const QByteArray& body,
                  const QHostAddress& peer);
    TReply Page() const;
    TReply Search(const QUrl& url) const;
    TReply PostRequest(const QByteArray& body, const QHostAddress& peer);
    TReply RequestState(const QString& ticket) const;

    TRequestInbox& FInbox;
    TRequestServerOptions FOptions;
    std::unique_ptr<TGuardedHttpServer> FHttp;
    TGuardedTcpServer* FTcp = nullptr;  // owned by FHttp
    std::string FCode;
    TRateLimiter FLimiter;
    // The phones' tickets: a random text per request, so a phone can only ask about its own.
    struct TTicket {
        TRequestId id = 0;
        std::string singer;
    };
    std::map<std::string, TTicket> FTickets;
    std::deque<std::string> FTicketOrder;
    QElapsedTimer FClock;
    QByteArray FPage;
    QByteArray FPolicy;  // the page's Content-Security-Policy
};

}  // namespace trovela
