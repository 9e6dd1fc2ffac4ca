#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rotation/rotation.h"

namespace trovela {

class SongInfoCache;

// One song the phones may ask for. Texts are UTF-8; `id` is opaque (a hash of the file's
// path, never the path itself) and stays the same for the same file from one evening to the
// next.
struct TBookSong {
    std::string id;
    std::string title;
    std::string artist;
    std::string number;  // the catalogue's song number, empty for a folder's song
    TRotationSong song;
    std::string folded;  // number, title and artist as the search compares them
    std::string foldedTitle;
};

// Where the published songs come from: song folders (listed as the panes list them) and
// catalogue files (".jbk", ".cat", ".m3u", ".m3u8", whose rows carry song numbers).
struct TSongBookSources {
    std::vector<std::string> folders;
    std::vector<std::string> catalogues;
    bool subfolders = false;
};

// The songs the host publishes to the phones, searched by title, artist or number.
//
// Threads: built on any thread, then only read (searches may run on any thread while
// nothing adds to it).
class TSongBook {
  public:
    // Adds a song; titles and artists are UTF-8. A file already in the book is not added
    // twice. Returns the song's id.
    std::string Add(std::string title, std::string artist, std::string number,
                    TRotationSong song);

    // Lists the sources (titles and artists from the cache when it knows the file, else
    // read from the file and kept in the cache). Sources that cannot be read are named in
    // `problems`.
    static TSongBook FromSources(const TSongBookSources& sources, SongInfoCache* cache,
                                 std::vector<std::string>* problems = nullptr);

    const TBookSong* Find(std::string_view id) const;
    std::size_t size() const { return FSongs.size(); }
    const std::vector<TBookSong>& Songs() const { return FSongs; }

    // The songs whose number, title or artist hold every word of the query, compared without
    // regard to case and accents; a query of digits alone finds that song number first.
    // At most `limit` songs; `more` tells whether others matched too. An empty query gives
    // the book's first songs.
    std::vector<const TBookSong*> Search(std::string_view query, std::size_t limit,
                                         bool* more = nullptr) const;

  private:
    std::vector<TBookSong> FSongs;
    std::unordered_map<std::string, std::size_t> FById;
};

// A text as the search compares it: lower case, accents removed from Latin letters (ß, æ,
// œ spelled out), apostrophes dropped, other punctuation turned into single blanks, no blanks at the ends. Bytes that
// are not UTF-8 are dropped.
std::string FoldForSongBook(std::string_view text);

// The opaque id of a file (path and archive member).
std::string SongIdOf(const TRotationSong& song);

}  // namespace trovela
