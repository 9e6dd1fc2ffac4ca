#include "mp3/rate_stage.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace trovela {

namespace {
// The slowest input: 8000 Hz declared at half speed (echo speed 50) and pitch 500.
constexpr double MaxRatio = 48000.0 / 2000.0 * 2.0;
}  // namespace

TRateStage::TRateStage(int outputRate, std::size_t maxFrames)
    : FOutputRate(outputRate), FMaxFrames(maxFrames) {
    int error = 0;
    // The fastest of libsamplerate's band-limited converters: clean at every ratio at a
    // few per cent of a core.
    FState = src_new(SRC_SINC_FASTEST, 2, &error);
    if (FState == nullptr) throw std::runtime_error(src_strerror(error));
    const double outputMax = std::max(MaxRatio, static_cast<double>(outputRate) / 2000.0);
    const auto outFrames = static_cast<std::size_t>(std::ceil(maxFrames * outputMax)) + 64;
    FIn.resize(maxFrames * 2);
    FResampled.resize(outFrames * 2);
    FOut.resize(outFrames * 2);
}

TRateStage::~TRateStage() {
    src_delete(FState);
}

void TRateStage::Reset() {
    src_reset(FState);
    FLastRatio = 0;
}

std::size_t TRateStage::Process(const std::int16_t* samples, std::size_t frames, int rate,
                                int pitch, float leftGain, float rightGain) {
    frames = std::min(frames, FMaxFrames);
    if (rate <= 0 || pitch <= 0) return 0;
    const double inputRate = static_cast<double>(rate) * pitch / 1000.0;
    const double ratio = std::clamp(FOutputRate / inputRate, 1.0 / 256.0, 256.0);
    if (ratio == 1.0) {
        // The song plays at the output's own rate: nothing to resample, the gains alone
        // (which never raise a sample: they are at most 1).
        FBypassed = true;
        if (leftGain == 1.0f && rightGain == 1.0f) {
            std::copy_n(samples, 2 * frames, FOut.begin());
        } else {
            for (std::size_t i = 0; i < frames; ++i) {
                FOut[2 * i] = static_cast<std::int16_t>(std::lrint(samples[2 * i] * leftGain));
                FOut[2 * i + 1] = static_cast<std::int16_t>(std::lrint(samples[2 * i + 1] * rightGain));
            }
        }
        return frames;
    }
    if (FBypassed) {  // the converter's history is from before the bypass
        src_reset(FState);
        FBypassed = false;
        FLastRatio = 0;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        FIn[2 * i] = samples[2 * i] * (leftGain / 32768.0f);
        FIn[2 * i + 1] = samples[2 * i + 1] * (rightGain / 32768.0f);
    }

    // A new ratio applies from this block on. (libsamplerate would glide to it over the
    // whole output room it is given, many blocks here, and the song time would drift.)
    if (ratio != FLastRatio) src_set_ratio(FState, ratio);
    FLastRatio = ratio;
    std::size_t produced = 0;
    std::size_t used = 0;
    // libsamplerate may keep some input back; it is fed again until it takes all of it.
    while (true) {
        SRC_DATA data{};
        data.data_in = FIn.data() + 2 * used;
        data.input_frames = static_cast<long>(frames - used);
        data.data_out = FResampled.data() + 2 * produced;
        data.output_frames = static_cast<long>(FResampled.size() / 2 - produced);
        data.src_ratio = ratio;
        if (src_process(FState, &data) != 0) break;
        used += static_cast<std::size_t>(data.input_frames_used);
        produced += static_cast<std::size_t>(data.output_frames_gen);
        if (used >= frames || data.output_frames_gen == 0 ||
            produced >= FResampled.size() / 2)
            break;
    }
    for (std::size_t i = 0; i < produced * 2; ++i) {
        const float value = std::clamp(FResampled[i] * 32768.0f, -32768.0f, 32767.0f);
        FOut[i] = static_cast<std::int16_t>(std::lrint(value));
    }
    return produced;
}

}  // namespace trovela
