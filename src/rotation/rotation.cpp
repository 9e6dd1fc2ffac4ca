/*
 * Keeps the order of a karaoke evening's singers and works out who is called next. The rule lives
 * in two helpers that work on light TTurn copies: Choose picks a position and Apply carries out
 * the call on those copies. TakeNext writes the result back into the singers, while PeekNext,
 * PeekAfterNext and EstimatedWaits use the same helpers without changing anything, so forecasts
 * and real calls agree. The edits rely on two shared rules: waiting singers stand ahead of those
 * who already sang, and stored names are trimmed and differ by more than ASCII case. Changes to
 * singers or songs end in Changed(), which raises the revision.
 */
#include "rotation/rotation.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace trovela {

namespace {

// What the choice of the next singer looks at, for the rotation itself and for its
// simulations (the waits, the singer after the next).
struct TTurn {
    // Stays right while Apply reorders the turns, because the rotation itself is not reordered
    // during a simulation.
    std::size_t singer = 0;  // index into the rotation's singers
    bool active = true;
    bool skip = false;
    bool sang = false;
    std::size_t queued = 0;  // songs not yet called
};

struct TChoice {
    std::size_t at = 0;  // position in the turn order
    // The singer was found by starting over, so Apply must clear everyone's sang mark before
    // marking this one.
    bool newRound = false;
};

// Skip and round state are left out on purpose: Choose weighs those itself, pass by pass.
bool CanSing(const TTurn& t) {
    return t.active && t.queued > 0;
}

// Tries four passes, from strictest to loosest, each taking the first fit in turn order. Example:
// A waits but skips, B already sang, both have songs. The first pass finds nobody, the second
// gives B at position 1 with newRound true, and Apply then spends A's skip.
std::optional<TChoice> Choose(const std::vector<TTurn>& turns) {
    auto first = [&](auto&& fits) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < turns.size(); ++i)
            if (fits(turns[i])) return i;
        return std::nullopt;
    };
    if (auto i = first([](const TTurn& t) { return !t.sang && CanSing(t) && !t.skip; }))
        return TChoice{*i, false};
    if (auto i = first([](const TTurn& t) { return CanSing(t) && !t.skip; }))
        return TChoice{*i, true};
    // Only singers skipping their turn are left: nobody else would sing, so they do.
    if (auto i = first([](const TTurn& t) { return !t.sang && CanSing(t); }))
        return TChoice{*i, false};
    if (auto i = first([](const TTurn& t) { return CanSing(t); })) return TChoice{*i, true};
    // Nobody is active with a song left, whatever the skips and rounds say.
    return std::nullopt;
}

// The chosen singer is called: skips passed over are spent, the singer moves to the end.
void Apply(std::vector<TTurn>& turns, const TChoice& choice) {
    // Must run before the sang marks are cleared below, since it reads them to tell who was still
    // waiting in the old round.
    for (std::size_t j = 0; j < turns.size(); ++j) {
        // In a new round every singer still waiting in the old one was passed over.
        const bool passed = j < choice.at || (choice.newRound && !turns[j].sang);
        // A singer who is inactive or has no song keeps the skip, as there was no turn they could
        // have taken.
        if (passed && turns[j].skip && CanSing(turns[j])) turns[j].skip = false;
    }
    if (choice.newRound)
        for (TTurn& t : turns) t.sang = false;
    // Copied before the erase, which shifts the later turns down. Choose only picks singers with a
    // queued song, so the count cannot drop below zero.
    TTurn called = turns[choice.at];
    called.skip = false;
    called.sang = true;
    --called.queued;
    turns.erase(turns.begin() + static_cast<std::ptrdiff_t>(choice.at));
    turns.push_back(called);
}

// Copies only what the choice needs, so a simulation never touches the songs themselves.
std::vector<TTurn> TurnsOf(const std::vector<TSinger>& singers) {
    std::vector<TTurn> turns;
    turns.reserve(singers.size());
    for (std::size_t i = 0; i < singers.size(); ++i) {
        const TSinger& s = singers[i];
        turns.push_back({i, s.active, s.skipTurn, s.sangThisRound, s.queue.size()});
    }
    return turns;
}

// Changes A to Z only, independent of the locale; bytes outside ASCII are compared as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    // The size check comes first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

// A name of blanks only comes back empty, which the callers treat as no name.
std::string TrimmedName(std::string_view name) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!name.empty() && blank(name.front())) name.remove_prefix(1);
    while (!name.empty() && blank(name.back())) name.remove_suffix(1);
    return std::string(name);
}

