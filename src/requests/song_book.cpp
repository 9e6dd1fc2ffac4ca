/*
 * Builds the list of songs that phones can search and answers their queries. FromSources scans
 * folders and catalogue files, works out each row's title and artist, and hands them to Add, which
 * gives the song an id and folded search texts. Search folds the query by the same rules, so
 * accents, case and punctuation do not matter. The id index holds positions in the song list, so
 * entries must keep their places. Find and Search return pointers into the book, which must
 * outlive them unchanged.
 */
#include "requests/song_book.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "library/catalogue_file.h"
#include "library/folder_scan.h"
#include "library/song_info.h"
#include "library/song_info_cache.h"
#include "platform/song_encoding.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

// The base letters of U+00C0..U+017F; '*' marks a letter spelled with two (below).
constexpr char kLatin1[] =
    "aaaaaa*ceeeeiiii" "dnooooo*ouuuuyt*"   // U+00C0..U+00DF (Æ, ß as pairs)
    "aaaaaa*ceeeeiiii" "dnooooo*ouuuuyty";  // U+00E0..U+00FF (æ as a pair)
// Indexed by code point less 0x100, 32 letters to a row, so a letter added or lost shifts all that
// follow. U+0159 (ř) is index 89, the 26th of the third row: 'r'.
constexpr char kLatinA[] =
    "aaaaaaccccccccdd" "ddeeeeeeeeeegggg"  // U+0100..U+011F
    "gggghhhhiiiiiiii" "ii**jjkkklllllll"  // U+0120..U+013F (Ĳ ĳ pairs)
    "lllnnnnnnnnnoooo" "oo**rrrrrrssssss"  // U+0140..U+015F (Œ œ pairs)
    "ssttttttuuuuuuuu" "uuuuwwyyyzzzzzzs";  // U+0160..U+017F

// Appends one code point in folded form. A space is added only after a non-space, so the result
// never begins with one or holds two in a row: "Beyoncé - Déjà Vu" becomes "beyonce deja vu".
// Apostrophes must be dropped first, since the tests below would make them spaces.
void AppendFolded(long cp, std::string& out) {
    // "Don't" and "Dont" are the same to a phone user.
    if (cp == '\'' || cp == 0x2019) return;
    if (cp < 0x80) {
        const unsigned char c = static_cast<unsigned char>(cp);
        if (std::isalnum(c))
            out += static_cast<char>(std::tolower(c));
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
        return;
    }
    // The signs × (U+00D7) and ÷ (U+00F7) lie among the letters. They are left to the punctuation
    // test; their '*' in the table would otherwise come out as "ae".
    if (cp >= 0xC0 && cp <= 0xFF && cp != 0xD7 && cp != 0xF7) {
        const char base = kLatin1[cp - 0xC0];
        if (base != '*') {
            out += base;
        } else if (cp == 0xDF) {
            out += "ss";
        } else {  // Æ æ
            out += "ae";
        }
        return;
    }
    if (cp >= 0x100 && cp <= 0x17F) {
        const char base = kLatinA[cp - 0x100];
        if (base != '*') {
            out += base;
        } else if (cp == 0x132 || cp == 0x133) {
            out += "ij";
        } else {
            out += "oe";
        }
        return;
    }
    // Punctuation of the Latin-1 block and general punctuation separate words.
    if ((cp >= 0x80 && cp < 0xC0) || cp == 0xD7 || cp == 0xF7 || (cp >= 0x2000 && cp <= 0x206F)) {
        if (!out.empty() && out.back() != ' ') out += ' ';
        return;
    }
    // Greek and Cyrillic capitals to small letters; the rest as it is.
    if ((cp >= 0x391 && cp <= 0x3A9) || (cp >= 0x410 && cp <= 0x42F))
        cp += 0x20;
    else if (cp >= 0x400 && cp <= 0x40F)
        cp += 0x50;
    // The shifts above are the distances between capital and small letters: U+0410 (А) becomes
    // U+0430, U+0401 (Ё) becomes U+0451.
    AppendUtf8(out, static_cast<char32_t>(cp));
}

