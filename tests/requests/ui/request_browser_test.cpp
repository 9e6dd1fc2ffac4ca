// The request page in a real browser: headless Chromium driven through chromedriver's
// WebDriver protocol (HTTP and JSON, no client library) against the server on the loopback
// address. The test starts chromedriver on a free port and stops it; without the Chromium
// binaries it is skipped with the reason.
#include "requests/ui/request_server.h"

#include <QDir>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "requests/ui/http_client.h"
#include "requests/ui/request_list_panel.h"

namespace trovela::test {
namespace {

// Put into the page as markup, this would create an image whose failed load renames the document.
// The test looks for both traces: an img element and a changed title.
constexpr char kHostileTitle[] = "<img src=x onerror=\"document.title='pwned'\">";

// Port 0 lets the system choose a free port. The probe closes on return, which leaves the port for
// chromedriver to bind.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A WebDriver session over chromedriver's HTTP interface.
class TWebDriver {
  public:
    // A failed ASSERT leaves the test early; the destructor still ends the browser and the driver
    // then.
    ~TWebDriver() { Quit(); }

    // Starts chromedriver and a headless browser; false with the reason in `why`.
    bool Start(const QString& driver, const QString& browser, QString* why) {
        // Works in three steps: start the process, wait until it answers, then open a session.
        // After a failure the driver may still be running; Quit or the destructor ends it.
        FPort = FreePort();
        // Error output joins the normal output, so the readAll in the failure message below shows
        // both.
        FDriver.setProcessChannelMode(QProcess::MergedChannels);
        FDriver.start(driver, {QStringLiteral("--port=%1").arg(FPort)});
        if (!FDriver.waitForStarted(10000)) {
            *why = QStringLiteral("chromedriver did not start: ") + FDriver.errorString();
            return false;
        }
        // Until the driver listens, Call returns an empty object. The chain of value() calls then
        // ends in false and the polling goes on.
        const bool ready = SpinUntil([&] {
            return Call("GET", "/status", {}).value("value").toObject().value("ready").toBool();
        }, 20000);
        if (!ready) {
            *why = QStringLiteral("chromedriver is not ready: ") + QString::fromUtf8(FDriver.readAll());
            return false;
        }
        // The browser gets a profile folder of its own, apart from the user's. Chromium will not
        // run as root without --no-sandbox, and --disable-dev-shm-usage avoids /dev/shm, which is
        // often small in containers.
        const QJsonObject chromeOptions{
            {"binary", browser},
            {"args", QJsonArray{"--headless=new", "--no-sandbox", "--disable-gpu",
                                "--disable-dev-shm-usage", "--no-first-run",
                                "--user-data-dir=" + FProfile.path()}}};
        const QJsonObject capabilities{
            {"capabilities",
             QJsonObject{{"alwaysMatch", QJsonObject{{"browserName", "chrome"},
                                                     {"goog:chromeOptions", chromeOptions}}}}}};
        // The browser itself starts during this call, hence a longer limit than the default 30
        // seconds.
        const QJsonObject session = Call("POST", "/session", capabilities, 60000);
        FSession = session.value("value").toObject().value("sessionId").toString();
        // An error answer carries no sessionId, so an empty id covers refusals and timeouts alike;
        // the answer's text goes into `why`.
        if (FSession.isEmpty()) {
            *why = QStringLiteral("no browser session: ") +
                   QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact));
            return false;
        }
        return true;
    }

    void Quit() {
        // The session goes first, while the driver is still there to close the browser. Clearing
        // the id and checking the process state make a second Quit do nothing.
        if (!FSession.isEmpty()) Call("DELETE", "/session/" + FSession.toUtf8(), {});
        FSession.clear();
        if (FDriver.state() != QProcess::NotRunning) {
            FDriver.terminate();
            // If the polite request is not followed within five seconds the process is killed,
            // then waited for again so that it is gone before the QProcess is destroyed.
            if (!FDriver.waitForFinished(5000)) FDriver.kill();
            FDriver.waitForFinished(5000);
        }
    }

