#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace trovela {

// The key and tempo change of MP3 and Ogg songs: shifts the pitch by whole semitones (-6 to
// +6) keeping the tempo, and plays 50 to 150 % fast keeping the key, through the Rubber Band
// library in its real-time mode: its finer engine (R3) where the machine keeps up, else its
// faster one (R2). At key 0 and tempo 100 % the stage passes the sound through untouched,
// without delay. Interleaved 16-bit stereo.
//
// Keeping up: while the finer engine runs, the time Process takes is summed over every two
// seconds of sound; when it passes `maxLoad` of that sound's duration, the stage moves to the
// faster engine for good (a skip of the finer engine's latency, once).
//
// Each change restarts the stretcher with its start padding, and the delay it adds is
// trimmed, so the sound out stays aligned with the sound in: at tempo t a block of n frames
// gives n * 100 / t frames in the long run.
//
// Threads: one thread at a time (the decoding thread). SetKey and SetTempo take effect at
// the next Process. Buffers are made by the constructor: Process never allocates.
class TKeyTempoStage {
  public:
    static constexpr int kMinKey = -6, kMaxKey = 6;
    static constexpr int kMinTempo = 50, kMaxTempo = 150;

    enum class TEngine { Finer, Faster };

    // Process takes at most `maxFrames` frames per call. `engine`: the one to start with (the
    // finer is R3 with its short window, the faster R2).
    TKeyTempoStage(int sampleRate, std::size_t maxFrames, TEngine engine = TEngine::Finer,
                   double maxLoad = 0.5);
    ~TKeyTempoStage();
    TKeyTempoStage(const TKeyTempoStage&) = delete;
    TKeyTempoStage& operator=(const TKeyTempoStage&) = delete;

    // Clamped to their ranges.
    void SetKey(int semitones);
    void SetTempo(int percent);
    int Key() const { return FKey; }
    int Tempo() const { return FTempo; }
    bool Active() const { return FKey != 0 || FTempo != 100; }
    TEngine Engine() const { return FEngine; }

    // The next `frames` frames in; the frames ready come out in Output() until the next
    // call, their count returned (fewer or more than went in, none at first while the
    // stretcher fills).
    std::size_t Process(const std::int16_t* samples, std::size_t frames);
    // At the end of the stream: what the stretcher still holds, in blocks, up to the length
    // the tempo gives the input; 0 when all is out.
    std::size_t Drain();
    const std::int16_t* Output() const { return FOut.data(); }
    // Forgets the sound held (after a seek or a new song).
    void Reset();

  private:
    void Restart();
    std::size_t Retrieve();

    int FSampleRate;
    std::size_t FMaxFrames;
    TEngine FEngine;
    double FMaxLoad;
    std::int64_t FBusyNs = 0;         // the finer engine's processing time ...
    std::uint64_t FTimedFrames = 0;   // ... over these frames of sound
    int FKey = 0;
    int FTempo = 100;
    bool FDirty = true;     // key or tempo changed: restart before the next block
    std::size_t FToTrim = 0;  // the stretcher's start delay, still to drop
    std::uint64_t FFramesIn = 0;   // since the restart
    std::uint64_t FFramesOut = 0;  // idem, the delay dropped
    std::unique_ptr<RubberBand::RubberBandStretcher> FFinerStretcher;
    std::unique_ptr<RubberBand::RubberBandStretcher> FFasterStretcher;
    RubberBand::RubberBandStretcher* FStretcher = nullptr;  // the engine in use
    std::vector<float> FLeft, FRight;         // the block in
    std::vector<float> FOutLeft, FOutRight;   // what comes out
    std::vector<std::int16_t> FOut;
};

}  // namespace trovela
