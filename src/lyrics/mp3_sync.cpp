#include "lyrics/mp3_sync.h"

#include <algorithm>
#include <string_view>

#include "lyrics/kok_reader.h"
#include "lyrics/lrc_reader.h"
#include "lyrics/lyric_file_search.h"
#include "lyrics/lyrics3_reader.h"
#include "lyrics/midi_lyrics.h"
#include "midi/tick_math.h"
#include "platform/file_io.h"
#include "platform/text_encoding.h"
#include "platform/window_messages.h"

namespace trovela {

namespace {

constexpr std::uint64_t kLyricFileLimit = 16u << 20;
// The last syllable of a line is released halfway to the next line, at most this long after
// it started.
constexpr std::int32_t kLineEndHoldMs = 2000;

bool ReadLyricFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    if (path.empty()) return false;
    try {
        bytes = ReadFileAsData(path, kLyricFileLimit);
        return true;
    } catch (const EFOpenError&) {
        return false;
    }
}

std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool IsMp3(const std::string& path) {
    const std::string base = PathBase(path);
    return SameTextNoCase(std::string_view(path).substr(base.size()), "MP3");
}

}  // namespace

TMp3LyricSource FindMp3Lyrics(const std::string& songPath) {
    TMp3LyricSource found;
    std::vector<std::uint8_t> bytes;
    for (const auto& [extension, source] :
         {std::pair{"txt", TLyricSource::Txt}, std::pair{"lrc", TLyricSource::Lrc}}) {
        const std::string path = FindBeside(songPath, extension);
        if (!ReadLyricFile(path, bytes)) continue;
        found.Path = path;
        found.Entries = TLyricEntries(TEntryOrder::Sorted);
        if (ReadLrcText(AsText(bytes), found.Entries)) found.Source = source;
        return found;
    }
    const std::string kok = FindBeside(songPath, "kok");
    if (ReadLyricFile(kok, bytes)) {
        found.Path = kok;
        found.Entries = TLyricEntries(TEntryOrder::FileOrder);
        found.Build = TEntryBuild::Syllables;
        switch (ReadKokFile(bytes, found.Entries)) {
            case TKokKind::Kdt:
                found.Source = TLyricSource::Kdt;
                found.LineMarks = kKdtLineMarks;
                break;
            case TKokKind::Text:
                found.Source = TLyricSource::KokText;
                found.LineMarks = kKokTextLineMarks;
                break;
            case TKokKind::None:
                break;
        }
        return found;
    }
    if (IsMp3(songPath)) {
        try {
            const std::vector<std::uint8_t> tail = ReadFileTail(songPath, kLyrics3TailBytes);
            found.Entries = TLyricEntries(TEntryOrder::Sorted);
            if (ReadLyrics3(tail, found.Entries)) {
                found.Source = TLyricSource::Lyrics3;
                found.Path = songPath;
            }
        } catch (const EFOpenError&) {
            // An unreadable song has no tag to read.
        }
    }
    return found;
}

bool HasLyrics(const std::string& songPath) {
    for (const char* extension : {"txt", "lrc", "kok"})
        if (!FindBeside(songPath, extension).empty()) return true;
    try {
        // The library asks for every MP3 row: the last 143 bytes say whether a block is there
        // and how long it is, and only then is the block's beginning read.
        const std::vector<std::uint8_t> end = ReadFileTail(songPath, kLyrics3TrailerBytes);
        if (end.size() < kLyrics3TrailerBytes) return false;
        const std::size_t block = Lyrics3BlockSize(end);
        return block != 0 && HasLyrics3(ReadFileTail(songPath, kLyrics3TrailerBytes + block));
    } catch (const EFOpenError&) {
        return false;
    }
}

TXSync::TXSync(TLyricBuildHost& host, TMessagePoster& poster) : FHost(host), FPoster(poster) {}

