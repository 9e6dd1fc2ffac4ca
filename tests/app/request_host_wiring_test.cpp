// The host's side of requests from phones in the program's window set, off screen: the
// "Requests" list on the "Singers" page, the requests' group of the options dialog stored in
// the settings file, and the invite on the karaoke window following the real request server
// (on the loopback address) and the songs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/options_wiring.h"
#include "app/program.h"
#include "app/request_host_wiring.h"
#include "app/requests_wiring.h"
#include "app/rotation_wiring.h"
#include "library/ui/main_window.h"
#include "library/ui/play_control.h"
#include "library/ui/splash.h"
#include "platform/devices/midi_device_service.h"
#include "platform/ini_file.h"
#include "requests/request_inbox.h"
#include "requests/song_book.h"
#include "requests/ui/request_invite.h"
#include "requests/ui/request_list_panel.h"
#include "requests/ui/request_options_group.h"
#include "requests/ui/request_server.h"
#include "rotation/ui/singers_page.h"
#include "settings/language.h"
#include "settings/ui/options_dialog.h"

namespace trovela {
namespace {

// Runs `answer` on the modal dialog of type T once it is shown.
template <typename T>
void WhenShown(const std::function<void(T&)>& answer) {
    // Call this before triggering the action that opens the dialog, as that call does not return
    // until the dialog is closed. The timer belongs to no one and deletes itself after its single
    // answer.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<T*>(w);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            poll->stop();
            // Deletion is put off because the timer is still sending the signal that runs this
            // code.
            poll->deleteLater();
            answer(*dialog);
            return;
        }
    });
    poll->start(10);
}

// Builds a request in which only singer and path vary; the fixed title, caption and client keep
// the tests independent of a song book and of a real phone.
TSongRequest Request(const std::string& singer, const std::string& path) {
    TSongRequest r;
    r.singer = singer;
    r.song.path = path;
    r.song.title = "Asked for";
    r.caption = "1  Asked for";
    r.client = "127.0.0.1";
    return r;
}

// Each test runs in its own temporary folder and calls Start itself, after writing whatever
// settings or language file it needs. Page and Host reach into the running program, so the
// references they return end with it.
class RequestHostWiringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        appDir = dir.path().toStdString() + "/app/";
        std::filesystem::create_directories(appDir);
        std::ofstream(appDir + "Trovela.ini") << "[English]\nrequests=Requests from phones\n";
        settingsPath = dir.path().toStdString() + "/config/registry.reg";
        // Points the user's data folder into the temporary one before a program is built, so that
        // files kept under it do not land in the home of whoever runs the tests.
        setenv("XDG_DATA_HOME", (dir.path().toStdString() + "/data").c_str(), 1);
        TMidiDeviceService::Instance().UseCaptureDevice(true);
        SetStartupFile("");
        SetCurrentLocale("");
    }
    void TearDown() override {
        program.reset();
        SetCurrentLocale("");
        // The language file is shared by the whole process just as the locale is, and some tests
        // install one, so it is taken away again for the next test.
        SetLanguageFile(nullptr);
    }
    void Start(const std::string& regText = "REGEDIT4\n") {
        RegistryStore store = RegistryStore::FromRegText(regText);
        store.SetFilePath(settingsPath);
        program = std::make_unique<TTrovelaProgram>(std::move(store), appDir, nullptr);
    }
    TKDf1& Main() { return program->Main(); }
    TSingersPage& Page() { return program->Rotation().Page(); }
    TRequestHostWiring& Host() { return program->RequestHost(); }

    QTemporaryDir dir;
    std::string appDir;
    std::string settingsPath;
    std::unique_ptr<TTrovelaProgram> program;
};

TEST_F(RequestHostWiringTest, AcceptedRequestsAppearOnTheSingersPage) {
    Start();
    // Found through the page's widget tree and then compared with the host's own panel, which
    // proves that the panel on the page is the very one the host drives.
    auto* panel = Page().findChild<TRequestListPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel, &Host().Panel());
    // The waiting request shows up as a row without any refresh by the test, but it adds no singer
    // yet; that happens only through Accept, which also takes the row away.
    const TRequestId id = program->RequestInbox().Add(Request("Zoe", "/songs/z.kar"), 0);
    ASSERT_EQ(panel->Model().rowCount(), 1);
    EXPECT_EQ(Page().Singers().rowCount(), 0);
    ASSERT_TRUE(panel->Accept(id));
    // The page drew the new singer at once.
    ASSERT_EQ(Page().Singers().rowCount(), 1);
    EXPECT_EQ(
        Page().Singers().data(Page().Singers().index(0, TSingersModel::kName), Qt::DisplayRole),
        QStringLiteral("Zoe"));
    EXPECT_EQ(panel->Model().rowCount(), 0);
}

