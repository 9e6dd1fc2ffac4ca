#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SRC_STATE_tag;

namespace trovela {

// The declared-rate and pitch stage: resamples interleaved 16-bit stereo from the rate the
// output filter declares, times pitch / 1000, to the output's fixed rate, so a higher
// declared rate or pitch plays faster and higher. The ratio may change from block to block
// (libsamplerate glides to it within the block). The left and right gains (volume, balance)
// are applied on the way.
//
// Threads: one thread at a time. Buffers are made by the constructor: Process never
// allocates.
class TRateStage {
  public:
    // Process takes at most `maxFrames` input frames per call.
    TRateStage(int outputRate, std::size_t maxFrames);
    ~TRateStage();
    TRateStage(const TRateStage&) = delete;
    TRateStage& operator=(const TRateStage&) = delete;

    // Resamples `frames` frames declared at `rate`, played `pitch` thousandths fast; the
    // result stays in Output() until the next call. Gives the number of output frames.
    std::size_t Process(const std::int16_t* samples, std::size_t frames, int rate, int pitch,
                        float leftGain = 1.0f, float rightGain = 1.0f);
    const std::int16_t* Output() const { return FOut.data(); }
    // Forgets the filter's history (after a seek or a new song).
    void Reset();
    int OutputRate() const { return FOutputRate; }
    // The most frames one Process gives.
    std::size_t MaxOutputFrames() const { return FOut.size() / 2; }

  private:
    SRC_STATE_tag* FState = nullptr;
    int FOutputRate;
    std::size_t FMaxFrames;
    double FLastRatio = 0;
    bool FBypassed = false;
    std::vector<float> FIn;
    std::vector<float> FResampled;
    std::vector<std::int16_t> FOut;
};

}  // namespace trovela
