/*
 * Lists the songs of a folder tree, or those matching one given name, as numbered rows. ScanFolder
 * walks the tree through Scanner, which sorts each folder's names, turns files into rows and opens
 * archives to add a row per playable member. ListNamedFile finds the names with MatchName first
 * and passes them to the same AddFiles. One Scanner holds the running row number, the result and
 * the folders already visited, so it serves a single scan. Unreadable folders and archives become
 * problems in the result and the scan goes on.
 */
#include "library/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "library/zip_archive.h"
#include "library/zip_comment.h"
#include "library/zip_member_names.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

// Bytes outside a-z pass unchanged, so UTF-8 sequences stay intact and the result does not depend
// on the locale.
char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperCopy(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = UpperAscii(c);
    return upper;
}

// The listing order: names without regard to ASCII case, then by their bytes.
bool NameLess(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(UpperAscii(a[i]));
        auto y = static_cast<unsigned char>(UpperAscii(b[i]));
        if (x != y) return x < y;
    }
    // Equal so far means the shorter name comes first. The final byte comparison separates names
    // that differ only in case, so "A.MID" always precedes "a.mid" and the order does not vary
    // between runs.
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// The extensions a folder listing looks at (the Ogg kind is listed only inside archives).
bool InFolderMask(std::string_view name) {
    static constexpr std::array<std::string_view, 13> kMask = {
        ".MID",  ".MIDI", ".TXK", ".KAR", ".ZIP",  ".MP3", ".RMI",
        ".RIFF", ".DAT",  ".CDG", ".MPG", ".MPEG", ".AVI"};
    std::string_view extension = ExtensionOf(name);
    // The length includes the dot: 4 for ".MID", 5 for ".MIDI". Other lengths cannot be in the
    // mask, so they are dropped without making a copy.
    if (extension.size() < 4 || extension.size() > 5) return false;
    std::string upper = UpperCopy(extension);
    return std::find(kMask.begin(), kMask.end(), upper) != kMask.end();
}

// The key for pairing files of the same name. The extension is taken from the last name part, so a
// dot in a folder name is not mistaken for one. Folders stay in the key: "A\Song.txk" gives
// "A\SONG" and does not pair with "B\Song.mid".
std::string UpperStem(std::string_view name) {
    std::string_view file = MemberFileName(name);
    std::string_view stem = name.substr(0, name.size() - ExtensionOf(file).size());
    return UpperCopy(stem);
}

bool BeginsWithRiff(int dirFd, const char* name) {
    int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[4] = {};
    ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    // A file shorter than four bytes fails here, as does one that cannot be read.
    return n == 4 && std::memcmp(head, "RIFF", 4) == 0;
}

// Owns an open folder for the length of a scope. After a failed open, get() gives null and fd()
// gives -1, so users must test get() first.
class DirHandle {
  public:
    explicit DirHandle(const std::string& path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        dir_ = ::fdopendir(fd);
        // After a successful fdopendir the stream owns the descriptor and closedir closes it; only
        // on failure must it be closed here.
        if (dir_ == nullptr) ::close(fd);
    }
    ~DirHandle() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    // A copy would close the same stream twice.
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    DIR* get() const { return dir_; }
    int fd() const { return dir_ != nullptr ? ::dirfd(dir_) : -1; }

  private:
    DIR* dir_ = nullptr;
};

struct ArchiveMember {
    std::string name;  // "\" form
    std::uint8_t kind;
    std::uint64_t size;
};

// Builds the rows of one scan. It keeps a reference to the options, which must therefore outlive
// it. Row numbers count from zero, while the first column shows them from one: with firstRow 10
// the first row has Position 10 and the text "11".
class Scanner {
  public:
    Scanner(const ScanOptions& options, std::size_t firstRow)
        : options_(options), rowNumber_(firstRow) {
        // A zero time means the present. The limit is computed once, so all rows of a scan are
        // judged by the same moment.
        std::time_t now = options.now != 0 ? options.now : std::time(nullptr);
        recentSince_ = RecentSince(now);
    }

    ScanResult Take() { return std::move(result_); }
    ScanResult& result() { return result_; }

    // Once seen, a cancellation is kept in the result, even if the caller resets its flag. Relaxed
    // order is enough because the flag announces no other data.
    bool Cancelled() {
        if (!result_.cancelled && options_.cancel != nullptr &&
            options_.cancel->load(std::memory_order_relaxed))
            result_.cancelled = true;
        return result_.cancelled;
    }