std::string Hex64(std::uint64_t value) {
    // Sixteen digits and the closing NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Title and artist of a listed row: the row's own, the cache's, else read from the file.
void TitleOfRow(const SongRow& row, SongInfoCache* cache, std::string* title,
                std::string* artist) {
    std::string rawTitle(row.Column(kColumnTitle));
    std::string rawArtist(row.Column(kColumnArtist));
    std::string charset;
    const std::string member = row.entry.IsMember() ? row.entry.MemberName : std::string();
    if (rawTitle.empty()) {
        // Declared out here so the key made for the lookup also serves Store below. It stays empty
        // without an open cache, so `if (key)` there covers a null cache too.
        std::optional<SongInfoKey> key;
        if (cache && cache->IsOpen()) {
            key = SongInfoCache::KeyOf(row.entry.Path, member);
            if (key) {
                if (auto found = cache->Find(*key)) {
                    rawTitle = found->title;
                    rawArtist = found->artist;
                }
            }
        }
        // Also reached when the cache's entry has an empty title; the file is then read again.
        if (rawTitle.empty()) {
            const SongInfo info = ReadSongInfo(row.entry);
            if (info.ok) {
                rawTitle = info.title;
                rawArtist = info.artist;
                if (key) cache->Store(*key, CachedSongInfo{info.title, info.artist, info.size});
            }
        }
    }
    if (cache && cache->IsOpen()) charset = cache->FindEncoding(row.entry.Path, member);
    const SongEncoding encoding{charset};
    // A lone "-" counts as no text: the title then falls back to the row's caption and the artist
    // stays empty. Conversion to UTF-8 comes last, so the cache receives the text as ReadSongInfo
    // gave it.
    if (rawTitle == "-") rawTitle.clear();
    if (rawArtist == "-") rawArtist.clear();
    *title = TitleTextToUtf8(rawTitle.empty() ? row.caption : rawTitle, encoding);
    *artist = TitleTextToUtf8(rawArtist, encoding);
}

// An archive is not a song itself; a member inside it is.
bool IsSongRow(const SongRow& row) {
    const auto kind = row.entry.Kind;
    if (kind == skComment || kind == skUnknown || row.entry.Path.empty()) return false;
    return kind != skArchive || row.entry.IsMember();
}

bool IsDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Stored songs and queries must both pass through here, or words would no longer match.
std::string FoldForSongBook(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // A byte that does not start well-formed UTF-8 is skipped alone.
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(text, i, cp);
        if (length == 0) {
            ++i;
            continue;
        }
        i += length;
        AppendFolded(static_cast<long>(cp), out);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Depends on path and member alone: a changed title keeps the id, a moved file gets another.
std::string SongIdOf(const TRotationSong& song) {
    // FNV-1a over path, a separator the file system cannot hold, and member.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const auto mix = [&](std::string_view bytes) {
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ull;
        }
    };
    mix(song.path);
    // The length is given because a view made from "\0" alone would be empty. The separator keeps
    // "ab" + "c" apart from "a" + "bc".
    mix(std::string_view("\0", 1));
    mix(song.member);
    return Hex64(hash);
}

// Adding a file already in the book returns its id and leaves the first entry as it was, title and
// number included.
std::string TSongBook::Add(std::string title, std::string artist, std::string number,
                           TRotationSong song) {
    std::string id = SongIdOf(song);
    // Two files with the same hash (rare): the later one takes a suffix.
    for (int n = 1;; ++n) {
        auto found = FById.find(id);
        if (found == FById.end()) break;
        if (FSongs[found->second].song.SameFile(song)) return id;
        // Tries "-1", "-2" and so on until an id is free or belongs to this same file, so a suffix
        // depends on the order of adding.
        id = SongIdOf(song) + "-" + std::to_string(n);
    }
    TBookSong entry;
    entry.id = id;
    // Both folded texts are made before the moves below empty the strings. The spaces keep the
    // number, title and artist from running together as one word.
    entry.folded = FoldForSongBook(number + " " + title + " " + artist);
    entry.foldedTitle = FoldForSongBook(title);
    entry.title = std::move(title);
    entry.artist = std::move(artist);
    entry.number = std::move(number);
    if (song.title.empty()) song.title = entry.title;
    entry.song = std::move(song);
    // The size before push_back is the index the new entry gets, so this line must come first.
    FById.emplace(id, FSongs.size());
    FSongs.push_back(std::move(entry));
    return id;
}

