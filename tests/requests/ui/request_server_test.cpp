/*
 * Drives a request server over real loopback connections, from raw request bytes to status, JSON
 * and the effect on the inbox. The fixture links a song book, a rotation and an inbox to the
 * server; a test alters the options first, then starts the server, then sends requests to the port
 * it was given. Song ids are fetched through the search, as a phone would, and posted back as
 * requests, whose fate is read from the inbox and from the ticket. Tests that refuse or drop
 * clients end with a plain search, which shows that the server has survived them.
 */
#include "requests/ui/request_server.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "requests/ui/http_client.h"

namespace trovela::test {
namespace {

// Holds an angle bracket, a quote and a closing script tag, the characters that would break out of
// HTML or a JSON string if a title were copied unescaped. The word "onerror" is what the search
// test finds it by.
constexpr char kHostileTitle[] = "<img src=x onerror=alert(1)>\"</script>";

// Tests rely on these counts: "queen" finds two songs and an empty search finds all four, so
// adding a song here changes expected sizes. The two Queen titles must also keep their order,
// since the search test reads the first hit.
std::shared_ptr<TSongBook> Book() {
    auto book = std::make_shared<TSongBook>();
    const auto add = [&](const char* title, const char* artist, const char* number,
                         const char* path) {
        TRotationSong song;
        song.path = path;
        book->Add(title, artist, number, song);
    };
    add("Bohemian Rhapsody", "Queen", "10", "/songs/queen/bohemian.kar");
    add("Don't Stop Me Now", "Queen", "11", "/songs/queen/dont.kar");
    add("Caf\xC3\xA9 del Mar", "Energy 52", "", "/songs/cafe.mp3");
    // The artist is literally the text "&amp; <b>", not an escaped form of something else.
    add(kHostileTitle, "&amp; <b>", "", "/songs/hostile.kar");
    return book;
}

class RequestServer : public ::testing::Test {
  protected:
    // Only fills in the options; the server is not started, so that a test can still change them
    // before Start.
    void SetUp() override {
        book = Book();
        // Port 0 lets the system choose a free port, so tests running side by side do not collide.
        options.port = 0;
        options.address = QHostAddress::LocalHost;
        options.book = book;
        // High enough that the longest table of posts, a dozen from one address, never meets the
        // limit and gets 429 in place of the error under test.
        options.perMinute = 100;
        // Turns a singer's name into a place in the rotation. An unknown singer, or one without an
        // entry in the estimated waits, has no place.
        options.placeOf = [this](const std::string& singer) -> std::optional<TRequestPlace> {
            const TSinger* found = rotation.FindByName(singer);
            if (!found) return std::nullopt;
            for (const TSingerWait& wait : rotation.EstimatedWaits(0, 0))
                if (wait.singer == found->id) return TRequestPlace{wait.songsBefore, wait.waitMs};
            return std::nullopt;
        };
    }
    // Call after the last change to the options. The port it stores is the one Send uses, and it
    // stays set after a Stop, which lets a test knock on the closed port.
    void Start() {
        QString error;
        ASSERT_TRUE(server.Start(options, &error)) << error.toStdString();
        port = server.Port();
        ASSERT_NE(port, 0);
    }
    THttpReply Send(const QByteArray& bytes, int timeoutMs = 5000) {
        return Exchange(port, bytes, timeoutMs);
    }
    // The id of the first song found for the query, or empty when nothing is found. Callers assert
    // on it where an empty id would blur the result.
    QByteArray Song(const char* query) {
        const THttpReply reply = Send(Get("/api/search?q=" + QUrl::toPercentEncoding(query)));
        const QJsonArray songs = reply.Json()["songs"].toArray();
        return songs.isEmpty() ? QByteArray() : songs[0].toObject()["id"].toString().toUtf8();
    }
    // An empty code is left out of the object altogether, which is how a test gets "code-missing"
    // and not "code-wrong". The name passes through QString and JSON, so invalid UTF-8 or
    // malformed JSON cannot be made here; tests write such bodies by hand.
    QByteArray RequestBody(const QByteArray& name, const QByteArray& song, const QByteArray& code = {}) {
        QJsonObject o{{"name", QString::fromUtf8(name)}, {"song", QString::fromUtf8(song)}};
        if (!code.isEmpty()) o["code"] = QString::fromUtf8(code);
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }
    void ExpectStillAnswers() {
        const THttpReply reply = Send(Get("/api/search?q=queen"));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.Json()["songs"].toArray().size(), 2);
    }