    // Needs the session that a successful Start opened, since its id is part of the path.
    QJsonObject Command(const char* method, const QByteArray& path, const QJsonObject& body = {}) {
        return Call(method, "/session/" + FSession.toUtf8() + path, body);
    }
    void Go(const QString& url) { Command("POST", "/url", {{"url", url}}); }
    // The first element the CSS selector finds ("" when none).
    QByteArray Find(const QString& css) {
        const QJsonObject value =
            Command("POST", "/element", {{"using", "css selector"}, {"value", css}})
                .value("value").toObject();
        // WebDriver returns an element as an object with one fixed key that begins with
        // "element-". An error object has no such key and gives "".
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.key().startsWith(QLatin1String("element-"))) return it.value().toString().toUtf8();
        return {};
    }
    // A failed call also counts as 0, since its value is no array. A zero therefore means
    // something only once the page is known to answer.
    int Count(const QString& css) {
        return Command("POST", "/elements", {{"using", "css selector"}, {"value", css}})
            .value("value").toArray().size();
    }
    // The keys are added to what the field already holds, so the test empties a field by script
    // before it types again.
    void Type(const QString& css, const QString& text) {
        Command("POST", "/element/" + Find(css) + "/value", {{"text", text}});
    }
    void Click(const QString& css) { Command("POST", "/element/" + Find(css) + "/click", {}); }
    QString Text(const QString& css) {
        const QByteArray element = Find(css);
        if (element.isEmpty()) return {};
        return Command("GET", "/element/" + element + "/text").value("value").toString();
    }
    // The text runs as the body of a function, so it needs its own `return` to hand back a value.
    QJsonValue Script(const QString& script) {
        return Command("POST", "/execute/sync", {{"script", script}, {"args", QJsonArray{}}})
            .value("value");
    }

  private:
    QJsonObject Call(const char* method, const QByteArray& path, const QJsonObject& body,
                     int timeoutMs = 30000) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(FPort) + QString::fromUtf8(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QByteArray data;
        if (QByteArray(method) == "POST") data = QJsonDocument(body).toJson(QJsonDocument::Compact);
        QNetworkReply* reply = FNetwork.sendCustomRequest(request, method, data);
        // The request server lives in this same thread, so the event loop must keep running while
        // the driver works. A blocking wait would stop the page from getting its answers.
        SpinUntil([&] { return reply->isFinished(); }, timeoutMs);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        // Ends a request that ran out of time; a finished one is not affected. The answer has been
        // read before this.
        reply->abort();
        reply->deleteLater();
        return answer;
    }

    QProcess FDriver;
    // The destructor calls Quit before the members are destroyed, so the browser is told to leave
    // the profile before its folder is removed.
    QTemporaryDir FProfile;
    QNetworkAccessManager FNetwork;
    quint16 FPort = 0;
    QString FSession;
};

