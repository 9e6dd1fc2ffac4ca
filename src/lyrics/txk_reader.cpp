/*
 * Turns a TXK text and the notes of a MIDI song into timed karaoke syllables. LoadTxkLyrics drives
 * the rest: it reads the file, has ReadTxkText put titles, colours and untimed syllables into the
 * host's timeline, then lets TimeTxkSyllables give them start and end ticks from the notes on the
 * lyric channel. Reading must come before timing, since the text both supplies the syllables and
 * names the channel. A start time of 0 means "not timed yet", so no timed syllable may start at
 * tick 0.
 */
#include "lyrics/txk_reader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "lyrics/lyric_file_search.h"
#include "lyrics/midi_lyrics.h"
#include "lyrics/text_lyrics_reader.h"
#include "midi/midi_data.h"
#include "midi/midi_track.h"
#include "midi/tick_math.h"
#include "platform/file_io.h"
#include "platform/text_encoding.h"

namespace trovela {

namespace {

// The commands that are read and do nothing here.
constexpr std::array<std::string_view, 23> kAcceptedCommands = {
    "ft", "sz", "ts", "ns", "up", "ls", "st", "rem", "dc", "mu", "mk", "mt",
    "mm", "sy", "rl", "tr", "ve", "ry", "re", "dl",  "pa", "bw", "co"};

constexpr std::size_t kTxkFileLimit = 16u << 20;

// Changes ASCII letters only; bytes from 0x80 up pass through, so UTF-8 sequences stay intact.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The whole number after '=' ("%d"), 0 when there is none.
int CommandNumber(std::string_view command) {
    const std::size_t eq = command.find('=');
    if (eq == std::string_view::npos) return 0;
    // strtol needs a terminated string, which a view does not promise, hence the copy. It stops at
    // the first character that is no digit: "ff=12x" gives 12 and "ff=x" gives 0.
    const std::string value(command.substr(eq + 1));
    long n = std::strtol(value.c_str(), nullptr, 10);
    // A number too large for long comes back from strtol as the limit of long; clamping before the
    // cast keeps the value within int.
    n = std::clamp<long>(n, -1'000'000, 1'000'000);
    return static_cast<int>(n);
}

// Applies a command line (its '#' removed, in lower case); false when it is none.
bool ApplyCommand(const std::string& command, TLyricTimeline& timeline, TTxkText& result) {
    // The first two characters decide, whatever follows them: "ffx=3" is taken as "ff" with the
    // value 3.
    const std::string_view name =
        command.starts_with("rem")
            ? std::string_view(command).substr(0, 3)
            : std::string_view(command).substr(0, std::min<std::size_t>(2, command.size()));
    if (name.size() < 2) return false;
    const int n = CommandNumber(command);
    if (name == "ff") {
        timeline.Font.Color = TxkColor(n);
    } else if (name == "af") {
        timeline.ActiveColor = TxkColor(n);
    } else if (name == "pf") {
        timeline.PostColor = TxkColor(n);
    } else if (name == "ab") {
        result.TextBackground = TxkColor(n);
    } else if (name == "nb") {
        result.Background = TxkColor(n);
    } else if (name == "tc") {
        // Channels are written from 1 and kept from 0: 1 gives 0, 16 gives 15 and 17 wraps to 0.
        // Adding 16 lifts a negative remainder, so -1 gives 15. The result must stay within 0 to
        // 15 because it is compared with the low four bits of a status byte.
        result.LyricChannel = ((n >= 1 ? n - 1 : n) % 16 + 16) % 16;
    } else if (name == "sh") {
        // The character after '=' says whether the text has a shadow.
        const std::size_t eq = command.find('=');
        result.Shadow =
            eq != std::string::npos && eq + 1 < command.size() && command[eq + 1] == 'y';
    } else if (std::find(kAcceptedCommands.begin(), kAcceptedCommands.end(), name) ==
               kAcceptedCommands.end()) {
        return false;
    }
    return true;
}

// A line of lyrics as untimed syllables, after a line break.
void SplitSyllables(std::string_view line, TLyricTimeline& timeline) {
    timeline.AddLineBreak();
    std::string syllable;
    // "hel-lo wor~ld" gives "hel", "lo" and " wor ld": the hyphen is dropped, the space moves to
    // the front of the next syllable and the tilde becomes a space inside one. An empty line
    // leaves just its line break.
    for (char c : line) {
        if (c == ' ' || c == '-' || c == '\n') {
            // A lone space waits for the syllable it begins; several collapse into one.
            if (!syllable.empty() && syllable != " ") {
                timeline.AddSyllable(syllable);
                syllable.clear();
            }
            if (c == ' ') syllable.assign(1, ' ');
        } else {
            syllable += c == '~' ? ' ' : c;
        }
    }
    if (!syllable.empty() && syllable != " ") timeline.AddSyllable(syllable);
}

struct TNoteMark {
    std::int32_t Tick;
    bool On;
};

}  // namespace

TLyricColor TxkColor(int n) {
    // 0x00BBGGRR, as the colour numbers of the text palette are written.
    static constexpr std::array<std::uint32_t, 16> kPalette = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x000080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // The second remainder makes negative numbers wrap upwards: -1 becomes 127, which is black,
    // while 130 becomes 2.
    const int index = ((n % 128) + 128) % 128;
    return index < 16 ? BgrToRgb(kPalette[static_cast<std::size_t>(index)]) : 0x000000;
}

TTxkText ReadTxkText(std::string_view bytes, TLyricTimeline& timeline) {
    TTxkText result;
    result.Read = true;
    const std::string content = LyricFileText(bytes);
    // The lines are views into `content`, which therefore has to live until the last line has been
    // split.
    const std::vector<std::string_view> lines = SplitTextLines(content);
    std::string title1 = lines.size() > 0 ? std::string(lines[0]) : std::string();
    std::string title2 = lines.size() > 1 ? std::string(lines[1]) : std::string();
    if (!timeline.KeepSongBytes) {
        DetectOemText(title1);
        DetectOemText(title2);
    }
    timeline.TitleLines = {title1, title2, "", "", ""};
    result.Caption = title1 + "   " + title2;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (!line.empty() && line[0] == '#') {
            const std::string lower = Lower(line);
            if (ApplyCommand(lower.substr(1), timeline, result)) continue;
            // A '#' line that is no known command is sung as text, with its '#' and in lower case.
            SplitSyllables(lower, timeline);
            continue;
        }
        SplitSyllables(line, timeline);
    }
    return result;
}

