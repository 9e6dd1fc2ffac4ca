#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "library/play_dispatch.h"
#include "library/song_list.h"
#include "rotation/rotation.h"

namespace trovela {

// The row the jukebox plays for a queued song: its entry (an archive member when the song
// names one), caption and title.
SongRow RowOfSong(const TRotationSong& song);

// "singer — song" as shown between songs.
std::string NextUpCaption(const TNextUp& next);

// The rotation as the jukebox's source of songs in rotation mode.
//
// Threads: UI thread only.
class TRotationJukebox : public TJukeboxRotation {
  public:
    // `now` gives the seconds since the epoch stamped on the singers' history.
    TRotationJukebox(TRotation& rotation, std::function<std::int64_t()> now);

    bool TakeNext(SongRow& row, TSongKeyTempo& keyTempo) override;
    std::string NextCaption() override;

    // The singer of the song playing (0 before the first call).
    TSingerId Singing() const { return FSinging; }
    // Told after each call (the page redraws, a regular's history is saved).
    std::function<void(const TNextUp&)> Called;

  private:
    TRotation& FRotation;
    std::function<std::int64_t()> FNow;
    TSingerId FSinging = 0;
};

}  // namespace trovela
