// The song requests in the program's window set (off screen, the capture device in place of
// the sound card): off until switched on, the book listed from the panes' folders, a phone's
// request accepted into the "Singers" page's rotation and sung, and the program still playing
// and answering while 200 clients send 50 requests each with garbage among them.
#include "app/requests_wiring.h"

#include "app/request_host_wiring.h"
#include "requests/ui/request_list_panel.h"

#include <QJsonArray>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>

#include "app/rotation_wiring.h"
#include "common/song_builder.h"
#include "library/ui/library_window_fixture.h"
#include "library/ui/play_control.h"
#include "platform/devices/midi_capture.h"
#include "requests/ui/http_client.h"
#include "requests/ui/request_server.h"
#include "rotation/ui/singers_page.h"

namespace trovela {
namespace {

using test::SpinUntil;

std::size_t NoteOns() {
    std::size_t count = 0;
    for (const TCapturedMessage& m : TMidiDeviceService::Instance().Capture().Messages())
        if (m.kind == TCapturedMessage::Kind::Short && (m.Status() & 0xF0) == 0x90 && m.Data2() != 0)
            ++count;
    return count;
}

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

class RequestsProgramTest : public test::LibraryWindowTest {
  protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        setenv("XDG_DATA_HOME", (root + "data").c_str(), 1);
        TMidiDeviceService::Instance().Capture().Clear();
    }
    // A song of `notes` half-second notes on channel 4.
    void Song(const std::string& name, const std::string& title, int notes) {
        std::vector<test::TSyllable> syllables;
        for (int i = 0; i < notes; ++i) syllables.push_back({240 + 480 * i, i ? "la " : "\\La ", 60 + i % 12});
        test::WriteFile(songs + name, test::KaraokeSong(title, syllables));
    }
};

TEST_F(RequestsProgramTest, APhonesRequestIsSungAndTheProgramPlaysOnUnderLoad) {
    Song("alpha.kar", "Alpha Song", 60);
    Song("beta.kar", "Beta Song", 4);
    Start();
    ShowAndList();
    TRequestsWiring& requests = program->Requests();
    TSingersPage& page = program->Rotation().Page();
    EXPECT_FALSE(requests.Server().IsListening()) << "off by default";

    QSignalSpy ready(&requests, &TRequestsWiring::BookReady);
    const quint16 port = FreePort();
    ASSERT_TRUE(requests.StartFromCommandLine(port)) << requests.LastError().toStdString();
    EXPECT_TRUE(requests.Server().IsListening());
    EXPECT_EQ(requests.Server().Port(), port);
    ASSERT_TRUE(SpinUntil([&] { return !ready.isEmpty(); }, 20000));
    EXPECT_EQ(requests.Book()->size(), 2u) << "the songs of the panes' folder";

    const test::THttpReply search = test::Exchange(port, test::Get("/api/search?q=alpha"));
    ASSERT_EQ(search.status, 200);
    const QJsonArray found = search.Json()["songs"].toArray();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].toObject()["title"].toString(), QStringLiteral("Alpha Song"));
    const QByteArray id = found[0].toObject()["id"].toString().toUtf8();

    const test::THttpReply sent = test::Exchange(
        port, test::Post("/api/request", "{\"name\":\"Ann\",\"song\":\"" + id + "\"}"));
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    ASSERT_EQ(requests.Inbox().Waiting().size(), 1u);
    // The request is on the host's list, accepted from there.
    TRequestListPanel& list = program->RequestHost().Panel();
    ASSERT_EQ(list.Model().rowCount(), 1);
    EXPECT_EQ(list.Model().data(list.Model().index(0, TRequestListModel::kSinger), Qt::DisplayRole).toString(),
              QStringLiteral("Ann"));
    EXPECT_TRUE(list.Model()
                    .data(list.Model().index(0, TRequestListModel::kSong), Qt::DisplayRole)
                    .toString()
                    .contains(QStringLiteral("Alpha Song")));
    ASSERT_TRUE(list.Accept(requests.Inbox().Waiting()[0].id));
    EXPECT_EQ(list.Model().rowCount(), 0);
    const TSinger* ann = page.Rotation().FindByName("Ann");
    ASSERT_NE(ann, nullptr);
    ASSERT_EQ(ann->queue.size(), 1u);
    EXPECT_EQ(ann->queue[0].path, songs + "alpha.kar");
    EXPECT_EQ(page.Singers().rowCount(), 1) << "the page shows the new singer";

    // The rotation plays Ann's song; the phones hammer the server meanwhile.
    page.findChild<QPushButton*>(QStringLiteral("RotationJukebox"))->click();
    ASSERT_TRUE(SpinUntil([] { return NoteOns() > 0; }, 20000));
    const test::TLoadResult load = test::RunLoad(port, 200, 50, 20, [&](int c, int) {
        return test::Post("/api/request",
                          "{\"name\":\"Guest " + QByteArray::number(c) + "\",\"song\":\"" + id + "\"}");
    });
    EXPECT_TRUE(load.finished);
    EXPECT_EQ(load.answers, 200 * 50);
    EXPECT_EQ(load.garbageOpen, 0);
    // Every client is one address here: the per-minute limit lets a few through.
    EXPECT_EQ(load.accepted, requests.Options().perMinute - 1);
    const std::size_t afterLoad = NoteOns();
    EXPECT_TRUE(SpinUntil([&] { return NoteOns() > afterLoad + 2; }, 10000)) << "the song plays on";
    EXPECT_EQ(test::Exchange(port, test::Get("/api/search?q=beta")).Json()["songs"].toArray().size(), 1);

    requests.Server().Stop();
    EXPECT_FALSE(test::Exchange(port, test::Get("/"), 2000).connected);
}

}  // namespace
}  // namespace trovela
