// A bounded load on the loopback address: 200 clients each sending 50 requests on one
// connection, with clients sending garbage among them; every request is answered, none is
// lost, the garbage is refused, and the server then still answers a search.
#include "requests/ui/request_server.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "requests/ui/http_client.h"

namespace trovela::test {
namespace {

constexpr int kClients = 200;
constexpr int kRequestsEach = 50;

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

    const TLoadResult load = RunLoad(port, kClients, kRequestsEach, 20, [&](int c, int r) {
        const std::string& id = ids[static_cast<std::size_t>(c * 7 + r * 13) % ids.size()];
        return Post("/api/request", "{\"name\":\"Singer " + QByteArray::number(c) +
                                        "\",\"song\":\"" + QByteArray::fromStdString(id) + "\"}");
    });
    EXPECT_TRUE(load.finished);
    EXPECT_EQ(load.answers, kClients * kRequestsEach);
    EXPECT_EQ(load.accepted, kClients * kRequestsEach);
    EXPECT_EQ(load.garbageOpen, 0);
    EXPECT_EQ(inbox.Waiting().size(), static_cast<std::size_t>(kClients * kRequestsEach));

    const THttpReply search = Exchange(port, Get("/api/search?q=song+42"));
    EXPECT_EQ(search.status, 200);
    EXPECT_EQ(search.Json()["songs"].toArray().at(0).toObject()["title"].toString(),
              QStringLiteral("Song 42"));
    EXPECT_TRUE(SpinUntil([&] { return server.OpenConnections() == 0; }, 20000));
}

}  // namespace
}  // namespace trovela::test