void TimeTxkSyllables(TMidiData& song, TLyricTimeline& timeline, int channel) {
    std::vector<TNoteMark> marks;
    const int tracks = std::min(song.GetNoTracks(), static_cast<int>(TMidiData::kChordTrack));
    for (int slot = 0; slot < tracks; ++slot) {
        const TMidiTrack* track = song.GetTrack(slot);
        if (track == nullptr) continue;
        for (std::int32_t i = 0; i < track->Count(); ++i) {
            const TMidiEventData& e = track->GetBuffer()[i];
            // A meta event (status 0xFF) passes this test for channel 15, but its kind 0xF0
            // matches neither branch below.
            if ((e.Status & 0x0F) != channel) continue;
            const int kind = e.Status & 0xF0;
            if (kind == 0x90 && e.Data[1] > 0)
                marks.push_back({e.Tick, true});
            else if (kind == 0x80 || kind == 0x90)
                marks.push_back({e.Tick, false});
        }
    }
    // Tracks merged in time; a note released where the next starts ends before it.
    std::stable_sort(marks.begin(), marks.end(), [](const TNoteMark& a, const TNoteMark& b) {
        // With one note released at tick 480 and the next struck at 480, the release sorts first
        // and ends the old syllable; the other way round it would end the syllable that has just
        // begun.
        return a.Tick != b.Tick ? a.Tick < b.Tick : (!a.On && b.On);
    });

    TMidiTrack* synchro = song.GetTrack(TMidiData::kSynchroTrack);
    const std::int32_t delay = timeline.MidiDelay;
    timeline.NextSyllable = 0;
    // Index in the Chain of the syllable being sung; -1 before the first note and after the
    // syllables have run out, so that releases then change no end time.
    int current = -1;
    std::int32_t lastNote = 0;
    for (const TNoteMark& mark : marks) {
        const std::int32_t at = SaturatedAdd(mark.Tick, delay);
        if (synchro != nullptr)
            synchro->InsertMetaEvent(at, mark.On ? kSyllableOnMarker : kSyllableOffMarker, 0,
                                     nullptr);
        if (mark.On) {
            // A note struck while the previous one is still held ends the syllable of the held
            // note.
            if (current >= 0 && timeline.SyllableEnd(current) == 0)
                timeline.SetSyllableEnd(current, mark.Tick);
            // Once every syllable is timed, further notes time nothing (the last syllable
            // would otherwise move to the song's last note).
            const int next = timeline.SkipEmpty(timeline.NextSyllable);
            // The test for a negative index must come first, as the next one uses it to index the
            // Chain.
            const bool exhausted =
                next < 0 || timeline.Chain[static_cast<std::size_t>(next)].Text.empty() ||
                (next == timeline.LastIndex() && timeline.SyllableStart(next) != 0);
            // A start of 0 means "not timed": a note at the very start times at tick 1.
            current =
                exhausted ? -1 : timeline.TimeNextSyllable(std::max<std::int32_t>(mark.Tick, 1));
        } else if (current >= 0) {
            timeline.SetSyllableEnd(current, at);
        }
        lastNote = mark.Tick;
    }
    // Elements without text keep their 0. If the channel has no notes at all, `lastNote` is still
    // 0 and every syllable starts at tick 1.
    for (IChain& element : timeline.Chain)
        if (!element.Text.empty() && element.StartTime == 0)
            element.StartTime = SaturatedAdd(lastNote, 1);
}

