#pragma once

#include <QMetaObject>
#include <cstdint>
#include <string>
#include <vector>

#include "console/midi_session.h"

namespace trovela {

class TKDf1;
class TKFPlayer;
class TKara;
class TPiano1;

// The links between the program's windows, all made here: the player console's session
// drives the karaoke window (lyrics built into it, its display timer, its position) and the
// piano window (the lyric channel, the played notes); the karaoke window's keys, tempo
// fields, lyric delay and console buttons reach the console; the console's Piano button and
// close reach the piano and karaoke windows; and, when there is one, the library window
// gets the other three and stops songs for the console and the karaoke window shows and
// hides it.
//
// Made once the windows exist and destroyed before any of them goes; destroying it undoes
// every link it made.
//
// Threads: UI thread only (it observes the session on the UI thread).
class TWindowWiring : private TMidiSessionObserver {
  public:
    // `main` may be null (tests wire the console's windows alone).
    TWindowWiring(TKDf1* main, TKFPlayer& console, TPiano1& piano, TKara& kara);
    ~TWindowWiring() override;
    TWindowWiring(const TWindowWiring&) = delete;
    TWindowWiring& operator=(const TWindowWiring&) = delete;

  private:
    // TMidiSessionObserver
    void SongOpening(const std::string& picture) override;
    void SongLoaded() override;
    void KaraokeDisplayStarted() override;
    void LyricsToBeginning() override;
    void PositionJumped(std::int32_t tick, std::int32_t lastTick) override;
    void ChannelMessage(std::uint32_t message) override;
    void SongStopped() override;

    TKDf1* FMain;
    TKFPlayer& FConsole;
    TPiano1& FPiano;
    TKara& FKara;
    std::vector<QMetaObject::Connection> FKaraConnections;
};

}  // namespace trovela
