#include "library/ui/screen_saver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>

namespace trovela {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";

}  // namespace

TScreenSaverSwitch::~TScreenSaverSwitch() {
    Release();
}

bool TScreenSaverSwitch::Inhibit() {
    if (FHeld) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    if (!bus.interface()->isServiceRegistered(QLatin1String(kService)).value()) return false;
    const QString service = QLatin1String(kService);
    QDBusInterface saver(service, QLatin1String(kPath), service, bus);
    if (!saver.isValid()) return false;
    const QDBusReply<std::uint32_t> reply =
        saver.call(QStringLiteral("Inhibit"), QStringLiteral("Trovela"), QStringLiteral("Playing a song"));
    if (!reply.isValid()) return false;
    FCookie = reply.value();
    FHeld = true;
    return true;
}

void TScreenSaverSwitch::Release() {
    if (!FHeld) return;
    FHeld = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    const QString service = QLatin1String(kService);
    QDBusInterface saver(service, QLatin1String(kPath), service, bus);
    if (saver.isValid()) saver.call(QStringLiteral("UnInhibit"), FCookie);
}

}  // namespace trovela
