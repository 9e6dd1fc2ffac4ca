/*
 * Serves the song requests in two layers. The TCP server follows the bytes of each connection and
 * turns away what is too large or too slow; the HTTP server hands what is left to Answer and
 * writes the reply with its headers. Answer chooses by path and method among the page, the search,
 * a new request and the state of an old one. A new request passes the rate limit, the JSON, the
 * code, the name and the song, in that order, before it enters the inbox and gets the ticket the
 * phone asks with later.
 */
#include "requests/ui/request_server.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QNetworkInterface>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <chrono>
#include <deque>
#include <unistd.h>

#include "requests/request_json.h"
#include "requests/ui/request_page.h"

namespace trovela {

namespace {

// A request's head and body as the phones' page sends them are far below these.
constexpr qsizetype kMaxHeaderBytes = 8 * 1024;
constexpr qint64 kMaxBodyBytes = 16 * 1024;
// When this many tickets are kept, a new one pushes out the oldest; that phone is then told its
// request is unknown, though the request itself is not taken out of the inbox.
constexpr std::size_t kTicketsKept = 4096;

// Written by hand because these replies leave before the HTTP server has seen a request. The zero
// Content-Length tells the client not to wait for a body.
QByteArray ErrorReply(int status, const char* reason) {
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason +
           "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
}

// A socket listening on every interface can report an IPv4 peer in its IPv6-mapped form. Both
// forms give the same plain IPv4 text here, so one phone has one key in the rate limiter.
std::string ClientOf(const QHostAddress& peer) {
    bool v4 = false;
    const quint32 address = peer.toIPv4Address(&v4);
    return (v4 ? QHostAddress(address) : peer).toString().toStdString();
}

// Wall-clock seconds since the Unix epoch, for the time stored with a request. The rate limiter
// takes FClock instead, which does not jump when the system time is set.
std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The TCP side of the request server: caps the connections open at once (a connection over
// the cap is closed at once), drops a client whose request does not arrive in time (a byte a
// second) or that stays idle, and reads the head of every request before the HTTP server
// buffers its body: a body over the limit, a chunked body or an endless head gets an error and
// a closed connection.
class TGuardedTcpServer : public QTcpServer {
  public:
    TGuardedTcpServer(const TRequestServerOptions& options, QObject* parent)
        : QTcpServer(parent), FOptions(options) {
        // A late client is found at the next tick, so with a limit of 10000 ms it goes after about
        // 10 to 10.25 seconds.
        FSweep.setInterval(250);
        connect(&FSweep, &QTimer::timeout, this, [this] { Sweep(); });
        FSweep.start();
    }

    int Open() const { return static_cast<int>(FStates.size()); }

    // The loop may run over FStates itself: abort leads to deleteLater, and an entry is erased
    // only when its socket is destroyed, later in the event loop.
    void DropAll() {
        for (auto& [socket, state] : FStates) socket->abort();
    }

  protected:
    void incomingConnection(qintptr descriptor) override {
        // A socket counts until it is destroyed, so one that was rejected and is still closing
        // keeps its place under the cap.
        if (Open() >= FOptions.maxConnections) {
            ::close(static_cast<int>(descriptor));
            return;
        }
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // The clock starts before any byte arrives: a client that connects and stays silent falls
        // under the idle limit. The reference stays good when the map grows, as unordered_map does
        // not move its elements.
        TState& state = FStates[socket];
        state.since.start();
        // Connected before the HTTP server's own handler, so the head is checked first.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Guard(socket); });
        // By the time destroyed is emitted the socket part of the object is gone, so the pointer
        // serves only as the map's key and must not be used to reach the socket.
        connect(socket, &QObject::destroyed, this, [this, socket] { FStates.erase(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        addPendingConnection(socket);
    }

  private:
    struct TState {
        QElapsedTimer since;  // the request's start, else the last activity
        bool inRequest = false;
        // Set once and never cleared: whatever such a connection still sends is read and thrown
        // away.
        bool condemned = false;
        // The head collected so far, over as many reads as it takes; at most kMaxHeaderBytes + 4 =
        // 8196 bytes.
        QByteArray head;
        qint64 bodyLeft = 0;
        bool inBody = false;
    };

    // The flag is set first, so that a later readyRead finds the connection condemned.
    // disconnectFromHost lets the written reply go out before it closes, where abort would drop
    // it.
    void Reject(QTcpSocket* socket, TState& state, int status, const char* reason) {
        state.condemned = true;
        socket->readAll();  // nothing of it reaches the HTTP server
        socket->write(ErrorReply(status, reason));
        socket->disconnectFromHost();
    }

    // Follows the stream by peeking, so the bytes are still there for the HTTP server's handler.
    // What must outlast one read is in TState, which lets a head or a body arrive in pieces; the
    // loop lets one read hold the end of one request and the start of the next.
    void Guard(QTcpSocket* socket) {
        auto found = FStates.find(socket);
        if (found == FStates.end()) return;
        TState& state = found->second;
        if (state.condemned) {
            socket->readAll();
            return;
        }
        // The HTTP server reads all it is given at each signal: what is there now is new.
        const QByteArray data = socket->peek(socket->bytesAvailable());
        qsizetype at = 0;
        while (at < data.size()) {
            if (state.inBody) {
                const qint64 take = std::min<qint64>(state.bodyLeft, data.size() - at);
                state.bodyLeft -= take;
                at += static_cast<qsizetype>(take);
                if (state.bodyLeft == 0) {
                    state.inBody = false;
                    state.inRequest = false;
                    // The request is complete, so from here the clock measures idle time.
                    state.since.start();
                }
                continue;
            }
            if (!state.inRequest) {
                state.inRequest = true;
                state.head.clear();
                // Started at the first byte of a request and not again until its end: sending a
                // little at a time does not win a client more time.
                state.since.start();
            }
            const qsizetype before = state.head.size();
            // Takes no more than fills the head to 8196 bytes, the limit and the blank line.
            // Appending to the earlier part also finds a blank line that was split between two
            // reads.
            state.head.append(data.mid(at, kMaxHeaderBytes + 4 - before));
            const qsizetype end = state.head.indexOf("\r\n\r\n");
            if (end < 0) {
                if (state.head.size() > kMaxHeaderBytes)
                    return Reject(socket, state, 431, "Request Header Fields Too Large");
                at = data.size();
                break;
            }
            // Only the part of the head that came in this read is stepped over. With 10 bytes kept
            // from before and the blank line found at 18, the head is 22 bytes long and 12 of them
            // are new: 18 + 4 - 10.
            at += end + 4 - before;
            // Header names may come in any case, so the head is lowered once and compared with
            // lower-case names.
            const QByteArray head = state.head.left(end).toLower();
            state.head.clear();
            qint64 length = 0;
            for (const QByteArray& line : head.split('\n')) {
                const QByteArray trimmed = line.trimmed();
                if (trimmed.startsWith("transfer-encoding:"))
                    return Reject(socket, state, 411, "Length Required");
                if (trimmed.startsWith("content-length:")) {
                    bool ok = false;
                    // The name with its colon is 15 characters long. A request without this header
                    // keeps length 0 and ends with its head.
                    length = trimmed.mid(15).trimmed().toLongLong(&ok);
                    if (!ok || length < 0) return Reject(socket, state, 400, "Bad Request");
                }
            }
            // Decided on the announced length, before the body is let through: 16384 passes, 16385
            // gets the 413.
            if (length > kMaxBodyBytes) return Reject(socket, state, 413, "Payload Too Large");
            state.bodyLeft = length;
            state.inBody = length > 0;
            if (!state.inBody) {
                state.inRequest = false;
                state.since.start();
            }
        }
    }

    void Sweep() {
        // Collected first and aborted after, so that nothing an abort sets off can touch the map
        // while it is walked.
        std::vector<QTcpSocket*> late;
        for (auto& [socket, state] : FStates) {
            const qint64 limit = state.inRequest ? FOptions.requestTimeoutMs : FOptions.idleTimeoutMs;
            if (state.since.elapsed() > limit) late.push_back(socket);
        }
        for (QTcpSocket* socket : late) {
            socket->abort();
            socket->deleteLater();
        }
    }

    TRequestServerOptions FOptions;
    std::unordered_map<QTcpSocket*, TState> FStates;
    QTimer FSweep;
};

// The HTTP side: every request goes to the request server's answer.
class TGuardedHttpServer : public QAbstractHttpServer {
  public:
    explicit TGuardedHttpServer(TRequestServer& owner) : FOwner(owner) {}

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        QByteArray method;
        switch (request.method()) {
            case QHttpServerRequest::Method::Get: method = "GET"; break;
            case QHttpServerRequest::Method::Post: method = "POST"; break;
            // HEAD, OPTIONS, PUT and the rest end up here, and Answer gives them a 405 on each
            // path it knows.
            default: method = "OTHER"; break;
        }
        QByteArray contentType;
        for (const auto& [key, value] : request.headers())
            if (key.compare("content-type", Qt::CaseInsensitive) == 0) contentType = value;
        TRequestServer::TReply reply;
        // Checked before the path is looked at, so a POST of another type gets 415 whatever its
        // address. A prefix is enough, because a charset may follow the type.
        if (method == "POST" && !contentType.trimmed().toLower().startsWith("application/json"))
            reply = {415, "application/json", "{\"error\":\"unsupported-type\"}"};
        else
            reply = FOwner.Answer(method, request.url(), request.body(), request.remoteAddress());
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        responder.writeHeader("Content-Type", reply.contentType);
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        responder.writeHeader("Cache-Control", "no-store");
        responder.writeHeader("X-Content-Type-Options", "nosniff");
        responder.writeHeader("Referrer-Policy", "no-referrer");
        responder.writeHeader("X-Frame-Options", "DENY");
        if (reply.status == 405) responder.writeHeader("Allow", "GET, POST");
        if (reply.contentType.startsWith("text/html"))
            responder.writeHeader("Content-Security-Policy", FOwner.FPolicy);
        responder.writeBody(reply.body);
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

  private:
    TRequestServer& FOwner;
};

TRequestServer::TRequestServer(TRequestInbox& inbox, QObject* parent)
    : QObject(parent), FInbox(inbox) {
    // Never restarted, so the times given to the rate limiter keep growing across Stop and Start.
    FClock.start();
    FPage = RequestPage().html;
    FPolicy = RequestPagePolicy();
}

TRequestServer::~TRequestServer() { Stop(); }

bool TRequestServer::Start(const TRequestServerOptions& options, QString* error) {
    // Comes before the options are checked: a Start that fails leaves the server stopped, even if
    // it was running.
    Stop();
    if (!options.book) {
        if (error) *error = tr("No song book to publish.");
        return false;
    }
    FOptions = options;
    auto http = std::make_unique<TGuardedHttpServer>(*this);
    // Has no parent until bind takes it, which is why a failed listen has to delete it by hand.
    auto* tcp = new TGuardedTcpServer(FOptions, nullptr);
    if (!tcp->listen(options.address, options.port)) {
        if (error)
            *error = tr("The song requests cannot listen on port %1: %2")
                         .arg(options.port)
                         .arg(tcp->errorString());
        delete tcp;
        return false;
    }
    http->bind(tcp);  // takes the TCP server as its child
    FHttp = std::move(http);
    FTcp = tcp;
    FLimiter.Clear();
    FLimiter.SetPerMinute(options.perMinute);
    // A new code at each Start. An empty one means that none is asked for, and Search tells the
    // page so.
    FCode = options.codeRequired ? MakeRequestCode() : std::string();
    emit ListeningChanged(true);
    return true;
}

void TRequestServer::Stop() {
    // A second Stop does nothing and sends no second signal. Tickets are left alone, so phones can
    // still ask about theirs after a new Start.
    if (!FHttp) return;
    FTcp->close();
    FTcp->DropAll();
    // Deleted from the event loop: Stop may be called from a slot the server's own signal
    // reached.
    FHttp.release()->deleteLater();
    FTcp = nullptr;
    FCode.clear();
    emit ListeningChanged(false);
}

bool TRequestServer::IsListening() const { return FTcp && FTcp->isListening(); }

std::uint16_t TRequestServer::Port() const { return FTcp ? FTcp->serverPort() : 0; }

int TRequestServer::OpenConnections() const { return FTcp ? FTcp->Open() : 0; }

QString TRequestServer::Code() const { return QString::fromStdString(FCode); }

void TRequestServer::SetBook(std::shared_ptr<const TSongBook> book) {
    // Search and PostRequest use the book without a check. Start refuses a null book and this line
    // ignores one, so there is a book whenever the server runs.
    if (book) FOptions.book = std::move(book);
}

QUrl TRequestServer::PageUrl() const {
    if (!IsListening()) return {};
    QHostAddress host(QHostAddress::LocalHost);
    if (!FOptions.address.isLoopback()) {
        for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
            const auto flags = face.flags();
            if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
                (flags & QNetworkInterface::IsLoopBack))
                continue;
            for (const QNetworkAddressEntry& entry : face.addressEntries()) {
                // The first IPv4 address of an interface that is up and running wins; the break
                // leaves only the inner loop, and the test after it leaves the outer one.
                if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol &&
                    !entry.ip().isLoopback()) {
                    host = entry.ip();
                    break;
                }
            }
            if (host != QHostAddress(QHostAddress::LocalHost)) break;
        }
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host.toString());
    // Taken from the socket and not from the options, where the port may be 0.
    url.setPort(Port());
    url.setPath(QStringLiteral("/"));
    return url;
}

TRequestServer::TReply TRequestServer::Answer(const QByteArray& method, const QUrl& url,
                                              const QByteArray& body, const QHostAddress& peer) {
    const QString path = url.path(QUrl::FullyEncoded);
    // A ticket is 32 lower-case hex digits, and MakeTicket has to keep to that form or its state
    // could not be asked for. A text of another shape gets the plain 404, while a well-formed
    // ticket that is not kept gets a 404 with the state "unknown".
    static const QRegularExpression kTicketPath(QStringLiteral("^/api/request/([0-9a-f]{32})$"));
    const auto wrongMethod = [] { return TReply{405, "application/json", "{\"error\":\"method\"}"}; };
    if (path == QLatin1String("/") || path == QLatin1String("/index.html")) {
        if (method != "GET") return wrongMethod();
        return Page();
    }
    if (path == QLatin1String("/api/search")) {
        if (method != "GET") return wrongMethod();
        return Search(url);
    }
    if (path == QLatin1String("/api/request")) {
        if (method != "POST") return wrongMethod();
        return PostRequest(body, peer);
    }
    const QRegularExpressionMatch ticket = kTicketPath.match(path);
    if (ticket.hasMatch()) {
        if (method != "GET") return wrongMethod();
        return RequestState(ticket.captured(1));
    }
    return {404, "application/json", "{\"error\":\"not-found\"}"};
}

TRequestServer::TReply TRequestServer::Page() const {
    return {200, "text/html; charset=utf-8", FPage};
}

TRequestServer::TReply TRequestServer::Search(const QUrl& url) const {
    // The page encodes the text with encodeURIComponent, so a space arrives as %20 and a plus as
    // %2B, and full decoding restores both. Without a q the text is empty.
    const QUrlQuery query(url);
    const std::string text =
        CleanQuery(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).toStdString());
    bool more = false;
    const auto songs = FOptions.book->Search(text, kMaxSearchResults, &more);
    return {200, "application/json", QByteArray::fromStdString(SearchJson(songs, more, !FCode.empty()))};
}

TRequestServer::TReply TRequestServer::PostRequest(const QByteArray& body, const QHostAddress& peer) {
    const auto answer = [](TRequestError error, std::string_view ticket = {}) {
        return TReply{RequestErrorStatus(error), "application/json",
                      QByteArray::fromStdString(RequestResultJson(error, ticket))};
    };
    const std::string client = ClientOf(peer);
    // Asked before anything is parsed, so requests that fail later on their JSON, code, name or
    // song have gone through the limiter too.
    if (!FLimiter.Allow(client, FClock.elapsed())) return answer(TRequestError::TooMany);
    const auto fields = ParseFlatJsonObject(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    if (!fields) return answer(TRequestError::BadRequest);
    // A missing field reads as an empty one; the checks below decide what that means.
    const auto field = [&](const char* key) {
        auto found = fields->find(key);
        return found == fields->end() ? std::string() : found->second;
    };
    if (const TRequestError code = CheckCode(FCode, field("code")); code != TRequestError::None)
        return answer(code);
    std::string name;
    if (const TRequestError bad = CleanSingerName(field("name"), &name); bad != TRequestError::None)
        return answer(bad);
    // Points into the book, so what is needed is copied into the request before the inbox or a
    // signal can lead to SetBook.
    const TBookSong* song = FOptions.book->Find(field("song"));
    if (!song) return answer(TRequestError::SongUnknown);

    TSongRequest request;
    request.singer = name;
    request.song = song->song;
    // Put together as the page shows the chosen song: number 12, a title and an artist give "12
    // Title — Artist", and an empty number or artist leaves out its separator as well.
    request.caption = (song->number.empty() ? std::string() : song->number + "  ") + song->title +
                      (song->artist.empty() ? std::string() : " \u2014 " + song->artist);
    request.client = client;
    const TRequestId id = FInbox.Add(std::move(request), NowSeconds());
    std::string ticket = MakeTicket();
    // The oldest requests' tickets are forgotten first.
    while (FTicketOrder.size() >= kTicketsKept) {
        FTickets.erase(FTicketOrder.front());
        FTicketOrder.pop_front();
    }
    // The queue and the map hold the same tickets, the queue in order of arrival. Both must change
    // together, or the loop above would forget the wrong ones.
    FTicketOrder.push_back(ticket);
    FTickets[ticket] = TTicket{id, name};
    // Sent once the ticket is stored, so a slot that looks at the server finds the request
    // complete.
    emit RequestReceived(id);
    return answer(TRequestError::None, ticket);
}

TRequestServer::TReply TRequestServer::RequestState(const QString& ticket) const {
    auto found = FTickets.find(ticket.toStdString());
    if (found == FTickets.end())
        return {404, "application/json",
                QByteArray::fromStdString(RequestStateJson("unknown", "", nullptr))};
    const TTicket& t = found->second;
    std::string state = "unknown";
    switch (FInbox.StateOf(t.id)) {
        case TRequestState::Waiting: state = "waiting"; break;
        case TRequestState::Accepted: state = "accepted"; break;
        case TRequestState::Refused: state = "refused"; break;
        case TRequestState::Unknown: break;
    }
    std::optional<TRequestPlace> place;
    // The place is asked only for an accepted request, under the cleaned name stored with the
    // ticket. Without one the page shows just "Accepted."
    if (state == "accepted" && FOptions.placeOf) place = FOptions.placeOf(t.singer);
    return {200, "application/json",
            QByteArray::fromStdString(RequestStateJson(state, t.singer, place ? &*place : nullptr))};
}

}  // namespace trovela
