// The "Requests" list on a real inbox and rotation: what it shows, Accept and Refuse from its
// buttons, the singer made on the first accepted request, the singer's key given to the song,
// and "Accept directly".

#include "requests/ui/request_list_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTime>
#include <QPushButton>
#include <QTableView>
#include <memory>

namespace trovela {
namespace {

TSongRequest Request(const std::string& singer, const std::string& path,
                     const std::string& caption) {
    TSongRequest r;
    r.singer = singer;
    r.song.path = path;
    r.song.title = caption;
    r.caption = "7  " + caption;
    r.client = "192.168.1.31";
    return r;
}

class RequestListPanelTest : public ::testing::Test {
  protected:
    TRotation rotation;
    TRequestInbox inbox{rotation};
    std::unique_ptr<TRequestListPanel> panel = std::make_unique<TRequestListPanel>(inbox);
    int rotationChanges = 0;

    void SetUp() override {
        panel->RotationChanged = [this] { ++rotationChanges; };
        panel->resize(700, 300);
    }
    QPushButton* Button(const char* name) { return panel->findChild<QPushButton*>(name); }
    QString Cell(int row, int column) {
        return panel->Model().data(panel->Model().index(row, column), Qt::DisplayRole).toString();
    }
};

TEST_F(RequestListPanelTest, ArrivingRequestsShowSingerSongTimeAndPhoneOldestFirst) {
    EXPECT_EQ(panel->Model().rowCount(), 0);
    EXPECT_FALSE(Button("AcceptRequest")->isEnabled());
    const std::int64_t at = QDateTime(QDate(2026, 12, 17), QTime(21, 5)).toSecsSinceEpoch();
    inbox.Add(Request("Ana", "/s/one.kar", "One — First"), at);
    inbox.Add(Request("Ben", "/s/two.kar", "Two — Second"), at + 60);
    ASSERT_EQ(panel->Model().rowCount(), 2);
    EXPECT_EQ(Cell(0, TRequestListModel::kSinger), QStringLiteral("Ana"));
    EXPECT_EQ(Cell(0, TRequestListModel::kSong), QStringLiteral("7  One — First"));
    EXPECT_EQ(Cell(0, TRequestListModel::kTime), QStringLiteral("21:05"));
    EXPECT_EQ(Cell(0, TRequestListModel::kPhone), QStringLiteral("192.168.1.31"));
    EXPECT_EQ(Cell(1, TRequestListModel::kSinger), QStringLiteral("Ben"));
    EXPECT_EQ(Cell(1, TRequestListModel::kTime), QStringLiteral("21:06"));
    // The first request is chosen, ready for a decision.
    EXPECT_EQ(panel->CurrentRequest(), inbox.Waiting()[0].id);
    EXPECT_TRUE(Button("AcceptRequest")->isEnabled());
    EXPECT_TRUE(Button("RefuseRequest")->isEnabled());
}

TEST_F(RequestListPanelTest, TheButtonsDecideTheChosenRequestIntoTheRotation) {
    // A known singer with a key of their own; the songs they ask for take it.
    const TSingerId cleo = rotation.AddSinger("Cleo");
    rotation.SetSingerKey(cleo, -3, 2);
    const TRequestId first = inbox.Add(Request("cleo", "/s/a.kar", "A"), 0);
    const TRequestId second = inbox.Add(Request("Dan", "/s/b.kar", "B"), 0);
    const TRequestId third = inbox.Add(Request("Eve", "/s/c.kar", "C"), 0);

    panel->SelectRequest(first);
    Button("AcceptRequest")->click();
    ASSERT_EQ(rotation.Find(cleo)->queue.size(), 1u);
    const TRotationSong& queued = rotation.Find(cleo)->queue[0];
    EXPECT_EQ(queued.path, "/s/a.kar");
    EXPECT_EQ(queued.key, -3);
    EXPECT_EQ(queued.tempo, 2);
    EXPECT_EQ(rotation.size(), 1u);  // "cleo" is Cleo, not a new singer
    EXPECT_EQ(rotationChanges, 1);

    // The next request took the place of the one decided.
    EXPECT_EQ(panel->CurrentRequest(), second);
    Button("RefuseRequest")->click();
    EXPECT_EQ(inbox.StateOf(second), TRequestState::Refused);
    EXPECT_EQ(rotation.FindByName("Dan"), nullptr);
    EXPECT_EQ(rotationChanges, 1);

    EXPECT_EQ(panel->CurrentRequest(), third);
    Button("AcceptRequest")->click();
    const TSinger* eve = rotation.FindByName("Eve");
    ASSERT_NE(eve, nullptr);  // made on her first accepted request
    ASSERT_EQ(eve->queue.size(), 1u);
    EXPECT_EQ(eve->queue[0].path, "/s/c.kar");
    EXPECT_EQ(eve->queue[0].key, 0);
    EXPECT_EQ(panel->Model().rowCount(), 0);
    EXPECT_FALSE(Button("AcceptRequest")->isEnabled());
    EXPECT_FALSE(Button("RefuseRequest")->isEnabled());
    // Nothing chosen: the buttons do nothing.
    Button("AcceptRequest")->click();
    EXPECT_EQ(rotation.size(), 2u);
}

TEST_F(RequestListPanelTest, AcceptDirectlySendsNewRequestsPastTheList) {
    bool told = false;
    panel->AcceptDirectlyChanged = [&told](bool on) { told = on; };
    const TRequestId waiting = inbox.Add(Request("Fay", "/s/w.kar", "W"), 0);
    auto* box = panel->findChild<QCheckBox*>("AcceptDirectly");
    ASSERT_NE(box, nullptr);
    box->click();
    EXPECT_TRUE(inbox.AcceptDirectly());
    EXPECT_TRUE(told);
    inbox.Add(Request("Gus", "/s/d.kar", "D"), 0);
    // The new request is in Gus's queue and the page was told; the one already waiting
    // still waits for the host.
    ASSERT_NE(rotation.FindByName("Gus"), nullptr);
    EXPECT_EQ(rotation.FindByName("Gus")->queue.size(), 1u);
    EXPECT_GE(rotationChanges, 1);
    ASSERT_EQ(panel->Model().rowCount(), 1);
    EXPECT_EQ(panel->Model().RequestAt(0), waiting);
    // The setting changed elsewhere (the options) shows in the box without telling back.
    told = true;
    inbox.SetAcceptDirectly(false);
    panel->ShowAcceptDirectly();
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(told);
}

TEST_F(RequestListPanelTest, TheInboxOutlivesTheListWithoutCallingIt) {
    panel.reset();
    inbox.Add(Request("Hal", "/s/h.kar", "H"), 0);
    EXPECT_EQ(inbox.Waiting().size(), 1u);
}

}  // namespace
}  // namespace trovela