    void ListFolder(const std::string& folder) {
        if (Cancelled()) return;
        // Called before the folder is opened, so it also hears of folders that prove unreadable or
        // were already listed. Returning false cancels the whole scan.
        if (options_.onFolder && !options_.onFolder(folder)) {
            result_.cancelled = true;
            return;
        }
        DirHandle dir(folder);
        struct stat self {};
        if (dir.get() == nullptr || ::fstat(dir.fd(), &self) != 0) {
            Problem(ScanProblem::FolderUnreadable, folder, std::strerror(errno));
            return;
        }
        // A folder reached again through a link is listed once.
        if (!visited_.insert({self.st_dev, self.st_ino}).second) return;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        errno = 0;
        while (dirent* item = ::readdir(dir.get())) {
            const char* name = item->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            bool song = InFolderMask(name);
            // With subfolders off, a name outside the mask cannot matter, which saves the stat
            // below for links and unknown types.
            if (!song && !options_.subfolders) continue;
            unsigned char type = item->d_type;
            if (type == DT_DIR) {
                if (options_.subfolders) folders.emplace_back(name);
            } else if (type == DT_REG) {
                // Sockets, pipes and devices match no branch and are dropped.
                if (song) files.emplace_back(name);
            } else if (type == DT_LNK || type == DT_UNKNOWN) {
                struct stat st {};
                // Some file systems do not report a type, and a link's own type says nothing of
                // its target. With flags 0 fstatat follows links; a dangling one fails and is
                // skipped.
                if (::fstatat(dir.fd(), name, &st, 0) != 0) continue;
                if (S_ISDIR(st.st_mode) && options_.subfolders) folders.emplace_back(name);
                if (S_ISREG(st.st_mode) && song) files.emplace_back(name);
            }
        }
        std::sort(files.begin(), files.end(), NameLess);
        // The folder's own files come before anything from its subfolders, so row numbers follow
        // that order.
        AddFiles(folder, dir.fd(), files);
        if (!options_.subfolders) return;
        std::sort(folders.begin(), folders.end(), NameLess);
        for (const std::string& name : folders) {
            if (Cancelled()) return;
            ListFolder(JoinPath(folder, name));
        }
    }