const TSinger* TRotation::Find(TSingerId id) const {
    for (const TSinger& s : FSingers)
        if (s.id == id) return &s;
    return nullptr;
}

// Dropping const is sound here because the singers belong to this non-const object. The pointer
// holds only until FSingers is next changed in size or order.
TSinger* TRotation::Mutable(TSingerId id) {
    return const_cast<TSinger*>(std::as_const(*this).Find(id));
}

const TSinger* TRotation::FindByName(std::string_view name) const {
    const std::string wanted = TrimmedName(name);
    // Only the wanted name needs trimming: AddSinger, AddRegular, Rename and Restore store names
    // already trimmed.
    for (const TSinger& s : FSingers)
        if (SameName(s.name, wanted)) return &s;
    return nullptr;
}

std::optional<std::size_t> TRotation::IndexOf(TSingerId id) const {
    for (std::size_t i = 0; i < FSingers.size(); ++i)
        if (FSingers[i].id == id) return i;
    return std::nullopt;
}

// Relies on waiting singers standing first: the first who sang marks the end of the waiting group.
// With A waiting and B having sung, a new singer in the current round gets index 1, between them.
std::size_t TRotation::PlaceOfNewSinger() const {
    if (FPlace == TNewSingerPlace::EndOfRotation) return FSingers.size();
    // After the singers still waiting in this round, before the first who already sang.
    for (std::size_t i = 0; i < FSingers.size(); ++i)
        if (FSingers[i].sangThisRound) return i;
    return FSingers.size();
}

// Shared last step of AddSinger and AddRegular, which have already checked the name. With A
// waiting and B having sung, a singer joining at the end is marked as having sung, so the order
// stays waiting first and they are called in the next round.
TSingerId TRotation::Insert(TSinger singer) {
    const std::size_t at = PlaceOfNewSinger();
    // Joining at the end of a round under way means waiting for the next one; before any
    // call of this round the end of the rotation is the end of the round.
    const bool roundUnderWay = std::any_of(FSingers.begin(), FSingers.end(),
                                           [](const TSinger& s) { return s.sangThisRound; });
    singer.sangThisRound = FPlace == TNewSingerPlace::EndOfRotation && roundUnderWay;
    singer.skipTurn = false;
    // Ids start at 1 and are not reused, so 0 is free to mean refused.
    singer.id = FNextId++;
    FSingers.insert(FSingers.begin() + static_cast<std::ptrdiff_t>(at), std::move(singer));
    Changed();
    // Read back from the vector because the local singer has been moved from.
    return FSingers[at].id;
}

TSingerId TRotation::AddSinger(std::string_view name) {
    TSinger singer;
    singer.name = TrimmedName(name);
    if (singer.name.empty() || FindByName(singer.name) != nullptr) return 0;
    return Insert(std::move(singer));
}

TSingerId TRotation::AddRegular(TSinger singer) {
    singer.name = TrimmedName(singer.name);
    if (singer.name.empty() || FindByName(singer.name) != nullptr) return 0;
    singer.regular = true;
    // A regular joins ready to sing, whatever active state the passed singer had.
    singer.active = true;
    return Insert(std::move(singer));
}

bool TRotation::RemoveSinger(TSingerId id) {
    const auto at = IndexOf(id);
    if (!at) return false;
    FSingers.erase(FSingers.begin() + static_cast<std::ptrdiff_t>(*at));
    Changed();
    return true;
}

// The index counts places after the singer has been taken out: in A, B, C, moving A to 1 gives B,
// A, C, and any index of 2 or more puts A last.
bool TRotation::MoveSinger(TSingerId id, std::size_t index) {
    const auto from = IndexOf(id);
    if (!from) return false;
    TSinger singer = std::move(FSingers[*from]);
    FSingers.erase(FSingers.begin() + static_cast<std::ptrdiff_t>(*from));
    const std::size_t to = std::min(index, FSingers.size());
    // The waiting singers stay ahead of those who sang: at the top the singer waits, elsewhere
    // they share the state of the singer before them.
    singer.sangThisRound = to == 0 ? false : FSingers[to - 1].sangThisRound;
    FSingers.insert(FSingers.begin() + static_cast<std::ptrdiff_t>(to), std::move(singer));
    Changed();
    return true;
}

// The place, queue and round state stay as they are. The revision rises even when the value was
// already the same.
bool TRotation::SetActive(TSingerId id, bool active) {
    TSinger* s = Mutable(id);
    if (s == nullptr) return false;
    s->active = active;
    Changed();
    return true;
}