// The list's and the invite's texts come from the language file and follow a switch.
TEST_F(RequestHostWiringTest, TheListAndTheInviteFollowTheLanguage) {
    // Replaces the file written in SetUp, since opening the stream empties it. The "%s" marks are
    // where the number of waiting requests and the code are filled in.
    std::ofstream(appDir + "Trovela.ini")
        << "[English]\nreqsinger=Singer\nreqaccept=A&ccept\nreqwaiting=Requests from phones (%s waiting)\n"
           "reqinvite=Sing with us!\nreqcode=Code: %s\n";
    SetLanguageFile(std::make_shared<const IniFile>(IniFile::FromFile(appDir + "Trovela.ini")));
    Start();
    program->RequestInbox().Add(Request("Zoe", "/songs/z.kar"), 0);
    TRequestListPanel& panel = Host().Panel();
    TRequestInvite& invite = Host().Invite();
    // The invite is shown directly with a made-up address and code, so its texts can be checked
    // without a server.
    invite.Show(QStringLiteral("http://127.0.0.1:8080/"), QStringLiteral("1234"));
    // Reads the five texts afresh from the live widgets at each call, so the same list can be
    // compared before and after the switch.
    auto texts = [&] {
        return std::vector<QString>{
            panel.Model().headerData(TRequestListModel::kSinger, Qt::Horizontal, Qt::DisplayRole).toString(),
            panel.findChild<QPushButton*>(QStringLiteral("AcceptRequest"))->text(),
            panel.findChild<QLabel*>(QStringLiteral("RequestsTitle"))->text(),
            invite.Panel()->findChild<QLabel*>(QStringLiteral("InviteAsk"))->text(),
            invite.CodeText(),
        };
    };
    // With no locale chosen the texts are French although the file has no French section, so they
    // do not come from that file. The single request added above gives the 1 in the title.
    EXPECT_EQ(texts(), (std::vector<QString>{"Chanteur", "A&ccepter", "Requêtes des téléphones (1 en attente)",
                                             "Chantez avec nous ! Demandez une chanson depuis votre téléphone",
                                             "Code : 1234"}));
    SetCurrentLocale("English");
    // Applying the language at the main window has to reach the panel and the invite as well; both
    // are the same objects as before and the request is still waiting.
    Main().ApplyLanguage();
    EXPECT_EQ(texts(), (std::vector<QString>{"Singer", "A&ccept", "Requests from phones (1 waiting)",
                                             "Sing with us!", "Code: 1234"}));
}

TEST_F(RequestHostWiringTest, TheOptionsDialogStoresTheRequestsOptionsAndHandsThemOver) {
    // The port is stored in hexadecimal: 2382 is 8192 + 768 + 130, which makes 9090.
    Start("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela\\Requests]\n\"Port\"=dword:00002382\n");
    EXPECT_EQ(Host().Options().port, 9090);
    SetLanguageFile(std::make_shared<const IniFile>(IniFile::FromFile(appDir + "Trovela.ini")));
    SetCurrentLocale("English");
    std::vector<TRequestOptions> handed;
    // Records a copy of each set of options handed over, so the test can count the hand-overs and
    // look at the last one.
    Host().OptionsChanged = [&handed](const TRequestOptions& o) {
        handed.push_back(o);
        return QString();
    };
    bool answered = false;
    WhenShown<TOptions>([&](TOptions& options) {
        answered = true;
        auto* group = options.findChild<TRequestOptionsGroup*>();
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(group->isVisible());
        EXPECT_EQ(group->title(), QStringLiteral("Requests from phones"));
        // Shown from the stored options; showing handed nothing over.
        EXPECT_EQ(group->PortBox()->value(), 9090);
        EXPECT_FALSE(group->EnabledBox()->isChecked());
        EXPECT_TRUE(handed.empty());
        // Each click hands over the complete options at once, without waiting for accept. Two
        // clicks therefore give two entries, and the last one carries both changes.
        group->EnabledBox()->click();
        group->DirectlyBox()->click();
        options.accept();
    });
    Main().Action("Preference1")->trigger();
    ASSERT_TRUE(answered);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_TRUE(handed.back().enabled);
    EXPECT_TRUE(handed.back().acceptDirectly);
    // One tick has to arrive in three places: the options handed over, the inbox that applies the
    // rule, and the check box on the panel of the "Singers" page.
    EXPECT_TRUE(program->RequestInbox().AcceptDirectly());
    EXPECT_TRUE(Host().Panel().findChild<QCheckBox*>("AcceptDirectly")->isChecked());
    // In the settings file at once.
    RegistryLoadResult saved = LoadRegistryFile(settingsPath);
    TRequestOptions stored;
    ReadRequestOptions(saved.store, stored);
    EXPECT_TRUE(stored.enabled);
    EXPECT_TRUE(stored.acceptDirectly);
    EXPECT_EQ(stored.port, 9090);
}