// Folders go before catalogues, so a song found in both keeps its folder entry, which has no
// number. `cache` and `problems` may be null.
TSongBook TSongBook::FromSources(const TSongBookSources& sources, SongInfoCache* cache,
                                 std::vector<std::string>* problems) {
    TSongBook book;
    ScanOptions options;
    options.members = true;
    options.subfolders = sources.subfolders;
    const auto addRows = [&](const std::vector<SongRow>& rows, bool numbered) {
        for (const SongRow& row : rows) {
            if (!IsSongRow(row)) continue;
            std::string title;
            std::string artist;
            TitleOfRow(row, cache, &title, &artist);
            TRotationSong song;
            song.path = row.entry.Path;
            if (row.entry.IsMember()) song.member = row.entry.MemberName;
            // Copied before `title` is moved into Add.
            song.title = title;
            book.Add(std::move(title), std::move(artist),
                     numbered ? std::string(row.Column(kColumnIndex)) : std::string(),
                     std::move(song));
        }
    };
    for (const std::string& folder : sources.folders) {
        const ScanResult scan = ScanFolder(folder, options, 0);
        if (problems)
            for (const ScanProblem& problem : scan.problems)
                problems->push_back(problem.path + ": " + problem.reason);
        addRows(scan.rows, false);
    }
    for (const std::string& file : sources.catalogues) {
        const CatalogueLoad load = LoadCatalogueFile(file, options);
        if (load.status != CatalogueLoad::Ok && problems)
            problems->push_back(file + ": " + (load.detail.empty() ? "cannot be read" : load.detail));
        // Rows that were loaded are added even when the status is not Ok.
        addRows(load.rows, true);
    }
    if (cache) cache->Flush();
    return book;
}

const TBookSong* TSongBook::Find(std::string_view id) const {
    auto found = FById.find(std::string(id));
    return found == FById.end() ? nullptr : &FSongs[found->second];
}

// Each word must occur somewhere in the number, title or artist, in any order and also inside a
// word: "wat abb" finds "Waterloo" by "ABBA". An empty query has no words and matches every song,
// so it lists the book from its start.
std::vector<const TBookSong*> TSongBook::Search(std::string_view query, std::size_t limit,
                                                bool* more) const {
    const std::string folded = FoldForSongBook(query);
    std::vector<std::string_view> words;
    for (std::size_t start = 0; start < folded.size();) {
        std::size_t end = folded.find(' ', start);
        if (end == std::string::npos) end = folded.size();
        // The words are views into `folded`, which must stay unchanged while they are in use.
        if (end > start) words.emplace_back(folded.data() + start, end - start);
        start = end + 1;
    }
    // The song of that number first, then songs whose title begins with the query, then
    // the others, each group in the book's order.
    std::vector<const TBookSong*> exact;
    std::vector<const TBookSong*> starts;
    std::vector<const TBookSong*> others;
    const bool number = IsDigits(folded);
    // One song beyond the limit is enough to know there are more: with a limit of 50, a group
    // stops growing at 51.
    const std::size_t enough = limit + 1;
    for (const TBookSong& song : FSongs) {
        bool all = true;
        for (std::string_view word : words)
            if (song.folded.find(word) == std::string::npos) {
                all = false;
                break;
            }
        if (!all) continue;
        // The whole number must be equal: for "12", song 12 goes first, while song 112 matches
        // only as one of the others.
        if (number && song.number == folded) {
            exact.push_back(&song);
        } else if (!folded.empty() && song.foldedTitle.starts_with(folded)) {
            if (starts.size() < enough) starts.push_back(&song);
        } else if (others.size() < enough) {
            others.push_back(&song);
        }
        // Only an empty query may stop early. With words, a later song can still belong to one of
        // the first two groups.
        if (folded.empty() && others.size() >= enough) break;
    }
    std::vector<const TBookSong*> found;
    for (auto* group : {&exact, &starts, &others})
        for (const TBookSong* song : *group) found.push_back(song);
    // Must be read before the cut below, which would hide the extra song.
    if (more) *more = found.size() > limit;
    if (found.size() > limit) found.resize(limit);
    return found;
}

}  // namespace trovela