// The mark is used up by Apply, when the singer is passed over while able to sing or is called
// after all.
bool TRotation::SetSkipTurn(TSingerId id, bool skip) {
    TSinger* s = Mutable(id);
    if (s == nullptr) return false;
    s->skipTurn = skip;
    Changed();
    return true;
}

bool TRotation::Rename(TSingerId id, std::string_view name) {
    TSinger* s = Mutable(id);
    const std::string trimmed = TrimmedName(name);
    if (s == nullptr || trimmed.empty()) return false;
    const TSinger* other = FindByName(trimmed);
    // Finding the singer themselves is allowed, so a name can be changed in case only.
    if (other != nullptr && other->id != id) return false;
    s->name = trimmed;
    Changed();
    return true;
}

bool TRotation::SetRegular(TSingerId id, bool regular) {
    TSinger* s = Mutable(id);
    if (s == nullptr) return false;
    s->regular = regular;
    Changed();
    return true;
}

bool TRotation::SetSingerKey(TSingerId id, int key, int tempo) {
    TSinger* s = Mutable(id);
    if (s == nullptr) return false;
    s->key = key;
    s->tempo = tempo;
    Changed();
    return true;
}

bool TRotation::AddSong(TSingerId id, TRotationSong song, std::optional<std::size_t> index) {
    TSinger* s = Mutable(id);
    if (s == nullptr || song.path.empty()) return false;
    song.key = s->key;
    song.tempo = s->tempo;
    // Searched from the newest entry back, so the last performance decides. Any key and tempo the
    // caller put in the song are replaced either way.
    for (auto it = s->history.rbegin(); it != s->history.rend(); ++it) {
        if (it->song.SameFile(song)) {
            song.key = it->song.key;
            song.tempo = it->song.tempo;
            break;
        }
    }
    // No index means the end of the queue, and an index past the end is clamped to it.
    const std::size_t at = std::min(index.value_or(s->queue.size()), s->queue.size());
    s->queue.insert(s->queue.begin() + static_cast<std::ptrdiff_t>(at), std::move(song));
    Changed();
    return true;
}

bool TRotation::RemoveSong(TSingerId id, std::size_t index) {
    TSinger* s = Mutable(id);
    if (s == nullptr || index >= s->queue.size()) return false;
    s->queue.erase(s->queue.begin() + static_cast<std::ptrdiff_t>(index));
    Changed();
    return true;
}

bool TRotation::MoveSong(TSingerId id, std::size_t from, std::size_t to) {
    TSinger* s = Mutable(id);
    if (s == nullptr || from >= s->queue.size()) return false;
    TRotationSong song = std::move(s->queue[from]);
    s->queue.erase(s->queue.begin() + static_cast<std::ptrdiff_t>(from));
    // Clamped after the removal, so the target counts places among the remaining songs.
    to = std::min(to, s->queue.size());
    s->queue.insert(s->queue.begin() + static_cast<std::ptrdiff_t>(to), std::move(song));
    Changed();
    return true;
}

// Changes this queued song only. Once sung, it goes into the history with this key, and AddSong
// picks it up from there the next time.
bool TRotation::SetSongKey(TSingerId id, std::size_t index, int key, int tempo) {
    TSinger* s = Mutable(id);
    if (s == nullptr || index >= s->queue.size()) return false;
    s->queue[index].key = key;
    s->queue[index].tempo = tempo;
    Changed();
    return true;
}

bool TRotation::SetSongLength(std::string_view path, std::string_view member,
                              std::int32_t lengthMs) {
    bool changed = false;
    auto give = [&](TRotationSong& song) {
        // A length that is already right counts as no change, so views are not redrawn for
        // nothing.
        if (song.path != path || song.member != member || song.lengthMs == lengthMs) return;
        song.lengthMs = lengthMs;
        changed = true;
    };
    for (TSinger& s : FSingers) {
        for (TRotationSong& song : s.queue) give(song);
        for (TSungSong& sung : s.history) give(sung.song);
    }
    if (changed) Changed();
    return changed;
}

void TRotation::Restore(std::vector<TSinger> singers) {
    FSingers.clear();
    for (TSinger& singer : singers) {
        singer.name = TrimmedName(singer.name);
        // Checked against the singers already put back, so of two with the same name the first
        // stays.
        if (singer.name.empty() || FindByName(singer.name) != nullptr) continue;
        // Numbering goes on from before, so an id held from the earlier rotation matches nobody
        // now.
        singer.id = FNextId++;
        FSingers.push_back(std::move(singer));
    }
    Changed();
}

void TRotation::Clear() {
    FSingers.clear();
    Changed();
}

