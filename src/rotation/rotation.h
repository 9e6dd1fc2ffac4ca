#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// A song in a singer's queue: the file (for an archive member, the archive and the member's
// name), its title and length as the lists knew them, and the singer's key and tempo offset
// for it. The key is in semitones; the tempo offset is in the unit of the player the song
// goes to (the console's beats per minute for MIDI songs, percent for MP3 and Ogg songs).
struct TRotationSong {
    std::string path;
    std::string member;
    std::string title;
    std::int32_t lengthMs = 0;  // 0 when unknown: the wait counts kUnknownLengthMs
    int key = 0;
    int tempo = 0;

    bool SameFile(const TRotationSong& other) const {
        return path == other.path && member == other.member;
    }
};

// A song a singer sang this evening (or on an earlier one, for regulars), with the key.
struct TSungSong {
    TRotationSong song;
    std::int64_t when = 0;  // seconds since the epoch
};

using TSingerId = std::uint64_t;

struct TSinger {
    TSingerId id = 0;
    std::string name;
    // The key and tempo offset a song takes when it joins the queue, unless the singer's
    // history has one for that song.
    int key = 0;
    int tempo = 0;
    std::vector<TRotationSong> queue;
    std::vector<TSungSong> history;
    // Passed over until made active again; keeps the place in the rotation.
    bool active = true;
    // Passed over for one turn, then back at the same place.
    bool skipTurn = false;
    // Already called in the current round (the singers still waiting come first).
    bool sangThisRound = false;
    // A regular: kept in the regulars' file.
    bool regular = false;
};

// Where a new singer joins: at the end of the rotation (after everyone, also those who
// already sang this round), or in the current round (after the singers still waiting in it,
// before anyone sings a second time).
enum class TNewSingerPlace { EndOfRotation, CurrentRound };

// The song to sing next and whose it is.
struct TNextUp {
    TSingerId singer = 0;
    std::string name;
    TRotationSong song;
};

// The wait of a singer before their next song starts.
struct TSingerWait {
    TSingerId singer = 0;
    // Songs before theirs (none when the singer is next); -1 when the singer will not be
    // called (inactive or nothing queued).
    int songsBefore = -1;
    std::int64_t waitMs = -1;
};

// The singers of a karaoke evening in rotation order, each with a queue of songs.
//
// The order is the order of calls: the singers still waiting in the current round, then
// those who already sang in it; a singer who sings moves to the end. The next singer is the
// first waiting one who is active, not skipping this turn and has a song queued; when no
// waiting singer can sing, a new round starts. A singer skipping a turn stays where they
// are and loses the skip once someone after them has been called.
//
// Threads: UI thread only.
class TRotation {
  public:
    static constexpr std::int32_t kUnknownLengthMs = 4 * 60 * 1000;

    TNewSingerPlace NewSingerPlace() const { return FPlace; }
    void SetNewSingerPlace(TNewSingerPlace place) { FPlace = place; }

    const std::vector<TSinger>& Singers() const { return FSingers; }
    std::size_t size() const { return FSingers.size(); }
    const TSinger* Find(TSingerId id) const;
    // The singer of that name, compared without regard to ASCII case and outer blanks.
    const TSinger* FindByName(std::string_view name) const;
    std::optional<std::size_t> IndexOf(TSingerId id) const;

    // A new singer, placed by the setting. Names are trimmed; an empty name is refused (0).
    TSingerId AddSinger(std::string_view name);
    // A regular brought back from the file: placed by the setting, with queue, keys and
    // history (a name already in the rotation is refused: 0).
    TSingerId AddRegular(TSinger singer);
    bool RemoveSinger(TSingerId id);
    // Moves the singer to `index` of the order (clamped). A singer moved to the top is
    // waiting in this round; elsewhere they take the state of the singer now before them.
    bool MoveSinger(TSingerId id, std::size_t index);
    bool SetActive(TSingerId id, bool active);
    bool SetSkipTurn(TSingerId id, bool skip);
    bool Rename(TSingerId id, std::string_view name);
    bool SetRegular(TSingerId id, bool regular);
    // The key and tempo offset of the singer's songs to come (queued songs keep their own).
    bool SetSingerKey(TSingerId id, int key, int tempo);

    // Adds a song to the singer's queue (at `index`, else at its end). The song takes the key
    // the singer sang it in last, else the singer's key and tempo offset.
    bool AddSong(TSingerId id, TRotationSong song, std::optional<std::size_t> index = {});
    bool RemoveSong(TSingerId id, std::size_t index);
    bool MoveSong(TSingerId id, std::size_t from, std::size_t to);
    bool SetSongKey(TSingerId id, std::size_t index, int key, int tempo);
    // The length read from the file, given to every queued and sung song of that file
    // (a length already known is replaced). False when no song of that file was changed.
    bool SetSongLength(std::string_view path, std::string_view member, std::int32_t lengthMs);

    // The evening kept across a restart back in place: the singers in their order with their
    // round, skip and active states (new ids are given; a singer without a name, or with the
    // name of one before, is left out).
    void Restore(std::vector<TSinger> singers);
    // A new evening: every singer goes (the regulars stay in their file).
    void Clear();

    // A song asked for by name: the singer is found, or made and placed by the setting, and
    // the song joins their queue. Returns the singer (0 when the name is empty).
    TSingerId AddRequest(std::string_view name, TRotationSong song);

    // Who sings next, without changing anything.
    std::optional<TNextUp> PeekNext() const;
    // The one after the next, as things stand.
    std::optional<TNextUp> PeekAfterNext() const;
    // Calls the next singer: the song leaves their queue and joins their history, the singer
    // moves to the end of the order, skips passed over are spent.
    std::optional<TNextUp> TakeNext(std::int64_t now);

    // Every singer's wait, in the order of Singers(): the songs called before theirs, each
    // counted by its length plus `gapMs` (the delay between songs), after `remainingMs` of
    // the song playing now.
    std::vector<TSingerWait> EstimatedWaits(std::int64_t remainingMs, std::int64_t gapMs) const;

    // Increases with every change, for views that redraw on change.
    std::uint64_t Revision() const { return FRevision; }

  private:
    TSinger* Mutable(TSingerId id);
    std::size_t PlaceOfNewSinger() const;
    TSingerId Insert(TSinger singer);
    void Changed() { ++FRevision; }

    std::vector<TSinger> FSingers;
    TNewSingerPlace FPlace = TNewSingerPlace::EndOfRotation;
    TSingerId FNextId = 1;
    std::uint64_t FRevision = 0;
};

// Blanks removed at both ends.
std::string TrimmedName(std::string_view name);

}  // namespace trovela
