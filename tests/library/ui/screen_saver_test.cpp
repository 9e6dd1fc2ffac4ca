// The screen-saver switch against a ScreenSaver service on a private D-Bus daemon started by
// the test: Inhibit takes a cookie, Release gives the same cookie back once; without the
// service nothing is held.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>
#include <vector>

#include "library/ui/screen_saver.h"

namespace trovela {
namespace {

// The desktop's screen saver as the freedesktop interface describes it.
class TFakeScreenSaver : public QDBusVirtualObject {
  public:
    std::vector<QString> calls;
    std::vector<std::uint32_t> released;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.push_back(message.member());
        if (message.member() == QLatin1String("Inhibit")) {
            connection.send(message.createReply(QVariant::fromValue(std::uint32_t{4242})));
            return true;
        }
        if (message.member() == QLatin1String("UnInhibit")) {
            released.push_back(message.arguments().value(0).toUInt());
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    QString introspect(const QString&) const override { return {}; }
};

class ScreenSaverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is needed for a private bus";
        bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address")});
        ASSERT_TRUE(bus.waitForStarted(5000));
        ASSERT_TRUE(bus.waitForReadyRead(5000));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("saver-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("saver-client"));
        if (bus.state() != QProcess::NotRunning) {
            bus.terminate();
            bus.waitForFinished(5000);
        }
    }

    QProcess bus;
    QString address;
};

TEST_F(ScreenSaverTest, InhibitHoldsTheScreenSaverAndReleaseGivesItsCookieBackOnce) {
    QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("saver-client"));
    ASSERT_TRUE(client.isConnected());
    {
        // Nobody offers the service yet: nothing is held.
        TScreenSaverSwitch saver(QStringLiteral("saver-client"));
        EXPECT_FALSE(saver.Inhibit());
        EXPECT_FALSE(saver.Held());
    }
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("saver-service"));
    ASSERT_TRUE(service.isConnected());
    // The service answers from a thread of its own, as another program would, while the
    // switch waits for it.
    TFakeScreenSaver fake;
    QThread serviceThread;
    fake.moveToThread(&serviceThread);
    serviceThread.start();
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &fake));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    TScreenSaverSwitch saver(QStringLiteral("saver-client"));
    EXPECT_TRUE(saver.Inhibit());
    EXPECT_TRUE(saver.Held());
    EXPECT_TRUE(saver.Inhibit());  // held already: no second request
    saver.Release();
    saver.Release();
    EXPECT_FALSE(saver.Held());
    service.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    serviceThread.quit();
    serviceThread.wait();
    EXPECT_EQ(fake.calls, (std::vector<QString>{QStringLiteral("Inhibit"), QStringLiteral("UnInhibit")}));
    EXPECT_EQ(fake.released, std::vector<std::uint32_t>{4242});
}

}  // namespace
}  // namespace trovela
