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
// library in its real-time mode (its finer engine unless told otherwise). At key 0 and tempo
// 100 % the stage passes the sound through untouched, without delay. Interleaved 16-bit stereo.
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

    // Process takes at most `maxFrames` frames per call. `finer`: the R3 engine (better
    // sound, more CPU) rather than R2.
    TKeyTempoStage(int sampleRate, std::size_t maxFrames, bool finer = true);
    ~TKeyTempoStage();
    TKeyTempoStage(const TKeyTempoStage&) = delete;
    TKeyTempoStage& operator=(const TKeyTempoStage&) = delete;

    // Clamped to their ranges.
    void SetKey(int semitones);
    void SetTempo(int percent);
    int Key() const { return FKey; }
    int Tempo() const { return FTempo; }
    bool Active() const { return FKey != 0 || FTempo != 100; }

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
    bool FFiner;
    int FKey = 0;
    int FTempo = 100;
    bool FDirty = true;     // key or tempo changed: restart before the next block
    std::size_t FToTrim = 0;  // the stretcher's start delay, still to drop
    std::uint64_t FFramesIn = 0;   // since the restart
    std::uint64_t FFramesOut = 0;  // idem, the delay dropped
    std::unique_ptr<RubberBand::RubberBandStretcher> FStretcher;
    std::vector<float> FLeft, FRight;         // the block in
    std::vector<float> FOutLeft, FOutRight;   // what comes out
    std::vector<std::int16_t> FOut;
};

}  // namespace trovela
