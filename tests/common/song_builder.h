#pragma once

// The songs the tests and benchmarks make. Files are written byte by byte (TSongBuilder,
// SmfChunks, Rmid), so a fixture does not depend on the song writer it is read with and
// shows only the events it is about; songs already in memory are built through the song
// model's own insertion operations (TModelSong).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "midi/midi_data.h"
#include "midi/midi_track.h"

namespace trovela::test {

using Bytes = std::vector<std::uint8_t>;

inline std::uint8_t Byte(int value) {
    return static_cast<std::uint8_t>(value);
}

inline void PutBig16(Bytes& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

inline void PutBig32(Bytes& out, std::size_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void PutLittle32(Bytes& out, std::size_t value) {
    for (int shift = 0; shift <= 24; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A variable-length quantity as the files write delta times and lengths.
inline void PutVarLen(Bytes& out, std::uint32_t value) {
    std::uint8_t buffer[5];
    int n = 0;
    buffer[n++] = static_cast<std::uint8_t>(value & 0x7F);
    while ((value >>= 7) != 0) buffer[n++] = static_cast<std::uint8_t>(0x80 | (value & 0x7F));
    while (n > 0) out.push_back(buffer[--n]);
}

// The 14-byte "MThd" chunk; `tracks` is written as given, whatever follows.
inline Bytes SmfHeader(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    PutBig16(out, format);
    PutBig16(out, tracks);
    PutBig16(out, division);
    return out;
}

// A chunk of any four-character `id` around `body`, as the file's framing writes it.
inline Bytes Chunk(const char* id, const Bytes& body) {
    Bytes out(id, id + 4);
    PutBig32(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// An "MTrk" chunk around `body`, written as it is (no end-of-track added).
inline Bytes TrackChunk(const Bytes& body) {
    return Chunk("MTrk", body);
}

// The parts one after the other.
inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A Standard MIDI File from raw chunk bodies: header words (`format`, as many tracks as
// bodies, `division`), optional header extra bytes, then one "MTrk" chunk per body. For
// fixtures about the file's framing.
inline Bytes SmfChunks(std::uint16_t division, const Bytes& headerExtra,
                       const std::vector<Bytes>& bodies, std::uint16_t format = 1) {
    Bytes out = SmfHeader(format, static_cast<std::uint16_t>(bodies.size()), division);
    if (!headerExtra.empty()) {
        const std::size_t length = 6 + headerExtra.size();
        for (std::size_t k = 0; k < 4; ++k)
            out[4 + k] = static_cast<std::uint8_t>(length >> (24 - 8 * k));
        out.insert(out.end(), headerExtra.begin(), headerExtra.end());
    }
    for (const Bytes& body : bodies) {
        const Bytes chunk = TrackChunk(body);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// An RMID file: a RIFF form "RMID" whose "data" chunk holds the SMF.
inline Bytes Rmid(const Bytes& smf) {
    Bytes data = {'d', 'a', 't', 'a'};
    PutLittle32(data, smf.size());
    data.insert(data.end(), smf.begin(), smf.end());
    if (smf.size() % 2 != 0) data.push_back(0);  // chunks are padded to an even length
    Bytes out = {'R', 'I', 'F', 'F'};
    PutLittle32(out, 4 + data.size());
    out.insert(out.end(), {'R', 'M', 'I', 'D'});
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A Standard MIDI File of format 1 built event by event: each track's events are sorted by
// tick (stable, so events at one tick keep the order they were added in) and end with an
// end-of-track.
class TSongBuilder {
  public:
    explicit TSongBuilder(int ppqn = 480) : FPPQN(ppqn) {}

    // Any event, as its bytes after the delta time; track `track` is made on first use.
    TSongBuilder& Event(int track, std::int32_t tick, Bytes bytes) {
        if (static_cast<int>(FTracks.size()) <= track)
            FTracks.resize(static_cast<std::size_t>(track) + 1);
        FTracks[static_cast<std::size_t>(track)].push_back({tick, std::move(bytes)});
        return *this;
    }
    TSongBuilder& NoteOn(int track, std::int32_t tick, int channel, int key, int velocity = 100) {
        return Event(track, tick, {Byte(0x90 | channel), Byte(key), Byte(velocity)});
    }
    TSongBuilder& NoteOff(int track, std::int32_t tick, int channel, int key) {
        return Event(track, tick, {Byte(0x80 | channel), Byte(key), 0});
    }
    // A note-on and its note-off `length` ticks later.
    TSongBuilder& Note(int track, std::int32_t tick, int channel, int key, int velocity,
                       std::int32_t length) {
        NoteOn(track, tick, channel, key, velocity);
        return NoteOff(track, tick + length, channel, key);
    }
    TSongBuilder& Program(int track, std::int32_t tick, int channel, int program) {
        return Event(track, tick, {Byte(0xC0 | channel), Byte(program)});
    }
    TSongBuilder& Controller(int track, std::int32_t tick, int channel, int number, int value) {
        return Event(track, tick, {Byte(0xB0 | channel), Byte(number), Byte(value)});
    }
    // A meta event holding `text` (any length).
    TSongBuilder& Meta(int track, std::int32_t tick, std::uint8_t type, std::string_view text) {
        Bytes bytes{0xFF, type};
        PutVarLen(bytes, static_cast<std::uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return Event(track, tick, std::move(bytes));
    }
    TSongBuilder& Text(int track, std::int32_t tick, std::string_view text) {
        return Meta(track, tick, 0x01, text);
    }
    TSongBuilder& Lyric(int track, std::int32_t tick, std::string_view text) {
        return Meta(track, tick, 0x05, text);
    }
    TSongBuilder& Tempo(int track, std::int32_t tick, std::uint32_t microseconds) {
        return Event(
            track, tick,
            {0xFF, 0x51, 0x03, Byte(static_cast<int>(microseconds >> 16)),
             Byte(static_cast<int>(microseconds >> 8)), Byte(static_cast<int>(microseconds))});
    }
    TSongBuilder& TimeSignature(int track, std::int32_t tick, int numerator, int power) {
        return Event(track, tick, {0xFF, 0x58, 0x04, Byte(numerator), Byte(power), 24, 8});
    }

    Bytes Build() const {
        // The whole header at once (pushing the counts one byte at a time onto the first ten
        // trips a false -Warray-bounds of GCC 12 in optimised builds).
        const std::size_t tracks = FTracks.size();
        const auto ppqn = static_cast<std::size_t>(FPPQN);
        Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1,
                  static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
                  static_cast<std::uint8_t>(ppqn >> 8), static_cast<std::uint8_t>(ppqn)};
        for (const auto& track : FTracks) {
            auto events = track;
            std::stable_sort(events.begin(), events.end(),
                             [](const TEvent& a, const TEvent& b) { return a.Tick < b.Tick; });
            Bytes body;
            std::int32_t last = 0;
            for (const auto& e : events) {
                PutVarLen(body, static_cast<std::uint32_t>(e.Tick - last));
                body.insert(body.end(), e.Data.begin(), e.Data.end());
                last = e.Tick;
            }
            body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
            out.insert(out.end(), {'M', 'T', 'r', 'k'});
            PutBig32(out, body.size());
            out.insert(out.end(), body.begin(), body.end());
        }
        return out;
    }

    void WriteTo(const std::string& path) const { WriteFile(path, Build()); }

    // Reads the file into `song` as the program does.
    void Open(TMidiData& song) const {
        const Bytes bytes = Build();
        song.OpenFromBytes(bytes, false);
    }

  private:
    struct TEvent {
        std::int32_t Tick;
        Bytes Data;
    };

    int FPPQN;
    std::vector<std::vector<TEvent>> FTracks;
};

struct TSyllable {
    std::int32_t tick;
    std::string text;  // "\" starts a paragraph, "/" a line, as karaoke files write them
    int key;           // the melody note sung with it
};

// A KAR song at `microsecondsPerQuarter`, 480 ticks per quarter: track 0 the tempo, track 1
// the "@T" title and the syllables as text events, track 2 the melody on `channel`, one
// note per syllable lasting `noteTicks`.
inline Bytes KaraokeSong(const std::string& title, const std::vector<TSyllable>& syllables,
                         int channel = 3, std::uint32_t microsecondsPerQuarter = 500000,
                         std::int32_t noteTicks = 400) {
    TSongBuilder song(480);
    song.Tempo(0, 0, microsecondsPerQuarter);
    song.Text(1, 0, "@KMIDI KARAOKE FILE").Text(1, 0, "@T" + title);
    song.Program(2, 0, channel, 0);
    for (const TSyllable& s : syllables) {
        song.Text(1, s.tick, s.text);
        song.NoteOn(2, s.tick, channel, s.key, 100);
        song.Event(2, s.tick + noteTicks, {Byte(0x90 | channel), Byte(s.key), 0});
    }
    return song.Build();
}

// A song in memory built through the song model's insertion operations: what a file cannot
// hold (events in the reserved chord and synchro tracks) or a song too big to write first.
class TModelSong {
  public:
    explicit TModelSong(int ppqn = 480) : TModelSong(nullptr, ppqn) {}
    // Builds into `target`, emptied first.
    explicit TModelSong(TMidiData& target, int ppqn = 480) : TModelSong(&target, ppqn) {}

    TMidiTrack& Track(int slot) {
        if (song.GetTrack(slot) == nullptr) song.AddNewTrack(slot);
        return *song.GetTrack(slot);
    }

    TModelSong& Tempo(std::int32_t tick, std::uint32_t microseconds) {
        std::uint8_t data[3] = {static_cast<std::uint8_t>(microseconds >> 16),
                                static_cast<std::uint8_t>(microseconds >> 8),
                                static_cast<std::uint8_t>(microseconds)};
        Track(0).InsertMetaEvent(tick, 0x51, 3, data);
        return *this;
    }

    TModelSong& TimeSig(std::int32_t tick, int numerator, int denominatorPower) {
        std::uint8_t data[4] = {static_cast<std::uint8_t>(numerator),
                                static_cast<std::uint8_t>(denominatorPower), 24, 8};
        Track(0).InsertMetaEvent(tick, 0x58, 4, data);
        return *this;
    }

    TModelSong& Short(int slot, std::int32_t tick, std::uint8_t status, std::uint8_t d1,
                      std::uint8_t d2 = 0) {
        TEventData body{};
        body.Status = status;
        body.Data[0] = d1;
        body.Data[1] = d2;
        Track(slot).InsertEvent(tick, body, 0);
        return *this;
    }

    TModelSong& Meta(int slot, std::int32_t tick, std::uint8_t type, Bytes data = {}) {
        Track(slot).InsertMetaEvent(tick, type, data.size(), data.data());
        return *this;
    }

    // A system exclusive event; `bytes` are what follows the status (ending with F7).
    TModelSong& Sysex(int slot, std::int32_t tick, Bytes bytes) {
        TMidiTrack& track = Track(slot);
        TEventData body{};
        body.Status = 0xF0;
        SetPayloadRef(body.Data, track.NewPayload(bytes.data(), bytes.size()));
        track.InsertEvent(tick, body, static_cast<std::uint16_t>(bytes.size()));
        return *this;
    }

    // A chord marker as the lyric builder writes it: meta 0x60 with 8 bytes, the chord-list
    // index first (in the byte order of the machine).
    TModelSong& Chord(std::int32_t tick, std::int32_t index) {
        Bytes data(8, 0);
        std::memcpy(data.data(), &index, 4);
        return Meta(TMidiData::kChordTrack, tick, 0x60, data);
    }

  private:
    TModelSong(TMidiData* target, int ppqn)
        : FOwned(target == nullptr ? std::make_unique<TMidiData>() : nullptr),
          song(target == nullptr ? *FOwned : *target) {
        song.New();
        song.SetPPQN(ppqn);
    }
    std::unique_ptr<TMidiData> FOwned;  // declared before `song`, which may refer to it

  public:
    TMidiData& song;
};

// `seconds` of generated music at 120 bpm in 4/4 (960 ticks per second at 480 ticks per
// quarter note): a melody in eighth notes, three-note chords and a bass line in quarter
// notes, drums in eighths, with controller changes every bar. The benchmarks' song.
inline void MakeGeneratedSong(TMidiData& target, int seconds) {
    TModelSong song(target, 480);
    song.Tempo(0, 500000).TimeSig(0, 4, 2);
    const std::int32_t end = seconds * 960;
    const std::uint8_t channels[4] = {0, 1, 2, 9};
    const std::uint8_t programs[4] = {0, 48, 33, 0};
    static const std::uint8_t melody[8] = {60, 62, 64, 65, 67, 65, 64, 62};
    for (int t = 0; t < 4; ++t) {
        const int slot = t + 1;
        song.Track(slot).FChannel = static_cast<std::int8_t>(channels[t]);
        const auto ch = channels[t];
        const auto on = Byte(0x90 | ch);
        const auto off = Byte(0x80 | ch);
        const auto control = Byte(0xB0 | ch);
        song.Short(slot, 0, Byte(0xC0 | ch), programs[t]);
        song.Short(slot, 0, control, 7, 100);
        song.Short(slot, 0, control, 10, Byte(32 + 20 * t));
        int n = 0;
        for (std::int32_t tick = 0; tick < end; ++n) {
            if (t == 0 || t == 3) {  // eighths
                const std::uint8_t key = t == 0 ? melody[n % 8] : (n % 2 == 0 ? 36 : 42);
                song.Short(slot, tick, on, key, 90).Short(slot, tick + 200, off, key, 0);
                tick += 240;
            } else if (t == 1) {  // chords
                for (int k : {48, 52, 55}) {
                    song.Short(slot, tick, on, Byte(k + n % 5), 70);
                    song.Short(slot, tick + 440, off, Byte(k + n % 5), 0);
                }
                tick += 480;
            } else {  // bass, with an expression change each bar
                if (n % 4 == 0) song.Short(slot, tick, control, 11, Byte(100 + n % 27));
                song.Short(slot, tick, on, Byte(36 + n % 7), 100);
                song.Short(slot, tick + 400, off, Byte(36 + n % 7), 0);
                tick += 480;
            }
        }
    }
}

// One marker of the synchro or chord track.
struct TMarker {
    std::int32_t Tick;
    std::uint8_t Type;
    Bytes Data;  // payload after the type byte
    bool operator==(const TMarker&) const = default;
};

inline void PrintTo(const TMarker& m, std::ostream* os) {
    *os << "{" << m.Tick << ", 0x" << std::hex << int{m.Type} << std::dec << ", " << m.Data.size()
        << " bytes}";
}

// The meta events of a reserved track other than its end-of-track.
inline std::vector<TMarker> MarkersOf(const TMidiData& song, int slot) {
    std::vector<TMarker> out;
    const TMidiTrack* track = song.GetTrack(slot);
    if (track == nullptr) return out;
    for (std::int32_t i = 0; i < track->Count(); ++i) {
        const TMidiEventData& e = track->GetBuffer()[i];
        if (e.Status != 0xFF) continue;
        const std::uint8_t* p = track->Payload(e);
        if (p == nullptr || p[0] == 0x2F) continue;
        out.push_back({e.Tick, p[0], Bytes(p + 1, p + e.Size)});
    }
    return out;
}

}  // namespace trovela::test