TTxkPaths TxkPaths(const std::string& path) {
    const bool isTxk = path.size() >= 3 && SameTextNoCase(path.substr(path.size() - 3), "TXK");
    // The dot stays in the stem: "song.txk" gives "song." and, when no companion is found,
    // "song.MID".
    const std::string stem = path.size() >= 3 ? path.substr(0, path.size() - 3) : std::string();
    const auto companion = [&](const char* extension) {
        std::string found = FindBeside(path, extension);
        return found.empty() ? stem + extension : found;
    };
    if (isTxk) return {companion("MID"), path};
    return {path, companion("TXK")};
}

int LoadTxkLyrics(TMidiData& song, TLyricBuildHost& host, const std::string& txkPath) {
    TLyricTimeline& timeline = host.Timeline();
    std::vector<std::uint8_t> bytes;
    try {
        // Only a failure to open is turned into "no lyrics"; other exceptions go on to the caller.
        bytes = ReadFileAsData(txkPath, kTxkFileLimit);
    } catch (const EFOpenError&) {
        host.NoLyricsFound();
        return 0;
    }
    host.ResetLyricPosition();
    host.SetTitlePage(true);
    const TTxkText text = ReadTxkText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), timeline);
    host.SetCaption(text.Caption);
    host.ShowKaraoke();
    host.SetStatusLabel(text.Caption);
    host.RefreshLyrics();

    // Timing is finished before the wait below starts handling messages, so whatever they trigger
    // finds timed syllables.
    TimeTxkSyllables(song, timeline, text.LyricChannel);

    const int delay = host.TitleDelay();
    // The wait is cut into slices of 10 so that messages are handled in between; a delay of 25
    // makes two rounds, and one below 10 makes none.
    for (int i = 0; i < delay / 10; ++i) {
        host.Pause(10);
        host.ProcessMessages();
    }
    host.SetTitlePage(false);
    host.ResetLyricPosition();
    host.RefreshLyrics();
    return text.LyricChannel;
}

}  // namespace trovela
