/*
 * Inhibit sends a blocking request to the service and keeps the cookie it answers with; Release
 * hands that cookie back, and the destructor calls Release. FHeld ties the two together: a second
 * Inhibit sends nothing, and Release without a held request returns at once.
 */
#include "library/ui/screen_saver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace trovela {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
// A desktop service answers at once; one that hangs must not hold the song's start long.
constexpr int kTimeoutMs = 1000;

}  // namespace

namespace {
QDBusConnection Bus(const QString& name) {
    return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}
}  // namespace

TScreenSaverSwitch::~TScreenSaverSwitch() {
    Release();
}

bool TScreenSaverSwitch::Inhibit() {
    if (FHeld) return true;
    QDBusConnection bus = Bus(FConnection);
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    // Asked first, so that a desktop without the service gets false here and no Inhibit call goes
    // out.
    if (!bus.interface()->isServiceRegistered(QLatin1String(kService)).value()) return false;
    const QString service = QLatin1String(kService);
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QLatin1String(kPath), service, QStringLiteral("Inhibit"));
    call << QStringLiteral("Trovela") << QStringLiteral("Playing a song");
    const QDBusReply<std::uint32_t> reply = bus.call(call, QDBus::Block, kTimeoutMs);
    if (!reply.isValid()) return false;
    FCookie = reply.value();
    FHeld = true;
    return true;
}

void TScreenSaverSwitch::Release() {
    if (!FHeld) return;
    // Cleared before the call and whatever its outcome, so one cookie is given back at most once.
    FHeld = false;
    QDBusConnection bus = Bus(FConnection);
    if (!bus.isConnected()) return;
    const QString service = QLatin1String(kService);
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QLatin1String(kPath), service, QStringLiteral("UnInhibit"));
    call << FCookie;
    bus.call(call, QDBus::Block, kTimeoutMs);
}

}  // namespace trovela
