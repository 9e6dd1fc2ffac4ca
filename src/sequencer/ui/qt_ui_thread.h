#pragma once

#include "sequencer/player_thread.h"

namespace trovela {

// Runs functions handed over from other threads on the Qt UI thread's event loop.
// Threads: any.
class TQtUiThreadPoster : public TUiThreadPoster {
  public:
    void PostToUiThread(std::function<void()> function) override;
};

// Lets the device service keep the windows alive while it waits for a busy device.
void InstallQtPendingMessagesPump();

}  // namespace trovela
