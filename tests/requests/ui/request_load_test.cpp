// A bounded load on the loopback address: 200 clients each sending 50 requests on one
// connection, with clients sending garbage among them; every request is answered, none is
// lost, the garbage is refused, and the server then still answers a search.
#include "requests/ui/request_server.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "requests/ui/http_client.h"

namespace trovela::test {
namespace {

constexpr int kClients = 200;
constexpr int kRequestsEach = 50;
constexpr int kGarbageClients = 20;

struct TClient {
    std::unique_ptr<QTcpSocket> socket;
    QByteArray toSend;
    QByteArray received;
    bool garbage = false;
};

TEST(RequestServerLoad, TwoHundredClientsOfFiftyRequestsAndGarbage) {
    TRotation rotation;
    TRequestInbox inbox(rotation);
    TRequestServer server(inbox);
    auto book = std::make_shared<TSongBook>();
    std::vector<std::string> ids;
    for (int i = 0; i < 500; ++i) {
        TRotationSong song;
        song.path = "/songs/" + std::to_string(i) + ".kar";
        ids.push_back(book->Add("Song " + std::to_string(i), "Band " + std::to_string(i % 17), "", song));
    }
    TRequestServerOptions options;
    options.port = 0;
    options.address = QHostAddress::LocalHost;
    options.book = book;
    options.perMinute = kClients * kRequestsEach;  // every request of the load is taken
    QString error;
    ASSERT_TRUE(server.Start(options, &error)) << error.toStdString();
    const quint16 port = server.Port();

    std::mt19937 random(7);
    std::vector<TClient> clients(kClients + kGarbageClients);
    for (int c = 0; c < static_cast<int>(clients.size()); ++c) {
        TClient& client = clients[static_cast<std::size_t>(c)];
        client.garbage = c >= kClients;
        if (client.garbage) {
            for (int i = 0; i < 4096; ++i) client.toSend += static_cast<char>(random() & 0xFF);
        } else {
            for (int r = 0; r < kRequestsEach; ++r) {
                const std::string& id = ids[random() % ids.size()];
                const QByteArray body = "{\"name\":\"Singer " + QByteArray::number(c) +
                                        "\",\"song\":\"" + QByteArray::fromStdString(id) + "\"}";
                client.toSend += Post("/api/request", body);
            }
        }
        client.socket = std::make_unique<QTcpSocket>();
        QTcpSocket* socket = client.socket.get();
        QObject::connect(socket, &QTcpSocket::connected, socket,
                         [socket, &client] { socket->write(client.toSend); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [socket, &client] { client.received += socket->readAll(); });
        socket->connectToHost(QHostAddress::LocalHost, port);
    }
    const auto finished = [&](const TClient& client) {
        if (client.garbage)
            return client.socket->state() == QAbstractSocket::UnconnectedState;
        return client.received.count("HTTP/1.1 ") == kRequestsEach;
    };
    const bool allDone = SpinUntil([&] {
        for (const TClient& client : clients)
            if (!finished(client)) return false;
        return true;
    }, 120000);
    int answered = 0;
    int refused = 0;
    for (const TClient& client : clients) {
        if (client.garbage) {
            EXPECT_EQ(client.socket->state(), QAbstractSocket::UnconnectedState);
            continue;
        }
        answered += static_cast<int>(client.received.count("HTTP/1.1 200"));
        refused += static_cast<int>(client.received.count("HTTP/1.1 ")) -
                   static_cast<int>(client.received.count("HTTP/1.1 200"));
    }
    EXPECT_TRUE(allDone);
    EXPECT_EQ(answered, kClients * kRequestsEach);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(inbox.Waiting().size(), static_cast<std::size_t>(kClients * kRequestsEach));
    clients.clear();

    const THttpReply search = Exchange(port, Get("/api/search?q=song+42"));
    EXPECT_EQ(search.status, 200);
    EXPECT_EQ(search.Json()["songs"].toArray().at(0).toObject()["title"].toString(),
              QStringLiteral("Song 42"));
    EXPECT_TRUE(SpinUntil([&] { return server.OpenConnections() == 0; }, 20000));
}

}  // namespace
}  // namespace trovela::test