bool TXSync::LoadMp3Lyrics(const std::string& songPath, const std::string& picture) {
    TLyricTimeline& timeline = FHost.Timeline();
    FPicture = picture;
    FEntries.clear();
    FEntries.reserve(200);
    for (auto& line : timeline.TitleLines) line.clear();
    FNextTime = 0;
    FNextEntry = 0;
    FLastOnTime = 0;
    FMp3LyricTime = 0;
    timeline.ClearLyrics();
    FHost.SetTitlePage(true);

    TMp3LyricSource source = FindMp3Lyrics(songPath);
    FSource = source.Source;
    TLyricEntries& entries = source.Entries;
    const auto title = [&](bool has, std::string value, int line) {
        if (!has) return;
        if (!timeline.KeepSongBytes) DetectOemText(value);
        timeline.TitleLines[static_cast<std::size_t>(line)] = std::move(value);
    };
    title(entries.HasArtist, entries.Artist, 0);
    title(entries.HasTitle, entries.Title, 1);
    title(entries.HasBy, entries.By, 2);
    if (FSource == TLyricSource::None) entries.Items.clear();

    // The first title line names the song on the control panel; without one it is the
    // song's name the panel already shows.
    if (!timeline.TitleLines[0].empty())
        FHost.SetStatusLabel(timeline.TitleLines[0]);
    else
        timeline.TitleLines[0] = FHost.Caption();
    const int delay = FHost.TitleDelay();
    if (!entries.Items.empty()) {
        FHost.ShowKaraoke();
        FHost.RefreshLyrics();
        for (int i = 0; i < delay / 10; ++i) {
            FHost.Pause(10);
            FHost.ProcessMessages();
        }
    }

    const bool built = BuildFromEntries(entries.Items, source.Build, source.LineMarks, timeline);
    FEntries = std::move(entries.Items);
    FNextTime = FEntries.empty() ? 0 : FEntries.front().Time;
    FLastOnTime = 0;
    FHost.ResetLyricPosition();
    FHost.SetTitlePage(false);
    if (built) {
        FHost.ShowKaraoke();
        FHost.RefreshLyrics();
    } else {
        FHost.NoLyricsFound();
    }
    return built;
}

void TXSync::ResetMp3Schedule() {
    FNextEntry = 0;
    FNextTime = 0;
    // The syllable turned on before the jump is not the one to release after it.
    FLastOnTime = 0;
}

void TXSync::PostSynchro(std::uint8_t marker) {
    FPoster.Post(TMessageTarget::Karaoke, WM_KARA_SYNCHRO, 0, marker);
}

void TXSync::OnMp3Time(std::int32_t ms) {
    const std::int64_t shifted = std::int64_t{ms} - std::int64_t{FMp3Delay} * 100 - FReportLead;
    const std::int32_t t = SaturatedInt32(std::max<std::int64_t>(shifted, 0));
    // A report earlier than the last one is a jump back nobody announced (a restart): the
    // schedule finds its place again rather than waiting for the old position.
    if (t < FMp3LyricTime) ResetMp3Schedule();
    const int count = static_cast<int>(FEntries.size());
    if (count == 0) {
        FMp3LyricTime = t;
        return;
    }

    if (FNextTime == 0 && FNextEntry == 0) {
        // Resynchronise on the entry being sung at t.
        int k = 0;
        while (k < count && FEntries[static_cast<std::size_t>(k)].Time < t) ++k;
        if (k > 0) --k;
        FNextEntry = k;
        FNextTime = FEntries[static_cast<std::size_t>(k)].Time;
        FHost.Timeline().SeekLyrics(FEntries[static_cast<std::size_t>(k)].TimelineIndex, FNextTime,
                                    0);
        if (k != 0) FHost.RefreshLyrics();
    }
    FMp3LyricTime = t;

    const std::int64_t lineEnd = LineEndOffTime();
    if (lineEnd >= 0) {
        const XList& previous = FEntries[static_cast<std::size_t>(FNextEntry > 0 ? FNextEntry - 1 : 0)];
        const auto end = static_cast<std::int32_t>(lineEnd);
        FHost.Timeline().SetSyllableEnd(previous.TimelineIndex, end);
        if (t > end) {
            PostSynchro(kSyllableOffMarker);
            FLastOnTime = 0;
        }
    }

    while (FNextEntry < count && t >= FNextTime) {
        PostSynchro(kSyllableOnMarker);
        FLastOnTime = FNextTime;
        ++FNextEntry;
        if (FNextEntry < count) FNextTime = FEntries[static_cast<std::size_t>(FNextEntry)].Time;
    }
}

std::int64_t TXSync::LineEndOffTime() const {
    const int count = static_cast<int>(FEntries.size());
    if (count == 0 || FLastOnTime == 0) return -1;
    const XList& previous = FEntries[static_cast<std::size_t>(FNextEntry > 0 ? FNextEntry - 1 : 0)];
    if (!previous.LineEnd) return -1;
    const std::int64_t gap =
        FNextEntry < count ? std::int64_t{FNextTime} - FLastOnTime : 2 * kLineEndHoldMs;
    const std::int64_t hold = std::min<std::int64_t>(gap / 2, kLineEndHoldMs);
    return SaturatedAdd(FLastOnTime, hold);
}

std::int64_t TXSync::NextDueMs() const {
    const int count = static_cast<int>(FEntries.size());
    std::int64_t due = FNextEntry < count ? std::int64_t{FNextTime} : -1;
    // The line's last syllable goes off at the first time past its end.
    const std::int64_t lineEnd = LineEndOffTime();
    if (lineEnd >= 0 && (due < 0 || lineEnd + 1 < due)) due = lineEnd + 1;
    if (due < 0) return -1;
    // A negative delay can put it before the song's start: due at once.
    return std::max<std::int64_t>(due + std::int64_t{FMp3Delay} * 100 + FReportLead, 0);
}

}  // namespace trovela