    // The order matters: the inbox is built on the rotation and the server on the inbox, and
    // destruction runs the other way, so the server goes first.
    TRotation rotation;
    TRequestInbox inbox{rotation};
    TRequestServer server{inbox};
    TRequestServerOptions options;
    std::shared_ptr<TSongBook> book;
    quint16 port = 0;
};

TEST_F(RequestServer, ListensOnlyBetweenStartAndStop) {
    // Set up before Start, or the first signal would be missed. Exactly two are expected, true
    // then false.
    QSignalSpy changes(&server, &TRequestServer::ListeningChanged);
    EXPECT_FALSE(server.IsListening());
    EXPECT_TRUE(server.PageUrl().isEmpty());
    Start();
    EXPECT_TRUE(server.IsListening());
    EXPECT_EQ(server.PageUrl(), QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    EXPECT_TRUE(server.Code().isEmpty());
    EXPECT_EQ(Send(Get("/")).status, 200);
    server.Stop();
    EXPECT_FALSE(server.IsListening());
    EXPECT_FALSE(Send(Get("/"), 2000).connected);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes[0][0].toBool());
    EXPECT_FALSE(changes[1][0].toBool());
}

TEST_F(RequestServer, APortInUseIsAClearError) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    // The other listener still holds this port, so the start must fail and the error must name the
    // number.
    options.port = other.serverPort();
    QString error;
    EXPECT_FALSE(server.Start(options, &error));
    EXPECT_TRUE(error.contains(QString::number(other.serverPort()))) << error.toStdString();
    EXPECT_FALSE(server.IsListening());

