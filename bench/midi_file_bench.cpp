// Reading and writing a large Standard MIDI File through the song model, and the resident
// memory a loaded song costs against its event records and payloads.
//
// Aims on the build machine class: at least 300 MB/s for reading (OpenFromBytes) and for
// writing (SaveToBytes); a loaded song resident in at most twice its records plus payloads.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/song_builder.h"
#include "midi/midi_data.h"

namespace {

using trovela::TMidiData;
using trovela::TMidiEventData;
using trovela::TMidiTrack;
using trovela::test::Bytes;
using trovela::test::PutVarLen;

constexpr int kTracks = 16;
// A track holds at most 95,232 records; stay well below so every track loads.
constexpr int kEventsPerTrack = 78000;

// One track body like a busy karaoke song: notes in running status, a lyric syllable every
// 12 events, a controller every 20 (which breaks the running status), a system exclusive
// message every 1,000, and an occasional long delta.
Bytes SyntheticTrack(int index) {
    static const char* const kSyllables[] = {"Au clair ", "de la ",   "lune, ",  "mon a",
                                             "mi Pier",   "rot, prê", "te-moi ", "ta plume "};
    const std::uint8_t channel = static_cast<std::uint8_t>(index & 0x0F);
    const std::uint8_t noteOn = static_cast<std::uint8_t>(0x90 | channel);
    Bytes body;
    body.reserve(400000);
    std::string name = "Synthetic track " + std::to_string(index);
    body.insert(body.end(), {0x00, 0xFF, 0x03, static_cast<std::uint8_t>(name.size())});
    body.insert(body.end(), name.begin(), name.end());
    body.insert(body.end(), {0x00, static_cast<std::uint8_t>(0xC0 | channel), 0x05});
    std::uint8_t running = 0;
    std::uint32_t seed = 12345u + static_cast<std::uint32_t>(index);
    // Events so far, counting the name and the program change; the end-of-track is the last.
    for (int event = 2; event < kEventsPerTrack - 1; ++event) {
        seed = seed * 1664525u + 1013904223u;
        std::uint32_t delta = (seed >> 8) % 8 == 0 ? 200 + (seed >> 20) % 300 : (seed >> 12) % 96;
        PutVarLen(body, delta);
        if (event % 1000 == 0) {
            body.insert(body.end(), {0xF0, 47, 0x43, 0x10, 0x4C});
            for (int i = 0; i < 43; ++i) body.push_back(static_cast<std::uint8_t>(i));
            body.push_back(0xF7);
        } else if (event % 12 == 0) {
            const char* text = kSyllables[(seed >> 16) % 8];
            std::string syllable(text);
            body.insert(body.end(), {0xFF, 0x05, static_cast<std::uint8_t>(syllable.size())});
            body.insert(body.end(), syllable.begin(), syllable.end());
        } else if (event % 20 == 0) {
            body.insert(body.end(), {static_cast<std::uint8_t>(0xB0 | channel), 7,
                                     static_cast<std::uint8_t>((seed >> 16) % 128)});
            running = static_cast<std::uint8_t>(0xB0 | channel);
        } else {
            if (running != noteOn) {
                body.push_back(noteOn);
                running = noteOn;
            }
            std::uint8_t key = static_cast<std::uint8_t>(36 + (seed >> 16) % 48);
            std::uint8_t velocity =
                event % 2 == 0 ? 0 : static_cast<std::uint8_t>(1 + (seed >> 24) % 127);
            body.insert(body.end(), {key, velocity});
        }
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    return body;
}

const Bytes& SyntheticSong() {
    static const Bytes song = [] {
        Bytes out = trovela::test::SmfHeader(1, kTracks, 480);
        for (int t = 0; t < kTracks; ++t) {
            const Bytes chunk = trovela::test::TrackChunk(SyntheticTrack(t));
            out.insert(out.end(), chunk.begin(), chunk.end());
        }
        return out;
    }();
    return song;
}

struct SongSize {
    std::int64_t events = 0;
    std::int64_t recordBytes = 0;
    std::int64_t payloadBytes = 0;
};

SongSize SizeOf(const TMidiData& song) {
    SongSize size;
    for (int slot = 0; slot < TMidiData::kSlots; ++slot) {
        const TMidiTrack* track = song.GetTrack(slot);
        if (track == nullptr) continue;
        size.events += track->Count();
        size.recordBytes += static_cast<std::int64_t>(track->Count()) * sizeof(TMidiEventData);
        for (std::int32_t i = 0; i < track->Count(); ++i) {
            const TMidiEventData& e = track->GetBuffer()[i];
            if (trovela::HasPayload(e.Status)) size.payloadBytes += e.Size;
        }
    }
    return size;
}

void BM_ReadSmf(benchmark::State& state) {
    const Bytes& bytes = SyntheticSong();
    TMidiData song;
    for (auto _ : state) {
        state.PauseTiming();
        song.Close();  // freeing the previous song is not part of reading
        state.ResumeTiming();
        song.OpenFromBytes(bytes, false);
        benchmark::ClobberMemory();
    }
    SongSize size = SizeOf(song);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["events/s"] = benchmark::Counter(
        static_cast<double>(size.events) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["events"] = static_cast<double>(size.events);
}
BENCHMARK(BM_ReadSmf)->Unit(benchmark::kMillisecond);

void BM_WriteSmf(benchmark::State& state) {
    TMidiData song;
    song.OpenFromBytes(SyntheticSong(), false);
    std::size_t written = 0;
    for (auto _ : state) {
        Bytes out = song.SaveToBytes();
        written = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    SongSize size = SizeOf(song);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(written));
    state.counters["events/s"] = benchmark::Counter(
        static_cast<double>(size.events) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
    state.counters["file_MB"] = static_cast<double>(written) / 1e6;
}
BENCHMARK(BM_WriteSmf)->Unit(benchmark::kMillisecond);

// Resident set size from /proc/self/statm: pages actually backed by memory, so reserved
// address space that was never committed and touched does not count.
std::int64_t ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    long long total = 0;
    long long resident = 0;
    int fields = std::fscanf(f, "%lld %lld", &total, &resident);
    std::fclose(f);
    if (fields != 2) return -1;
    return resident * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
}

void BM_LoadedSongResidentMemory(benchmark::State& state) {
    const Bytes& bytes = SyntheticSong();
    double worstRatio = 0;
    std::int64_t resident = 0;
    SongSize size;
    for (auto _ : state) {
        // Hand freed heap memory back first, so earlier runs cannot hide what a load costs.
        ::malloc_trim(0);
        std::int64_t before = ResidentBytes();
        auto song = std::make_unique<TMidiData>();
        song->OpenFromBytes(bytes, false);
        std::int64_t after = ResidentBytes();
        size = SizeOf(*song);
        resident = after - before;
        double ratio = static_cast<double>(resident) /
                       static_cast<double>(size.recordBytes + size.payloadBytes);
        if (ratio > worstRatio) worstRatio = ratio;
        state.PauseTiming();
        song.reset();
        state.ResumeTiming();
    }
    state.counters["resident_MB"] = static_cast<double>(resident) / 1e6;
    state.counters["records_MB"] = static_cast<double>(size.recordBytes) / 1e6;
    state.counters["payloads_MB"] = static_cast<double>(size.payloadBytes) / 1e6;
    state.counters["resident_ratio"] = worstRatio;  // worst run; aim: at most 2
}
BENCHMARK(BM_LoadedSongResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
