// trovela-midi lyrics FILE [--delay TICKS]: the lyric timeline the player builds from a song,
// with the markers it inserts: from a MIDI song's own events, from the ".TXK" file of a MIDI
// song, or from the lyric file (or Lyrics3 tag) of an MP3 or Ogg song. The text format is
// stable (docs/trovela-midi.md).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "lyrics/lyric_encoding.h"
#include "lyrics/lyric_file_search.h"
#include "lyrics/midi_lyrics.h"
#include "lyrics/mp3_sync.h"
#include "lyrics/txk_reader.h"
#include "midi/midi_data.h"
#include "midi/midi_track.h"
#include "platform/song_encoding.h"
#include "platform/text_encoding.h"
#include "platform/window_messages.h"
#include "sequencer/midi_position.h"

namespace trovela::cli {

namespace {

constexpr const char* kUsage = "lyrics FILE [--delay TICKS]";

int Usage(const char* reason) {
    std::fprintf(stderr, "trovela-midi: %s\nusage: trovela-midi %s\n", reason, kUsage);
    return 2;
}

// UTF-8 text between double quotes; quotes, backslashes and control characters are escaped
// so that one element is always one line.
std::string QuotedUtf8(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

// The timeline keeps the song's bytes (KeepSongBytes): its elements, chords and title lines
// are read in the encoding decided from all of them together.
SongEncoding EncodingOf(const TLyricTimeline& timeline) {
    return DetectSongEncoding(TimelineTexts(timeline));
}

// A caption or title line (a caption may hold the file's name, already UTF-8).
std::string QuotedTitle(const std::string& bytes, const SongEncoding& encoding) {
    return QuotedUtf8(TitleTextToUtf8(bytes, encoding));
}

std::string QuotedElement(const std::string& bytes, const SongEncoding& encoding) {
    return QuotedUtf8(SongTextToUtf8(bytes, encoding));
}

// Chords were never converted one by one: without a decision they read as before.
std::string QuotedChord(const std::string& bytes, const SongEncoding& encoding) {
    return encoding.charset.empty() ? QuotedUtf8(SongTextToUtf8(bytes))
                                    : QuotedElement(bytes, encoding);
}

std::int32_t Int32At(const std::uint8_t* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

std::string FormatHead(TPlainLyricHost& host, const SongEncoding& encoding) {
    std::string out = "caption " + QuotedTitle(host.Caption(), encoding) + "\n";
    const TLyricTimeline& timeline = host.Timeline();
    for (std::size_t i = 0; i < timeline.TitleLines.size(); ++i)
        out += "title " + std::to_string(i + 1) + " " +
               QuotedTitle(timeline.TitleLines[i], encoding) + "\n";
    return out;
}

std::string FormatLyrics(TMidiData& song, TPlainLyricHost& host, const TMidiLyricsResult& result) {
    const TLyricTimeline& timeline = host.Timeline();
    const SongEncoding encoding = EncodingOf(timeline);
    std::string out;
    out += FormatHead(host, encoding);

    // Milliseconds from the song's tempo map.
    TMidiPosition position;
    position.SetMidiData(&song);
    out += "elements " + std::to_string(timeline.Count()) + "\n";
    for (int i = 0; i < timeline.Count(); ++i) {
        const IChain& e = timeline.Chain[static_cast<std::size_t>(i)];
        position.MoveTo(e.StartTime);
        out += "  " + std::to_string(i) + " " + std::to_string(e.StartTime) + " " +
               std::to_string(e.EndTime) + " " + std::to_string(position.Time()) + " " +
               (e.NewLine ? "1" : "0") + " " + std::to_string(e.ChordIndex) + " " +
               QuotedElement(e.Text, encoding) + "\n";
    }
    out += "chords " + std::to_string(timeline.Chords.size()) + "\n";
    for (std::size_t i = 0; i < timeline.Chords.size(); ++i)
        out += "  " + std::to_string(i) + " " + QuotedChord(timeline.Chords[i], encoding) + "\n";

    // The markers, end-of-track left out.
    std::string synchro, chords;
    int synchroCount = 0, chordCount = 0;
    for (int slot : {TMidiData::kSynchroTrack, TMidiData::kChordTrack}) {
        const TMidiTrack* track = song.GetTrack(slot);
        if (track == nullptr) continue;
        for (std::int32_t i = 0; i < track->Count(); ++i) {
            const TMidiEventData& event = track->GetBuffer()[i];
            const std::uint8_t* payload = track->Payload(event);
            if (event.Status != 0xFF || payload == nullptr || payload[0] == 0x2F) continue;
            if (slot == TMidiData::kSynchroTrack) {
                ++synchroCount;
                synchro += "  " + std::to_string(event.Tick) +
                           (payload[0] == kSyllableOnMarker ? " on\n" : " off\n");
            } else if (event.Size >= 9) {
                ++chordCount;
                chords += "  " + std::to_string(event.Tick) + " " +
                          std::to_string(Int32At(payload + 1)) + " " +
                          std::to_string(Int32At(payload + 5)) + "\n";
            }
        }
    }
    out += "synchro-markers " + std::to_string(synchroCount) + "\n" + synchro;
    out += "chord-markers " + std::to_string(chordCount) + "\n" + chords;
    out += "lyric-channel " + std::to_string(result.LyricChannel + 1) + "\n";
    return out;
}

const char* SourceName(TLyricSource source) {
    switch (source) {
        case TLyricSource::Txt:
            return "txt";
        case TLyricSource::Lrc:
            return "lrc";
        case TLyricSource::Kdt:
            return "kdt";
        case TLyricSource::KokText:
            return "kok";
        case TLyricSource::Lyrics3:
            return "lyrics3";
        case TLyricSource::None:
            break;
    }
    return "none";
}

// The scheduler's messages have no window to go to here.
class TNoWindowPoster : public TMessagePoster {
  public:
    bool Post(TMessageTarget, std::uint32_t, std::uintptr_t, std::intptr_t) override {
        return true;
    }
};

// An MP3 or Ogg song: the timeline in milliseconds, as the MP3 lyric source builds it.
std::string Mp3Lyrics(const std::string& file, TPlainLyricHost& host) {
    TNoWindowPoster poster;
    TXSync sync(host, poster);
    sync.LoadMp3Lyrics(file, "");
    const TLyricTimeline& timeline = host.Timeline();
    const SongEncoding encoding = EncodingOf(timeline);
    std::string out = FormatHead(host, encoding);
    out += std::string("source ") + SourceName(sync.Source()) + "\n";
    out += "elements " + std::to_string(timeline.Count()) + "\n";
    for (int i = 0; i < timeline.Count(); ++i) {
        const IChain& e = timeline.Chain[static_cast<std::size_t>(i)];
        out += "  " + std::to_string(i) + " " + std::to_string(e.StartTime) + " " +
               std::to_string(e.EndTime) + " " + std::to_string(e.StartTime) + " " +
               (e.NewLine ? "1" : "0") + " " + std::to_string(e.ChordIndex) + " " +
               QuotedElement(e.Text, encoding) + "\n";
    }
    out += "chords 0\n";
    return out;
}

bool IsMp3OrOgg(const std::string& file) {
    const std::string extension = file.substr(PathBase(file).size());
    return SameTextNoCase(extension, "mp3") || SameTextNoCase(extension, "ogg");
}

int RunLyrics(const std::vector<std::string>& args) {
    std::string file;
    std::int32_t delay = 0;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--delay") {
            if (i + 1 >= args.size()) return Usage("--delay needs a number of ticks");
            const std::string& value = args[++i];
            char* end = nullptr;
            errno = 0;
            const long ticks = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || ticks < -10000 || ticks > 10000)
                return Usage("--delay takes a whole number of ticks from -10000 to 10000");
            delay = static_cast<std::int32_t>(ticks);
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return Usage(("unknown option " + arg).c_str());
        } else if (file.empty()) {
            file = arg;
        } else {
            return Usage("lyrics takes one song file");
        }
    }
    if (file.empty()) return Usage("lyrics takes one song file");