    // Back to a free port, so that the missing book is the only reason left for the failure.
    options.port = 0;
    options.book.reset();
    EXPECT_FALSE(server.Start(options, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(RequestServer, ThePageIsSelfContainedAndLocked) {
    Start();
    const THttpReply reply = Send(Get("/"));
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.Header("Content-Type").startsWith("text/html"));
    const QByteArray policy = reply.Header("Content-Security-Policy");
    // Nothing may load unless a later directive allows it, and the script is allowed by the hash
    // of its text.
    EXPECT_TRUE(policy.contains("default-src 'none'")) << policy.toStdString();
    EXPECT_TRUE(policy.contains("script-src 'sha256-")) << policy.toStdString();
    // Covers both 'unsafe-inline' and 'unsafe-eval'.
    EXPECT_FALSE(policy.contains("unsafe")) << policy.toStdString();
    EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff");
    // innerHTML would parse a title such as kHostileTitle as markup; textContent puts it on the
    // page as plain characters.
    EXPECT_FALSE(reply.body.contains("innerHTML"));
    EXPECT_TRUE(reply.body.contains("textContent"));
    // No absolute address at all: the page must work on a local network without internet access.
    EXPECT_FALSE(reply.body.contains("http://"));
    EXPECT_FALSE(reply.body.contains("https://"));
    EXPECT_LT(reply.body.size(), 16 * 1024);
}

TEST_F(RequestServer, SearchAnswersWithEscapedSongs) {
    Start();
    // Capitals on purpose: the search must ignore case.
    THttpReply reply = Send(Get("/api/search?q=QUEEN"));
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.Header("Content-Type").startsWith("application/json"));
    QJsonArray songs = reply.Json()["songs"].toArray();
    ASSERT_EQ(songs.size(), 2);
    EXPECT_EQ(songs[0].toObject()["title"].toString(), QStringLiteral("Bohemian Rhapsody"));
    EXPECT_EQ(songs[0].toObject()["number"].toString(), QStringLiteral("10"));
    EXPECT_FALSE(reply.body.contains("/songs/")) << "a path reached the phone";

    reply = Send(Get("/api/search?q=" + QUrl::toPercentEncoding("caf\xC3\xA9")));
    ASSERT_EQ(reply.Json()["songs"].toArray().size(), 1);

    reply = Send(Get("/api/search?q=onerror"));
    songs = reply.Json()["songs"].toArray();
    ASSERT_EQ(songs.size(), 1);
    EXPECT_EQ(songs[0].toObject()["title"].toString(), QString::fromUtf8(kHostileTitle));
    EXPECT_FALSE(reply.body.contains("<")) << reply.body.toStdString();
    EXPECT_FALSE(reply.body.contains("&amp;")) << reply.body.toStdString();

    // Every song of an empty search, and a search text too long or holding control
    // characters answers without harm.
    EXPECT_EQ(Send(Get("/api/search")).Json()["songs"].toArray().size(), 4);
    EXPECT_EQ(Send(Get("/api/search?q=" + QByteArray(5000, 'a'))).status, 200);
    EXPECT_EQ(Send(Get("/api/search?q=%00%01%ff")).status, 200);
}

TEST_F(RequestServer, ARequestLandsInTheInboxAndThePhoneSeesItsFate) {
    Start();
    QSignalSpy received(&server, &TRequestServer::RequestReceived);
    const QByteArray id = Song("bohemian");
    ASSERT_FALSE(id.isEmpty());
    // The spaces around the name are to be trimmed; the inbox must hold "Freddie".
    const THttpReply reply = Send(Post("/api/request", RequestBody("  Freddie  ", id)));
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_TRUE(reply.Json()["ok"].toBool());
    const QByteArray ticket = reply.Json()["ticket"].toString().toUtf8();
    ASSERT_EQ(ticket.size(), 32);

    ASSERT_EQ(inbox.Waiting().size(), 1u);
    const TSongRequest& request = inbox.Waiting()[0];
    EXPECT_EQ(request.singer, "Freddie");
    EXPECT_EQ(request.song.path, "/songs/queen/bohemian.kar");
    // Number, two spaces, title, an em dash in UTF-8, artist.
    EXPECT_EQ(request.caption, "10  Bohemian Rhapsody \xE2\x80\x94 Queen");
    EXPECT_EQ(request.client, "127.0.0.1");
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].value<TRequestId>(), request.id);

    THttpReply state = Send(Get("/api/request/" + ticket));
    EXPECT_EQ(state.Json()["state"].toString(), QStringLiteral("waiting"));
    EXPECT_EQ(state.Json()["singer"].toString(), QStringLiteral("Freddie"));

    // Someone sings before Freddie: one song before his.
    TRotationSong other;
    other.path = "/songs/other.kar";
    other.lengthMs = 180000;
    // Brian must join the rotation before Freddie's request is accepted, or he would not be ahead
    // of him.
    rotation.AddRequest("Brian", other);
    ASSERT_TRUE(inbox.Accept(request.id));
    state = Send(Get("/api/request/" + ticket));
    EXPECT_EQ(state.Json()["state"].toString(), QStringLiteral("accepted"));
    EXPECT_EQ(state.Json()["songsBefore"].toInt(), 1);
    // Brian's song lasts 180000 ms, and 180000 / 60000 gives 3 minutes.
    EXPECT_EQ(state.Json()["waitMinutes"].toInt(), 3);

    // Another phone cannot guess a ticket.
    EXPECT_EQ(Send(Get("/api/request/" + QByteArray(32, '0'))).status, 404);
    // A ticket has 32 characters; a small number must not work in its place.
    EXPECT_EQ(Send(Get("/api/request/1")).status, 404);
}

