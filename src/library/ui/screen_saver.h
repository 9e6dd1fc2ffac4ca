#pragma once

#include <QString>
#include <cstdint>

namespace trovela {

// Holds the desktop's screen saver off while a song plays, through the freedesktop
// ScreenSaver service on the session bus (Inhibit/UnInhibit). Without a session bus or
// the service it does nothing.
//
// Threads: UI thread only.
class TScreenSaverSwitch {
  public:
    // `connectionName` names a D-Bus connection made with QDBusConnection::connectToBus; empty
    // for the session bus.
    explicit TScreenSaverSwitch(QString connectionName = QString()) : FConnection(std::move(connectionName)) {}
    ~TScreenSaverSwitch();
    TScreenSaverSwitch(const TScreenSaverSwitch&) = delete;
    TScreenSaverSwitch& operator=(const TScreenSaverSwitch&) = delete;
    // True when the service took the request (the screen saver is held off until Release).
    bool Inhibit();
    void Release();
    bool Held() const { return FHeld; }

  private:
    QString FConnection;
    std::uint32_t FCookie = 0;
    bool FHeld = false;
};

}  // namespace trovela
