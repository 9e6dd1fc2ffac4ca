// trovela-midi decode FILE [options]: an MP3 or Ogg Vorbis song through the player's chain
// (decoder, equalizer, output filter, rate stage) as fast as it goes, the sound thrown away;
// prints the duration and the frame counts. Checks a file and measures the chain's cost.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "command.h"
#include "mp3/audio_decoder.h"
#include "mp3/effect_filter.h"
#include "mp3/equalizer.h"
#include "mp3/mp3_player.h"
#include "mp3/rate_stage.h"
#include "playback_options.h"

namespace trovela::cli {

namespace {

constexpr int OutputRate = 44100;  // the player's output rate
// One constant sizes the buffer, limits each read and is given to the rate stage. The buffer holds
// two samples per frame, 2 * 1152 = 2304, so raising the read size alone would overrun it.
constexpr std::size_t BlockFrames = 1152;

// strtol leaves end at the first character it did not use, so "12x" is refused by the check on
// *end. Empty text needs its own test, because there end already points at the terminator and the
// value is 0. A number too big for long comes back as the largest long and fails the range check.
int Number(const std::string& text, int low, int high, const char* what) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high)
        throw std::invalid_argument(std::string("bad ") + what + " \"" + text + "\"");
    return static_cast<int>(value);
}

int RunDecode(const std::vector<std::string>& args) {
    std::string file;
    int pitch = 1000;
    int speed = 100;
    int gain = 100;
    int band = 0;
    bool echo = false;
    bool vocal = false;
    // Only bad arguments are turned into a usage error here. A file that cannot be opened throws
    // runtime_error further down, outside this block, and leaves the function.
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            const bool hasValue = i + 1 < args.size();
            // The ++i takes the value along with its option, so in "--eq -5" the -5 is never
            // looked at as an argument of its own. An option given last without its value fails
            // hasValue, falls through the chain and is reported as unknown.
            if (arg == "--pitch" && hasValue) pitch = Number(args[++i], 500, 1500, "pitch");
            else if (arg == "--speed" && hasValue) speed = Number(args[++i], 50, 200, "speed");
            else if (arg == "--gain" && hasValue) gain = Number(args[++i], 0, 200, "gain");
            else if (arg == "--eq" && hasValue) band = Number(args[++i], -128, 127, "equalizer value");
            else if (arg == "--echo") echo = true;
            else if (arg == "--vocal-remove") vocal = true;
            else if (arg.starts_with("--")) throw std::invalid_argument("unknown option " + arg);
            else if (file.empty()) file = arg;
            else throw std::invalid_argument("one file only");
        }
        if (file.empty()) throw std::invalid_argument("no file");
    } catch (const std::invalid_argument& e) {
        return UsageError(e.what(), "decode");
    }

    TDecodeError error{};
    std::unique_ptr<TAudioDecoder> decoder = OpenAudioDecoder(file, error);
    if (decoder == nullptr) throw std::runtime_error(std::string(DecodeErrorText(error)) + ": " + file);

    TMp3FilterSettings& settings = Mp3FilterSettings();
    settings.EffectGain = gain;
    settings.VocalRemove = vocal;
    settings.EchoSpeedLevel = speed;
    SetMp3Echo(echo);
    TEqualizerTable table{};
    // Entries b and 32 + b get the same value, so --eq 5 puts 5 in both. Number has already kept
    // the value within -128..127, so the cast loses nothing.
    for (int b = 0; b < TEqualizer::Bands; ++b) table[b] = table[32 + b] = static_cast<std::int8_t>(band);
    TEqualizer equalizer;
    equalizer.Set(table, decoder->Rate());
    TMp3EffectFilter filter;
    TRateStage rates(OutputRate, BlockFrames);

    std::vector<std::int16_t> block(2 * BlockFrames);
    std::uint64_t decoded = 0;
    std::uint64_t played = 0;
    while (true) {
        // Zero and negative results both end the loop. Which of the two it was is not kept; the
        // decoder's Error() is asked after the counts are printed.
        const long got = decoder->Read(block.data(), BlockFrames);
        if (got <= 0) break;
        const auto frames = static_cast<std::size_t>(got);
        equalizer.Process(block.data(), frames);
        // The equalizer has already changed the block in place. The rate returned here, not the
        // decoder's own, goes to the rate stage, so this call must come before it.
        const int declared = filter.Write(block.data(), frames, decoder->Rate());
        // Only the returned frame count is used. It is added up apart from decoded, since the rate
        // stage may give out a different number of frames than it takes in.
        played += rates.Process(block.data(), frames, declared, pitch);
        decoded += frames;
    }
    const TStreamInfo info = decoder->Info();
    std::printf("duration_ms %lld\n", static_cast<long long>(decoder->DurationMs()));
    std::printf("stream level %d layer %d bitrate %d frequency %d mode %d\n", info.Level,
                info.Layer, info.Bitrate, info.Frequency, info.Mode);
    std::printf("decoded_frames %llu at %d Hz\n", static_cast<unsigned long long>(decoded), decoder->Rate());
    std::printf("output_frames %llu at %d Hz\n", static_cast<unsigned long long>(played), OutputRate);
    // A stream that breaks off midway still has its counts printed, then gives the error text and
    // exit code 1.
    if (decoder->Error() != TDecodeError::None) {
        std::fprintf(stderr, "trovela-midi: %s: %s\n", DecodeErrorText(decoder->Error()), file.c_str());
        return 1;
    }
    return 0;
}

// The ranges in this text repeat the limits passed to Number in RunDecode; change both together.
const CommandRegistration registration{
    {"decode", "decode FILE [--pitch 500..1500] [--speed 50..200] [--gain 0..200] [--eq -128..127] [--echo] [--vocal-remove]", RunDecode}};

}  // namespace

}  // namespace trovela::cli