TEST_F(RequestServer, RefusedRequestsSayWhyAndLeaveTheInboxAlone) {
    Start();
    const QByteArray id = Song("bohemian");
    // The control character 0x1b reaches the server as a valid JSON escape and fails the rule for
    // names with 422, while an escaped NUL and a raw 0xE9 byte are refused with the body itself,
    // as 400. The long name has 41 characters.
    struct {
        const char* what;
        QByteArray request;
        int status;
        const char* error;  // the key in the answer, or "" for none
    } cases[] = {
        {"bad JSON", Post("/api/request", "{\"name\":"), 400, "bad-request"},
        {"not an object", Post("/api/request", "[\"Ann\"]"), 400, "bad-request"},
        {"nested", Post("/api/request", "{\"name\":{\"x\":1},\"song\":\"" + id + "\"}"), 400, "bad-request"},
        {"empty body", Post("/api/request", ""), 400, "bad-request"},
        {"no name", Post("/api/request", RequestBody("", id)), 422, "name-missing"},
        {"long name", Post("/api/request", RequestBody(QByteArray(41, 'x'), id)), 422, "name-too-long"},
        {"control character", Post("/api/request", RequestBody("An\x1bna", id)), 422, "name-invalid"},
        {"escaped NUL", Post("/api/request", "{\"name\":\"a\\u0000\",\"song\":\"" + id + "\"}"), 400, "bad-request"},
        {"invalid UTF-8", Post("/api/request", "{\"name\":\"Ren\xe9\",\"song\":\"" + id + "\"}"), 400, "bad-request"},
        {"unknown song", Post("/api/request", RequestBody("Ann", "0123456789abcdef")), 404, "song-unknown"},
        {"a path for a song", Post("/api/request", RequestBody("Ann", "/songs/queen/dont.kar")), 404, "song-unknown"},
        {"form post", Post("/api/request", "name=Ann&song=" + id, "application/x-www-form-urlencoded"), 415, ""},
        {"GET of the request", Get("/api/request"), 405, ""},
        {"POST of the page", Post("/", "{}"), 405, ""},
    };
    for (const auto& c : cases) {
        const THttpReply reply = Send(c.request);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
        // Answers about the method or content type are checked by status alone.
        if (*c.error) {
            EXPECT_EQ(reply.Json()["error"].toString().toStdString(), c.error) << c.what;
            EXPECT_FALSE(reply.Json()["message"].toString().isEmpty()) << c.what;
        }
    }
    EXPECT_TRUE(inbox.Waiting().empty());
    ExpectStillAnswers();
}

TEST_F(RequestServer, TheCodeMustBeTypedWhenAskedFor) {
    options.codeRequired = true;
    Start();
    const QString code = server.Code();
    ASSERT_EQ(code.size(), 4);
    // The search itself needs no code; its answer tells the page to ask for one.
    EXPECT_TRUE(Send(Get("/api/search?q=queen")).Json()["codeRequired"].toBool());
    const QByteArray id = Song("bohemian");
    // One more than the real code, wrapped and padded to four digits, so it is always wrong but
    // well formed: "0041" gives "0042" and "9999" gives "0000".
    QByteArray wrong = QByteArray::number((code.toInt() + 1) % 10000).rightJustified(4, '0');

    THttpReply reply = Send(Post("/api/request", RequestBody("Ann", id)));
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.Json()["error"].toString(), QStringLiteral("code-missing"));
    reply = Send(Post("/api/request", RequestBody("Ann", id, wrong)));
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.Json()["error"].toString(), QStringLiteral("code-wrong"));
    EXPECT_TRUE(inbox.Waiting().empty());
    reply = Send(Post("/api/request", RequestBody("Ann", id, code.toUtf8())));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(inbox.Waiting().size(), 1u);

    // A new start draws a new code; a stopped server has none.
    server.Stop();
    EXPECT_TRUE(server.Code().isEmpty());
}

