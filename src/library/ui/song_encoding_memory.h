#pragma once

#include <memory>
#include <string>

namespace trovela {

class SongInfoCache;
class TKaraEncoding;

// Keeps the karaoke window's per-song choices of text encoding in the song-information cache
// (by the song file's path and archive member), so that a song played again, also after a
// restart, shows in the encoding chosen for it.
//
// Threads: UI thread only (the cache object is this thread's own; the background title
// reader has another on the same file).
class TSongEncodingMemory {
  public:
    // Opens the cache in `folder` (SongInfoCache::DefaultFolder() in the program).
    explicit TSongEncodingMemory(const std::string& folder);
    ~TSongEncodingMemory();
    TSongEncodingMemory(const TSongEncodingMemory&) = delete;
    TSongEncodingMemory& operator=(const TSongEncodingMemory&) = delete;

    // Gives the window's encoding its store (which keeps the cache open while the window
    // holds it); Detach takes it back.
    void Attach(TKaraEncoding& encoding);
    void Detach(TKaraEncoding& encoding);

    SongInfoCache& Cache() { return *FCache; }

  private:
    std::shared_ptr<SongInfoCache> FCache;
};

}  // namespace trovela