TSingerId TRotation::AddRequest(std::string_view name, TRotationSong song) {
    TSingerId id = 0;
    if (const TSinger* s = FindByName(name))
        id = s->id;
    else
        id = AddSinger(name);
    // AddSinger runs only after the name was not found, so a 0 from it means the name was blank.
    if (id == 0 || !AddSong(id, std::move(song))) return 0;
    return id;
}

std::optional<TNextUp> TRotation::PeekNext() const {
    const std::vector<TTurn> turns = TurnsOf(FSingers);
    const auto choice = Choose(turns);
    if (!choice) return std::nullopt;
    const TSinger& s = FSingers[turns[choice->at].singer];
    return TNextUp{s.id, s.name, s.queue.front()};
}

std::optional<TNextUp> TRotation::PeekAfterNext() const {
    std::vector<TTurn> turns = TurnsOf(FSingers);
    const auto first = Choose(turns);
    if (!first) return std::nullopt;
    const std::size_t firstSinger = turns[first->at].singer;
    // Plays the first call on the copies, so the second choice sees the spent skips, the new order
    // and one song fewer.
    Apply(turns, *first);
    const auto second = Choose(turns);
    if (!second) return std::nullopt;
    const TSinger& s = FSingers[turns[second->at].singer];
    // The same singer again sings their second song.
    const std::size_t song = turns[second->at].singer == firstSinger ? 1 : 0;
    // The real queue still holds the first song, hence index 1 for a repeat. It exists, because
    // Choose needs a song left after Apply counted one off.
    return TNextUp{s.id, s.name, s.queue[song]};
}

std::optional<TNextUp> TRotation::TakeNext(std::int64_t now) {
    std::vector<TTurn> turns = TurnsOf(FSingers);
    const auto choice = Choose(turns);
    if (!choice) return std::nullopt;
    Apply(turns, *choice);
    // The new order and states back into the singers.
    std::vector<TSinger> ordered;
    ordered.reserve(FSingers.size());
    for (const TTurn& t : turns) {
        // The turn's index refers to the old order, so FSingers must stay in place until all
        // singers have been moved out.
        TSinger& s = FSingers[t.singer];
        s.skipTurn = t.skip;
        s.sangThisRound = t.sang;
        ordered.push_back(std::move(s));
    }
    FSingers = std::move(ordered);
    // Apply put the called singer last, so they are at the back here.
    TSinger& called = FSingers.back();
    TNextUp next{called.id, called.name, std::move(called.queue.front())};
    called.queue.erase(called.queue.begin());
    // The history gets a copy of the song with the key it was called with, since next is still to
    // be returned.
    called.history.push_back({next.song, now});
    Changed();
    return next;
}

// Plays calls forward on copies until each singer who can sing has had a first one. With 30000 ms
// remaining and a 10000 ms gap, the next singer waits 40000 ms; if that song's length is unknown,
// a different singer called after it waits 40000 + 240000 + 10000 = 290000 ms.
std::vector<TSingerWait> TRotation::EstimatedWaits(std::int64_t remainingMs,
                                                   std::int64_t gapMs) const {
    std::vector<TSingerWait> waits(FSingers.size());
    std::size_t unknown = 0;
    for (std::size_t i = 0; i < FSingers.size(); ++i) {
        waits[i].singer = FSingers[i].id;
        // Counts the singers whose wait is still to be found. The others keep the -1 defaults.
        if (FSingers[i].active && !FSingers[i].queue.empty()) ++unknown;
    }
    std::vector<TTurn> turns = TurnsOf(FSingers);
    std::vector<std::size_t> called(FSingers.size(), 0);  // songs of each singer called
    std::int64_t at = std::max<std::int64_t>(remainingMs, 0) + gapMs;
    int songs = 0;
    while (unknown > 0) {
        const auto choice = Choose(turns);
        if (!choice) break;
        const std::size_t singer = turns[choice->at].singer;
        TSingerWait& wait = waits[singer];
        // Only the first call sets the wait; later calls of the same singer just add to the time
        // of those behind them.
        if (wait.songsBefore < 0) {
            wait.songsBefore = songs;
            wait.waitMs = at;
            --unknown;
        }
        // The real queue does not shrink during the simulation, so the count of calls so far is
        // the index of the song being called.
        const std::int32_t length = FSingers[singer].queue[called[singer]].lengthMs;
        at += (length > 0 ? length : kUnknownLengthMs) + gapMs;
        ++called[singer];
        ++songs;
        Apply(turns, *choice);
    }
    return waits;
}

}  // namespace trovela
