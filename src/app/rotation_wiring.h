#pragma once

#include <QMetaObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "console/midi_session.h"
#include "library/play_dispatch.h"

namespace trovela {

class TKDf1;
class TKFPlayer;
class TKara;
class TNextSingerBanner;
class TSingersPage;

// The karaoke evening's links: the "Singers" page joins the main window's pages, the song
// lists' pop-up menus get "Add to singer", the play dispatcher's rotation mode takes its songs
// from the page's rotation, a singer's key and tempo offset reach the console (MIDI songs,
// once the song has started, before its first note) or the MP3 page's boxes, and the karaoke
// window shows who is next between songs.
//
// Made after the windows and their wiring, destroyed before any of them goes.
//
// Threads: UI thread only.
class TRotationWiring : private TMidiSessionObserver {
  public:
    // `regularsFile` empty: the user's data folder.
    TRotationWiring(TKDf1& main, TKFPlayer& console, TKara& kara, std::string regularsFile = {});
    ~TRotationWiring() override;
    TRotationWiring(const TRotationWiring&) = delete;
    TRotationWiring& operator=(const TRotationWiring&) = delete;

    TSingersPage& Page() { return *FPage; }
    TNextSingerBanner& Banner() { return *FBanner; }

  private:
    // TMidiSessionObserver
    void SongOpening(const std::string& picture) override;
    void KaraokeDisplayStarted() override;

    void ApplyMp3Key(const TSongKeyTempo& keyTempo);
    void RestoreMp3Key();

    TKDf1& FMain;
    TKFPlayer& FConsole;
    TSingersPage* FPage = nullptr;
    TNextSingerBanner* FBanner = nullptr;
    // The singer's key for the MIDI song being started, applied once the player starts it.
    std::optional<TSongKeyTempo> FPendingMidi;
    // The MP3 page's key and tempo before a singer's song changed them.
    std::optional<std::pair<int, int>> FMp3Before;
    // The rest of the song playing now, for the waits.
    std::int64_t FRemainingMs = 0;
    std::vector<QMetaObject::Connection> FConnections;
};

}  // namespace trovela
