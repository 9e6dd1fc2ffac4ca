/*
 * Holds the logic behind an MP3 page without any window code: an equalizer table, the texts and
 * numbers the page shows, and the sequence that starts a song. StartMp3Song ties these together,
 * driving the player through TMp3Commands and the page through TMp3StartSteps. The player is
 * loaded at the first start that finds it unloaded, and later starts go straight to opening the
 * input. Values from outside are mostly clamped here before they are stored or shown.
 */
#include "console/mp3_page_model.h"

#include <algorithm>

#include "console/mp3_commands.h"
#include "settings/karaoke_settings.h"

namespace trovela {

const TEqualizerTable& TMp3Equalizer::Flat() {
    static const TEqualizerTable flat{};
    return flat;
}

// Returns whether the equalizer is active, so the caller knows if the change concerns the player
// now. An unknown fader changes nothing and also gives false.
bool TMp3Equalizer::SetBand(int fader, int value) {
    if (fader < 0 || fader >= kFaders) return false;
    const auto band = static_cast<std::int8_t>(std::clamp(value, kMin, kMax));
    FTable[static_cast<std::size_t>(fader)] = band;
    // Each value is stored twice, 32 entries apart. Band reads only the first copy, so both must
    // be written together.
    FTable[static_cast<std::size_t>(fader + 32)] = band;
    return FActive;
}

int TMp3Equalizer::Band(int fader) const {
    if (fader < 0 || fader >= kFaders) return 0;
    return FTable[static_cast<std::size_t>(fader)];
}

void TMp3Equalizer::Load(const TEqualizerTable& table, bool active) {
    FTable = table;
    FActive = active;
}

const char* Mp3OutputDevice(bool directSound) {
    return directSound ? "/dev/dsound/0" : "/dev/wave/0";
}

std::string Mp3ModeText(int mode) {
    switch (mode) {
        case 0: return " STEREO";
        case 1: return " JOINT STEREO";
        case 2: return " DUAL CHANNEL";
        case 3: return " MONO";
        default: return "????";
    }
}

namespace {

// Hz as kHz: 44100 -> "44.1", 48000 -> "48", 11025 -> "11.025".
std::string KiloHertz(int hz) {
    const bool negative = hz < 0;
    // Widened before negating, because the lowest int has no positive counterpart.
    const long long magnitude = negative ? -static_cast<long long>(hz) : hz;
    std::string text = std::to_string(magnitude / 1000);
    long long rest = magnitude % 1000;
    if (rest != 0) {
        std::string fraction = std::to_string(rest);
        // Restores the leading zeros lost in the number: 11025 leaves 25, padded to "025", giving
        // "11.025".
        fraction.insert(0, 3 - fraction.size(), '0');
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return negative ? "-" + text : text;
}

}  // namespace

std::string Mp3StreamInfoText(int level, int layer, int bitrate, int frequencyHz, int mode) {
    return KiloHertz(frequencyHz) + " Khz" + "  MPEG Level: " + std::to_string(level) +
           "  MPEG Layer: " + std::to_string(layer) + "  BitRate: " + std::to_string(bitrate) +
           "  Mode: " + Mp3ModeText(mode);
}

int Mp3PositionBar(int positionMax, int positionNow) {
    if (positionMax <= 0) return 0;
    // The product is taken in 64 bits, as a large position times 200 would overflow an int.
    // Position 90 of 360 gives 50.
    const long long bar = static_cast<long long>(positionNow) * 200 / positionMax;
    return static_cast<int>(std::clamp(bar, 0LL, 200LL));
}

std::int64_t Mp3DurationMs(int hours, int minutes, int seconds) {
    return static_cast<std::int64_t>(hours) * 3'600'000 + static_cast<std::int64_t>(minutes) * 60'000 +
           static_cast<std::int64_t>(seconds) * 1000;
}

bool Mp3RefusalShown(int code) {
    return code != -103;
}

void ApplyMp3Filter(const KaraSettings& s, TMp3FilterSettings& filter) {
    filter.EffectGain.store(std::clamp(s.effectGain, 0, 200));
    filter.VocalRemove.store(s.vocalRemove);
    filter.VocalAmount.store(std::clamp(s.vocalAmount, 0, 100));
    filter.EchoSpeedLevel.store(std::clamp(s.echoSpeedLevel, 50, 200));
    filter.EchoOn.store(s.echo);
}

// True means the commands were issued, not that the file opened, since OpenInput returns nothing.
// `error` is written only when loading fails.
bool StartMp3Song(TMp3Commands& player, const std::string& path, const TMp3Equalizer& equalizer,
                  const TMp3StartOptions& options, TMp3StartSteps& steps, std::string* error) {
    if (!player.IsLoaded()) {
        std::string why;
        if (!player.Load(&why)) {
            if (error != nullptr) *error = why;
            return false;
        }
        player.OpenOutput(Mp3OutputDevice(options.directSound));
        // The page's faders may have moved before the player existed: it starts where they show.
        player.SetPitch(options.pitch);
        player.SetVolume(options.balance, options.volume, -1);
        // Key and tempo are sent only when they differ from neutral, 0 semitones and 100 %.
        if (options.key != 0) player.SetKey(options.key);
        if (options.tempo != 100) player.SetTempo(options.tempo);
    }
    steps.ShowMp3Page();
    steps.ProcessMessages();
    if (equalizer.Active()) player.SetEqualizer(equalizer.Table());
    player.OpenInput(path);
    steps.ProcessMessages();
    if (!options.startPaused) player.Play();
    steps.ShowName(path);
    return true;
}

}  // namespace trovela