TEST_F(RequestServer, EachPhoneIsLimitedPerMinuteWrongCodesIncluded) {
    options.perMinute = 3;
    options.codeRequired = true;
    Start();
    const QByteArray id = Song("bohemian");
    const QByteArray code = server.Code().toUtf8();
    const QByteArray wrong = QByteArray::number((code.toInt() + 1) % 10000).rightJustified(4, '0');
    // The wrong code uses up the first of three turns and the two good requests the rest, so the
    // fourth post gets 429. If wrong codes were free, that post would be accepted and codes could
    // be tried without end.
    EXPECT_EQ(Send(Post("/api/request", RequestBody("Ann", id, wrong))).status, 403);
    EXPECT_EQ(Send(Post("/api/request", RequestBody("Ann", id, code))).status, 200);
    EXPECT_EQ(Send(Post("/api/request", RequestBody("Ann", id, code))).status, 200);
    const THttpReply over = Send(Post("/api/request", RequestBody("Ann", id, code)));
    EXPECT_EQ(over.status, 429);
    EXPECT_EQ(over.Json()["error"].toString(), QStringLiteral("too-many"));
    EXPECT_EQ(inbox.Waiting().size(), 2u);
    // Searching is not limited.
    ExpectStillAnswers();
}

TEST_F(RequestServer, HostileRequestsGetAnErrorOrAClosedConnection) {
    // Shorter than the 8 seconds each case waits below, so a client whose request never completes
    // is dropped within the wait.
    options.requestTimeoutMs = 1500;
    Start();
    const QByteArray hugeHead = "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n";
    // Here the declared megabyte is really sent. The "huge declared body" case sends a single
    // byte, so its 413 has to come from the header alone.
    const QByteArray bigBody =
        "POST /api/request HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: 1048576\r\n\r\n" + QByteArray(1048576, '{');
    // The binary case gives its length, 15, because it starts with a NUL byte and would otherwise
    // be taken as an empty string.
    struct {
        const char* what;
        QByteArray request;
        int status;  // 0: only a closed connection is expected
    } cases[] = {
        {"unknown path", Get("/admin"), 404},
        {"traversal", Get("/../../../../etc/passwd"), 404},
        {"encoded traversal", Get("/%2e%2e/%2e%2e/etc/passwd"), 404},
        {"traversal below the API", Get("/api/request/../../../etc/passwd"), 404},
        {"traversal after a ticket", Get("/api/request/" + QByteArray(32, 'a') + "/../x"), 404},
        {"DELETE", "DELETE / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"PUT", "PUT /api/request HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}", 405},
        {"OPTIONS", "OPTIONS /api/request HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"huge declared body", "POST /api/request HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 1000000000\r\n\r\n{", 413},
        {"huge body sent", bigBody, 413},
        {"chunked body", "POST /api/request HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 411},
        {"negative length", "POST /api/request HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n", 400},
        {"endless head", hugeHead, 431},
        {"unknown method", "BREW / HTTP/1.1\r\nHost: x\r\n\r\n", 0},
        {"binary garbage", QByteArray("\x00\xff\x13\x37garbage\r\n\r\n", 15), 0},
        {"not HTTP", "hello there\r\n\r\n", 0},
    };
    for (const auto& c : cases) {
        const THttpReply reply = Send(c.request, 8000);
        if (c.status != 0)
            EXPECT_EQ(reply.status, c.status) << c.what;
        else
            EXPECT_TRUE(reply.closed || reply.status >= 400) << c.what << " got " << reply.status;
        // "root:" is how a Unix password file usually begins, so its presence would mean a
        // traversal had reached the disk.
        EXPECT_FALSE(reply.body.contains("root:")) << c.what;
        // After these errors the end of the request is unknown or its body unread; on a connection
        // kept open, the leftover bytes would be taken for the next request.
        if (c.status == 413 || c.status == 411 || c.status == 431 || c.status == 400) {
            EXPECT_TRUE(reply.closed) << c.what;
        }
    }
    EXPECT_TRUE(inbox.Waiting().empty());
    ExpectStillAnswers();
}

// The pauses of the slow client are far shorter than either timeout, so it is dropped only if the
// time for a request runs from its start and does not begin again with each byte.
TEST_F(RequestServer, SlowAndIdleClientsAreDropped) {
    options.requestTimeoutMs = 1000;
    options.idleTimeoutMs = 1000;
    Start();
    // A byte every 100 ms: the head would take seconds; the server gives up after one.
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(SpinUntil([&] { return slow.state() == QAbstractSocket::ConnectedState; }, 3000));
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(SpinUntil([&] { return idle.state() == QAbstractSocket::ConnectedState; }, 3000));
    // Well over 100 bytes, so at ten bytes a second the head would need more than ten seconds,
    // beyond both the server's limit and the 5 seconds waited here.
    const QByteArray request = Get("/api/search?q=" + QByteArray(100, 'q'));
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    // The condition also does the sending: byte n goes out once n * 100 ms have passed, between
    // looks at the socket's state.
    const bool dropped = SpinUntil([&] {
        if (slow.state() == QAbstractSocket::UnconnectedState) return true;
        if (clock.elapsed() > sent * 100 && sent < request.size()) slow.write(request.mid(sent++, 1));
        return false;
    }, 5000);
    EXPECT_TRUE(dropped);
    // Bytes were still left to send, so the server hung up in the middle of the head and not after
    // answering it.
    EXPECT_LT(sent, request.size());
    EXPECT_TRUE(SpinUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }, 3000));
    EXPECT_TRUE(SpinUntil([&] { return server.OpenConnections() == 0; }, 3000));
    ExpectStillAnswers();
}

TEST_F(RequestServer, AThousandConnectionsAtOnceAreCappedAndTheServerRecovers) {
    options.maxConnections = 64;
    options.idleTimeoutMs = 1000;
    Start();
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 1000; ++i) {
        flood.push_back(std::make_unique<QTcpSocket>());
        flood.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    int maxOpen = 0;
    // Samples the open count at each look until no socket is still connecting. Whether that
    // happens in time is not asserted; only the highest count seen matters.
    SpinUntil([&] {
        maxOpen = std::max(maxOpen, server.OpenConnections());
        for (const auto& s : flood)
            if (s->state() == QAbstractSocket::ConnectingState ||
                s->state() == QAbstractSocket::HostLookupState)
                return false;
        return true;
    }, 20000);
    EXPECT_LE(maxOpen, 64);
    // Without this the cap would also hold if no connection had been taken.
    EXPECT_GT(maxOpen, 0);
    // The idle ones are dropped, then a phone gets its answer.
    EXPECT_TRUE(SpinUntil([&] {
        // Sampling goes on here, because connections still queued may be taken as earlier ones are
        // dropped, and the cap must hold then too.
        maxOpen = std::max(maxOpen, server.OpenConnections());
        return server.OpenConnections() == 0;
    }, 10000));
    EXPECT_LE(maxOpen, 64);
    // Closes the clients' ends before the last check, so the flood does not compete with it for a
    // place.
    flood.clear();
    ExpectStillAnswers();
}

TEST_F(RequestServer, KeptAliveConnectionsAnswerRequestAfterRequest) {
    Start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(SpinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000));
    // Three requests in one write (pipelined), one of them with a body.
    const QByteArray id = Song("bohemian");
    // The server has to stop reading the body exactly at its declared length, or the third request
    // would be swallowed by it or misread.
    socket.write(Get("/api/search?q=queen") + Post("/api/request", RequestBody("Ann", id)) +
                 Get("/api/search?q=cafe"));
    QByteArray raw;
    ASSERT_TRUE(SpinUntil([&] {
        // Answers may arrive in pieces or together, so the count is taken over everything received
        // so far.
        raw += socket.readAll();
        return raw.count("HTTP/1.1 200") == 3;
    }, 5000)) << raw.toStdString();
    // The post in the middle was taken once, neither lost nor repeated.
    EXPECT_EQ(inbox.Waiting().size(), 1u);
}

}  // namespace
}  // namespace trovela::test
