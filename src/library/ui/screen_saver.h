#pragma once

#include <cstdint>

namespace trovela {

// Holds the desktop's screen saver off while a song plays, through the freedesktop
// ScreenSaver service on the session bus (Inhibit/UnInhibit). Without a session bus or
// the service it does nothing.
//
// Threads: UI thread only.
class TScreenSaverSwitch {
  public:
    ~TScreenSaverSwitch();
    // True when the service took the request (the screen saver is held off until Release).
    bool Inhibit();
    void Release();
    bool Held() const { return FHeld; }

  private:
    std::uint32_t FCookie = 0;
    bool FHeld = false;
};

}  // namespace trovela