TEST_F(RequestHostWiringTest, APortTakenIsShownUnderTheGroupUntilTheRequestsAreSwitchedOff) {
    // Another program holds a port; the phones' page cannot listen there.
    QTcpServer other;
    // Port 0 lets the system pick a free port, so the test does not depend on a fixed one. The
    // socket stays open until the test ends and keeps the port taken.
    ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
    const int taken = other.serverPort();
    // The port is entered in the dialog further down, so it must not lie below the smallest port
    // allowed for requests.
    ASSERT_GE(taken, kRequestPortMin);
    const std::string songs = dir.path().toStdString() + "/songs";
    std::filesystem::create_directories(songs);
    // Stores one song folder that really exists, as a count followed by a numbered path.
    Start(
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Trovela\\Requests]\n\"Folders\"=dword:00000001\n"
        "\"Folder1\"=\"" +
        songs + "\"\n");
    bool answered = false;
    WhenShown<TOptions>([&](TOptions& options) {
        answered = true;
        auto* group = options.findChild<TRequestOptionsGroup*>();
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(group->Problem().isEmpty());
        // The port is set while the requests are still off, so the very first attempt to listen
        // meets the taken port.
        group->PortBox()->setValue(taken);
        group->EnabledBox()->click();
        EXPECT_FALSE(program->Requests().Server().IsListening());
        EXPECT_FALSE(group->Problem().isEmpty());
        EXPECT_FALSE(Host().Invite().Showing());
        // The second click switches the requests off again, and the message about the port must go
        // with them.
        group->EnabledBox()->click();
        EXPECT_TRUE(group->Problem().isEmpty());
        options.accept();
    });
    Main().Action("Preference1")->trigger();
    EXPECT_TRUE(answered);
}

// The invite depends on three things: a server that listens, the showInvite option, and no song
// playing. The test changes them one at a time and expects the invite to follow at once.
TEST_F(RequestHostWiringTest, TheInviteShowsWhileTheServerListensAndNoSongPlays) {
    Start();
    TRequestOptions options = Host().Options();
    options.codeRequired = true;
    Host().SetOptions(options);
    // A server of the test's own on the program's inbox. As a local object it is gone before
    // TearDown destroys the program that owns the inbox.
    TRequestServer server(program->RequestInbox());
    Host().ConnectServer(server);
    TRequestInvite& invite = Host().Invite();
    EXPECT_FALSE(invite.Showing());  // nothing listens yet

    TRequestServerOptions start;
    // With port 0 the real port is known only after the start, so the address shown is compared
    // with the server's own PageUrl. Listening on the loopback address keeps the test off the
    // network.
    start.port = 0;
    start.address = QHostAddress::LocalHost;
    start.codeRequired = true;
    start.book = std::make_shared<TSongBook>();
    QString error;
    ASSERT_TRUE(server.Start(start, &error)) << error.toStdString();
    ASSERT_TRUE(invite.Showing());
    EXPECT_EQ(invite.Address(), server.PageUrl().toString());
    EXPECT_FALSE(server.Code().isEmpty());
    EXPECT_EQ(invite.CodeText(), QStringLiteral("Code : ") + server.Code());

    TPlayControl& player = Main().Player();
    // A first value other than 0 stands for a playing song and hides the invite, while three zeros
    // mean idle. The announcement of the next singer brings the invite back before any idle
    // position is reported.
    emit player.PositionShown(3, 1200, 180000);  // a song plays
    EXPECT_FALSE(invite.Showing());
    player.Links().ShowNextSinger("Ann — Song", 10);  // between songs of the rotation
    EXPECT_TRUE(invite.Showing());
    emit player.PositionShown(0, 0, 0);  // idle
    EXPECT_TRUE(invite.Showing());

    options.showInvite = false;
    // Options set while the server runs take effect immediately: the invite goes and returns
    // although the server is not restarted.
    Host().SetOptions(options);
    EXPECT_FALSE(invite.Showing());
    options.showInvite = true;
    Host().SetOptions(options);
    EXPECT_TRUE(invite.Showing());
    // Stopping the server hides the invite even though the option is on and no song plays.
    server.Stop();
    EXPECT_FALSE(invite.Showing());
}

}  // namespace
}  // namespace trovela