// The fixed paths are tried in order, then PATH. An empty result makes the test skip.
QString FindBrowser() {
    for (const char* path : {"/usr/lib/chromium/chromium", "/usr/bin/chromium"})
        if (QFile::exists(QString::fromLatin1(path))) return QString::fromLatin1(path);
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

TEST(RequestPageInABrowser, SearchChooseAndRequestReachTheHostsInbox) {
    const QString driver = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
    const QString browser = FindBrowser();
    if (driver.isEmpty() || browser.isEmpty())
        GTEST_SKIP() << "chromium and chromium-driver are not installed (see scripts/packages-test.txt)";

    // The inbox uses the rotation, and the server and the list use the inbox. Locals are destroyed
    // in reverse order, so the users go before what they use.
    TRotation rotation;
    TRequestInbox inbox(rotation);
    TRequestServer server(inbox);
    TRequestListPanel list(inbox);  // the host's list of requests
    auto book = std::make_shared<TSongBook>();
    TRotationSong song;
    song.path = "/songs/queen/bohemian.kar";
    book->Add("Bohemian Rhapsody", "Queen", "10", song);
    song.path = "/songs/cafe.mp3";
    book->Add("Caf\xC3\xA9 del Mar", "Energy 52", "", song);
    song.path = "/songs/hostile.kar";
    book->Add(kHostileTitle, "<b>bold</b>", "", song);
    TRequestServerOptions options;
    // The system picks the port; PageUrl below gives the address that the browser has to open.
    options.port = 0;
    options.address = QHostAddress::LocalHost;
    options.book = book;
    options.codeRequired = true;
    QString error;
    ASSERT_TRUE(server.Start(options, &error)) << error.toStdString();

    TWebDriver web;
    QString why;
    ASSERT_TRUE(web.Start(driver, browser, &why)) << why.toStdString();
    web.Go(server.PageUrl().toString());
    // The page searches with an empty text as it opens: every song is listed.
    ASSERT_TRUE(SpinUntil([&] { return web.Count("#results li") == 3; }, 20000));

    // A hostile title is shown as text: no element made of it, no script run.
    web.Type("#query", QStringLiteral("onerror"));
    web.Click("#search");
    ASSERT_TRUE(SpinUntil([&] { return web.Count("#results li") == 1; }, 10000));
    EXPECT_EQ(web.Text("#results li .title"), QString::fromUtf8(kHostileTitle));
    EXPECT_EQ(web.Count("img"), 0);
    EXPECT_EQ(web.Count("#results b"), 0);
    // The page's own title is still there, so the onerror script did not run.
    EXPECT_EQ(web.Script(QStringLiteral("return document.title;")).toString(),
              QStringLiteral("Song requests"));

    // Accents need not be typed.
    web.Script(QStringLiteral("document.getElementById('query').value='';"));
    web.Type("#query", QStringLiteral("cafe"));
    web.Click("#search");
    // The search before this one also left a single row, so the count alone would be true at once.
    // The title shows that the new answer has arrived.
    ASSERT_TRUE(SpinUntil([&] {
        return web.Count("#results li") == 1 &&
               web.Text("#results li .title") == QString::fromUtf8("Caf\xC3\xA9 del Mar");
    }, 10000));

    // By number: choose the song, type a name and the code, send.
    web.Script(QStringLiteral("document.getElementById('query').value='';"));
    web.Type("#query", QStringLiteral("10"));
    web.Click("#search");
    ASSERT_TRUE(SpinUntil([&] { return web.Text("#results li .title") == QStringLiteral("Bohemian Rhapsody"); }, 10000));
    web.Click("#results li");
    web.Type("#name", QStringLiteral("Freddie"));
    // No class is set on the code box, in a server started with codeRequired.
    EXPECT_EQ(web.Script(QStringLiteral("return document.getElementById('codebox').className;")).toString(), QString());
    // Picks a code that is sure to be wrong: "0000", or "0001" if the server happened to draw
    // "0000".
    web.Type("#code", QStringLiteral("0000") == server.Code() ? QStringLiteral("0001") : QStringLiteral("0000"));
    web.Click("#send");
    ASSERT_TRUE(SpinUntil([&] { return web.Text("#message").contains(QStringLiteral("code")); }, 10000))
        << web.Text("#message").toStdString();
    // The page has shown the refusal by now, so an empty inbox means that the wrong code let
    // nothing through.
    EXPECT_TRUE(inbox.Waiting().empty());
    // Without this the right code would be typed behind the wrong one, giving eight digits.
    web.Script(QStringLiteral("document.getElementById('code').value='';"));
    web.Type("#code", server.Code());
    web.Click("#send");
    // The inbox is in this process, so the arrival is read from it directly and not from what the
    // page claims.
    ASSERT_TRUE(SpinUntil([&] { return inbox.Waiting().size() == 1; }, 10000))
        << web.Text("#message").toStdString();
    EXPECT_EQ(inbox.Waiting()[0].singer, "Freddie");
    EXPECT_EQ(inbox.Waiting()[0].song.path, "/songs/queen/bohemian.kar");
    ASSERT_EQ(list.Model().rowCount(), 1);
    EXPECT_EQ(list.Model().data(list.Model().index(0, TRequestListModel::kSinger), Qt::DisplayRole).toString(),
              QStringLiteral("Freddie"));
    EXPECT_TRUE(list.Model()
                    .data(list.Model().index(0, TRequestListModel::kSong), Qt::DisplayRole)
                    .toString()
                    .contains(QStringLiteral("Bohemian Rhapsody")));
    EXPECT_TRUE(SpinUntil([&] { return web.Text("#message").contains(QStringLiteral("sent")); }, 10000));
    EXPECT_TRUE(SpinUntil([&] { return web.Text("#state").contains(QStringLiteral("Waiting")); }, 10000));

    // The host accepts from the list: the page says so at its next look.
    ASSERT_TRUE(list.Accept(inbox.Waiting()[0].id));
    // The row is gone as soon as Accept returns, without running the event loop.
    EXPECT_EQ(list.Model().rowCount(), 0);
    // The page learns of the answer only when it asks again, so this wait is longer than the ones
    // before.
    EXPECT_TRUE(SpinUntil([&] { return web.Text("#state").contains(QStringLiteral("Accepted")); }, 15000))
        << web.Text("#state").toStdString();
    // Closes the browser while the server it talks to is still running.
    web.Quit();
}

}  // namespace
}  // namespace trovela::test