    TPlainLyricHost host;
    host.Timeline().KeepSongBytes = true;
    // The player names the song after its file until header lines give a title.
    host.SetCaption(std::filesystem::path(file).stem().string());
    std::string text;
    if (IsMp3OrOgg(file)) {
        if (delay != 0) return Usage("--delay is for MIDI songs");
        text = Mp3Lyrics(file, host);
    } else {
        // A ".TXK" file, or a MIDI song with one beside it (the library lists only the
        // ".TXK" then), sings the words of the ".TXK".
        const std::string extension = file.substr(PathBase(file).size());
        bool midi = false;
        for (const char* kind : {"mid", "midi", "rmi", "riff"})
            midi = midi || SameTextNoCase(extension, kind);
        const bool txk =
            SameTextNoCase(extension, "txk") || (midi && !FindBeside(file, "TXK").empty());
        const TTxkPaths paths = txk ? TxkPaths(file) : TTxkPaths{file, ""};
        TMidiData song;
        song.SetFileName(paths.Midi);
        song.SetActive(true);  // reads the file, as an RMID file when its extension says so
        host.Timeline().MidiDelay = delay;
        TMidiLyricsResult result;
        if (txk)
            result.LyricChannel = LoadTxkLyrics(song, host, paths.Txk);
        else
            result = BuildMidiLyrics(song, host);
        text = FormatLyrics(song, host, result);
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        std::fprintf(stderr, "trovela-midi: cannot write the lyrics\n");
        return 1;
    }
    return 0;
}

const CommandRegistration kLyrics({"lyrics", kUsage, RunLyrics});

}  // namespace

}  // namespace trovela::cli
