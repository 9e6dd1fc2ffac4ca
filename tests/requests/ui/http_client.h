#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace trovela::test {

// Runs the event loop (the server lives in the test's thread) until `done` or the time is up.
inline bool SpinUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

// One HTTP answer as a raw client saw it.
struct THttpReply {
    bool connected = false;
    bool closed = false;    // the server closed the connection
    int status = 0;         // 0: no status line came
    QByteArray head;
    QByteArray body;

    QByteArray Header(const QByteArray& name) const {
        for (const QByteArray& line : head.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    QJsonObject Json() const { return QJsonDocument::fromJson(body).object(); }
};

// Splits what came so far into head and body; true once a whole answer is there.
inline bool ParseReply(const QByteArray& raw, THttpReply* reply) {
    const int end = raw.indexOf("\r\n\r\n");
    if (end < 0) return false;
    reply->head = raw.left(end);
    if (reply->head.startsWith("HTTP/1.")) reply->status = reply->head.mid(9, 3).toInt();
    const QByteArray length = reply->Header("Content-Length");
    reply->body = raw.mid(end + 4);
    return !length.isEmpty() && reply->body.size() >= length.toInt();
}

// Sends raw bytes on a fresh connection and waits for one answer or the connection's end.
inline THttpReply Exchange(quint16 port, const QByteArray& bytes, int timeoutMs = 5000) {
    THttpReply reply;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    reply.connected = SpinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState ||
                                             socket.state() == QAbstractSocket::UnconnectedState; },
                                timeoutMs) &&
                      socket.state() == QAbstractSocket::ConnectedState;
    if (!reply.connected) return reply;
    socket.write(bytes);
    QByteArray raw;
    SpinUntil([&] {
        raw += socket.readAll();
        if (ParseReply(raw, &reply)) return true;
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, timeoutMs);
    raw += socket.readAll();
    ParseReply(raw, &reply);
    reply.closed = socket.state() == QAbstractSocket::UnconnectedState;
    return reply;
}

inline QByteArray Get(const QByteArray& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

inline QByteArray Post(const QByteArray& target, const QByteArray& body,
                       const QByteArray& type = "application/json") {
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// What a load of clients saw.
struct TLoadResult {
    bool finished = false;  // every client had all its answers, every garbage client was closed
    int answers = 0;        // status lines received
    int accepted = 0;       // of them "200"
    int garbageOpen = 0;    // garbage clients still connected at the end
};

// `clients` connections each sending `requestsEach` requests in one write (the request for
// client c and its request r from `request`), and `garbage` connections sending 4 KiB of
// random bytes; waits (running the event loop) until all are answered or `timeoutMs`.
inline TLoadResult RunLoad(quint16 port, int clients, int requestsEach, int garbage,
                           const std::function<QByteArray(int c, int r)>& request,
                           int timeoutMs = 120000) {
    struct TClient {
        std::unique_ptr<QTcpSocket> socket;
        QByteArray toSend;
        QByteArray received;
        bool garbage = false;
    };
    std::mt19937 random(7);
    std::vector<TClient> all(static_cast<std::size_t>(clients + garbage));
    for (int c = 0; c < clients + garbage; ++c) {
        TClient& client = all[static_cast<std::size_t>(c)];
        client.garbage = c >= clients;
        if (client.garbage) {
            for (int i = 0; i < 4096; ++i) client.toSend += static_cast<char>(random() & 0xFF);
        } else {
            for (int r = 0; r < requestsEach; ++r) client.toSend += request(c, r);
        }
        client.socket = std::make_unique<QTcpSocket>();
        QTcpSocket* socket = client.socket.get();
        QObject::connect(socket, &QTcpSocket::connected, socket,
                         [socket, &client] { socket->write(client.toSend); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [socket, &client] { client.received += socket->readAll(); });
        socket->connectToHost(QHostAddress::LocalHost, port);
    }
    TLoadResult result;
    result.finished = SpinUntil([&] {
        for (const TClient& client : all) {
            if (client.garbage ? client.socket->state() != QAbstractSocket::UnconnectedState
                               : client.received.count("HTTP/1.1 ") < requestsEach)
                return false;
        }
        return true;
    }, timeoutMs);
    for (const TClient& client : all) {
        if (client.garbage) {
            result.garbageOpen += client.socket->state() != QAbstractSocket::UnconnectedState;
            continue;
        }
        result.answers += static_cast<int>(client.received.count("HTTP/1.1 "));
        result.accepted += static_cast<int>(client.received.count("HTTP/1.1 200"));
    }
    return result;
}

}  // namespace trovela::test