    // Adds the song files among `names` (sorted) of one folder.
    void AddFiles(const std::string& folder, int dirFd, const std::vector<std::string>& names) {
        // A ".txk" file stands for the MIDI (or video) file of the same name.
        std::unordered_set<std::string> textKaraoke;
        for (const std::string& name : names)
            if (KindOfName(name) == skTxk) textKaraoke.insert(UpperStem(name));
        for (const std::string& name : names) {
            if (Cancelled()) return;
            SongKind kind = KindOfName(name);
            if (!IsSongKind(kind)) continue;
            struct stat st {};
            // Names from MatchName may be folders, and a file may have vanished since the listing.
            // The same call supplies the modification time used below.
            if (::fstatat(dirFd, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
            // The ".DAT" extension is not specific to video, so the content decides.
            if (kind == skVideo && UpperCopy(ExtensionOf(name)) == ".DAT" &&
                !BeginsWithRiff(dirFd, name.c_str()))
                continue;
            if ((kind == skMidi || kind == skVideo) && textKaraoke.count(UpperStem(name)) != 0)
                continue;
            std::string path = JoinPath(folder, name);
            if (kind == skArchive) {
                AddArchive(path, name, st);
                continue;
            }
            SongRow row;
            row.entry = TKItem(kind);
            row.entry.Path = std::move(path);
            row.entry.Position = static_cast<std::int32_t>(rowNumber_);
            row.entry.Recent = st.st_mtime > recentSince_;
            // Only this copy goes through DetectOemText; Path keeps the bytes under which the file
            // can be opened.
            std::string shown = name;
            DetectOemText(shown);
            row.caption = CaptionOfName(shown);
            row.columns.push_back(std::to_string(rowNumber_ + 1));
            bool lyrics = kind == skMp3 && options_.hasLyrics && options_.hasLyrics(row.entry.Path);
            row.picture = PictureOfKind(kind, false, lyrics);
            result_.rows.push_back(std::move(row));
            // Advanced only when a row is really added, so skipped files leave no gaps in the
            // numbering.
            ++rowNumber_;
        }
    }

    void AddArchive(const std::string& path, const std::string& fileName, const struct stat& st) {
        bool recent = st.st_mtime > recentSince_;
        std::optional<ZipArchive> archive;
        try {
            archive.emplace(ZipArchive::Open(path));
        } catch (const EZipError& e) {
            Problem(ScanProblem::ArchiveUnreadable, path, e.what());
            return;
        }
        std::vector<ArchiveMember> members;
        for (const ZipMember& member : archive->Members()) {
            SongKind kind = KindOfName(member.name);
            // Archives inside archives are not wanted. ".DAT" members are left out too: on disk
            // such files must pass a look at their first bytes, which is not made here.
            bool wanted = kind == skKar || kind == skMidi || kind == skTxk || kind == skMp3 ||
                          kind == skCdg || kind == skOgg ||
                          (kind == skVideo && UpperCopy(ExtensionOf(member.name)) != ".DAT");
            if (wanted) members.push_back({MemberNameOf(member.name), kind, member.size});
        }
        std::sort(members.begin(), members.end(),
                  [](const ArchiveMember& a, const ArchiveMember& b) {
                      return NameLess(a.name, b.name);
                  });
        // An archive without a wanted member leaves neither an entry nor a row, and is not
        // reported as a problem.
        if (members.empty()) return;
        if (!options_.catalogueList) {
            bool listed =
                std::any_of(result_.archives.begin(), result_.archives.end(),
                            [&](const ZipBrowserEntry& e) { return e.caption == fileName; });
            if (!listed) result_.archives.push_back({fileName, path, options_.members ? 1 : 0});
        }
        // Without the members option the archive's own entry is all that is added.
        if (!options_.members) return;
        std::vector<std::string> lines = SplitLines(archive->Comment());
        // A MIDI member gives no row when a text karaoke member of the same name stands for
        // the pair; that row shows the MIDI member's size.
        std::unordered_map<std::string, std::uint64_t> companionSizes;
        std::unordered_set<std::string> textKaraoke;
        for (const ArchiveMember& member : members)
            if (member.kind == skTxk) textKaraoke.insert(UpperStem(member.name));
        for (const ArchiveMember& member : members)
            if (member.kind == skMidi && textKaraoke.count(UpperStem(member.name)) != 0)
                companionSizes[UpperStem(member.name)] = member.size;
        bool lyricsAsked = false;
        bool lyrics = false;
        for (const ArchiveMember& member : members) {
            if (Cancelled()) return;
            if (member.kind == skMidi && companionSizes.count(UpperStem(member.name)) != 0)
                continue;
            // Kinds not named here keep size 0. With A.TXK of 900 bytes and A.MID of 30000, the
            // one row is for A.TXK and carries 30000.
            std::uint64_t size = 0;
            if (member.kind == skKar || member.kind == skMp3) {
                size = member.size;
            } else if (member.kind == skTxk) {
                auto companion = companionSizes.find(UpperStem(member.name));
                if (companion != companionSizes.end()) size = companion->second;
            }
            SongRow row;
            row.entry = TKItem(skArchive);
            row.entry.Path = path;
            row.entry.MemberKind = member.kind;
            row.entry.MemberName = member.name;
            // Capped, not wrapped: a member of 3000000000 bytes is stored as 2147483647.
            row.entry.Size = static_cast<std::int32_t>(std::min<std::uint64_t>(size, INT32_MAX));
            row.entry.Position = static_cast<std::int32_t>(rowNumber_);
            row.entry.Recent = recent;
            std::string shown(MemberFileName(member.name));
            DetectOemText(shown);
            row.caption = CaptionOfName(shown);
            row.columns.push_back(std::to_string(rowNumber_ + 1));
            std::string title;
            std::string artist;
            // Title and artist come from the archive comment. Without a match the row has just its
            // number column, so readers must not count on three.
            if (FindMemberInfo(member.name, lines, title, artist)) {
                DetectOemText(title);
                DetectOemText(artist);
                row.columns.push_back(std::move(title));
                row.columns.push_back(std::move(artist));
            }
            // Asked with the archive's path, so one answer holds for all its MP3 members. It is
            // fetched at the first of them and not at all when there is none.
            if (member.kind == skMp3 && !lyricsAsked && options_.hasLyrics) {
                lyrics = options_.hasLyrics(path);
                lyricsAsked = true;
            }
            row.picture = PictureOfKind(static_cast<SongKind>(member.kind), true,
                                        member.kind == skMp3 && lyrics);
            result_.rows.push_back(std::move(row));
            ++rowNumber_;
        }
    }

  private:
    void Problem(ScanProblem::Kind kind, const std::string& path, std::string reason) {
        result_.problems.push_back({kind, path, std::move(reason)});
    }

    const ScanOptions& options_;
    std::size_t rowNumber_;
    std::time_t recentSince_;
    ScanResult result_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};

// Gives all names in a folder, from the index when there is one, so that many lookups read the
// folder once. The reference points into the index or into scratch, so scratch must live as long
// as the result is used. An unreadable folder gives an empty list, which the index keeps as well.
const std::vector<std::string>& FolderNames(const std::string& folder, FolderIndex* index,
                                            std::vector<std::string>& scratch) {
    if (index != nullptr) {
        auto found = index->names.find(folder);
        if (found != index->names.end()) return found->second;
    }
    std::vector<std::string> names;
    DirHandle dir(folder);
    if (dir.get() != nullptr) {
        while (dirent* item = ::readdir(dir.get())) {
            const char* name = item->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            names.emplace_back(name);
        }
    }
    if (index == nullptr) {
        scratch = std::move(names);
        return scratch;
    }
    return index->names.emplace(folder, std::move(names)).first->second;
}

// Finds the real names for a wanted one. A name with a dot is tried exactly first, then without
// regard to ASCII case. One without a dot stands for any extension: "song" matches "SONG" and
// "Song.mid", but not "Songs.mid", where an "s" follows in place of the dot.
std::vector<std::string> MatchName(const std::string& folder, const std::string& name,
                                   FolderIndex* index) {
    std::vector<std::string> matches;
    bool pattern = name.find('.') == std::string::npos;
    struct stat st {};
    if (!pattern && ::stat(JoinPath(folder, name).c_str(), &st) == 0) {
        matches.push_back(name);
        return matches;
    }
    std::vector<std::string> scratch;
    const std::vector<std::string>& names = FolderNames(folder, index, scratch);
    std::string key = UpperCopy(name);
    for (const std::string& candidate : names) {
        std::string upper = UpperCopy(candidate);
        bool hit = pattern ? (upper == key ||
                              (upper.size() > key.size() &&
                               upper.compare(0, key.size(), key) == 0 && upper[key.size()] == '.'))
                           : upper == key;
        if (hit) matches.push_back(candidate);
    }
    std::sort(matches.begin(), matches.end(), NameLess);
    return matches;
}

}  // namespace

// An empty folder is treated like the root: "" and "a" give "/a".
std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// Gives the same local time one month earlier, with the day cut to that month's length. From 31
// March 2024 it goes to 29 February 2024, as 2024 is a leap year; from 15 January it goes to 15
// December of the year before.
std::time_t RecentSince(std::time_t now) {
    std::tm local{};
    ::localtime_r(&now, &local);
    int year = local.tm_year;
    int month = local.tm_mon - 1;
    if (month < 0) {
        month = 11;
        --year;
    }
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int days = kDays[month];
    int fullYear = year + 1900;
    if (month == 1 && ((fullYear % 4 == 0 && fullYear % 100 != 0) || fullYear % 400 == 0))
        days = 29;
    std::tm since = local;
    since.tm_year = year;
    since.tm_mon = month;
    since.tm_mday = std::min(local.tm_mday, days);
    // Lets mktime work out daylight saving for the earlier date, which may differ from today's.
    since.tm_isdst = -1;
    return std::mktime(&since);
}

ScanResult ScanFolder(const std::string& folder, const ScanOptions& options, std::size_t firstRow) {
    Scanner scanner(options, firstRow);
    scanner.ListFolder(folder);
    return scanner.Take();
}

ScanResult ListNamedFile(const std::string& folder, std::string_view name,
                         const ScanOptions& options, std::size_t firstRow, FolderIndex* index,
                         bool windowsNames) {
    std::string wanted(name);
    std::size_t dash = wanted.find('-');
    std::size_t equals = wanted.find('=');
    // Cuts a suffix that begins with "-", two characters and "=": in "SONG.MID-05=x" the dash is
    // at 8 and the equals sign at 11, which leaves "SONG.MID". A dash without that spacing stays
    // part of the name.
    if (dash != std::string::npos && equals != std::string::npos && equals == dash + 3)
        wanted.resize(dash);
    while (!wanted.empty() && (wanted.back() == ' ' || wanted.back() == '\t')) wanted.pop_back();
    Scanner scanner(options, firstRow);
    if (wanted.empty()) return scanner.Take();
    std::vector<std::string> matches = MatchName(folder, wanted, index);
    // Tried only when the name as given found nothing and is not valid UTF-8. A single byte E9,
    // for instance, becomes the two UTF-8 bytes of "é".
    if (matches.empty() && windowsNames && !IsValidUtf8(wanted))
        matches = MatchName(folder, Windows1252ToUtf8(wanted), index);
    // Set apart from the rows: a name can match and still give no row, for example when it belongs
    // to a folder.
    scanner.result().matched = !matches.empty();
    if (matches.empty()) return scanner.Take();
    DirHandle dir(folder);
    if (dir.get() == nullptr) return scanner.Take();
    scanner.AddFiles(folder, dir.fd(), matches);
    return scanner.Take();
}

}  // namespace trovela
