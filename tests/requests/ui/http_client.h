#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>
#include <functional>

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

}  // namespace trovela::test
