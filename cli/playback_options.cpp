/*
 * Turns the command line of a playback command into a PlaybackOptions and applies it in two
 * places. Parsing reports errors by throwing std::invalid_argument, which the command catches and
 * hands to UsageError. The options then go to TPlaybackSong, which loads the song and opens its
 * outputs, and to StartPlayback, which passes the channel changes, tempo, reset and start position
 * to the player.
 */
#include "playback_options.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "command.h"

#include "sequencer/midi_player.h"

namespace trovela::cli {

namespace {

// Stricter than strtol: from_chars takes no leading space or plus sign, and a number too large for
// long sets ec. The pointer test refuses trailing text such as "12x".
long ParseNumber(const std::string& text, const std::string& option, long low, long high) {
    long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < low || value > high)
        throw std::invalid_argument(option + " expects a number from " + std::to_string(low) +
                                    " to " + std::to_string(high) + ", not \"" + text + "\"");
    return value;
}

// "CH:N" with CH from 1 to 16.
std::pair<int, int> ParseChannelValue(const std::string& text, const std::string& option, long low,
                                      long high) {
    // The text is split at the first colon, so "3:5:1" leaves "5:1" as the value, which
    // ParseNumber refuses.
    std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw std::invalid_argument(option + " expects CHANNEL:VALUE, not \"" + text + "\"");
    // Users count channels from 1 and the arrays from 0: "10:-12" comes back as {9, -12}.
    int channel = static_cast<int>(ParseNumber(text.substr(0, colon), option + " channel", 1, 16));
    int value = static_cast<int>(ParseNumber(text.substr(colon + 1), option, low, high));
    return {channel - 1, value};
}

}  // namespace

// The options need at least one file name, which ParsePlaybackOptions ensures when asked for one
// or more. The song is loaded before the outputs receive it, and the device is set as default and
// for every channel before the outputs are activated.
TPlaybackSong::TPlaybackSong(const PlaybackOptions& options) {
    song.SetFileName(options.files[0]);
    song.SetActive(true);
    outputs.SetDefaultOutputPort(options.device);
    outputs.FChannelPort.fill(options.device);
    outputs.SetMidiData(&song);
    outputs.SetActive(true);
}

PlaybackOptions ParsePlaybackOptions(const std::vector<std::string>& args,
                                     std::size_t positionals) {
    PlaybackOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only a double dash marks an option; "-x" counts as a file name.
        if (a.rfind("--", 0) != 0) {
            o.files.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
        // Taking the value here keeps it from being read as an argument of its own, so negative
        // numbers work. A repeated option overwrites the earlier value for that channel or
        // setting, while --mute adds up over channels.
        const std::string& v = args[++i];
        if (a == "--device") {
            o.device = static_cast<int>(ParseNumber(v, a, -1, 255));
        } else if (a == "--transpose") {
            auto [c, n] = ParseChannelValue(v, a, -127, 127);
            o.transpose[c] = static_cast<std::int16_t>(n);
        } else if (a == "--velocity") {
            auto [c, n] = ParseChannelValue(v, a, -127, 127);
            o.velocity[c] = static_cast<std::int16_t>(n);
        } else if (a == "--mute") {
            o.mute[ParseNumber(v, a, 1, 16) - 1] = true;
        } else if (a == "--tempo") {
            o.tempo = static_cast<int>(ParseNumber(v, a, -100, 100));
        } else if (a == "--reset") {
            if (v == "gm") {
                o.reset = 0;
            } else if (v == "gs") {
                o.reset = 1;
            } else if (v == "xg") {
                o.reset = 2;
            } else {
                throw std::invalid_argument("--reset expects gm, gs or xg, not \"" + v + "\"");
            }
        } else if (a == "--from") {
            // The limit is the largest 32-bit signed value, so the cast loses nothing.
            o.from = static_cast<std::int32_t>(ParseNumber(v, a, 0, 0x7FFFFFFF));
        } else {
            throw std::invalid_argument("unknown option " + a);
        }
    }
    if (o.files.size() != positionals)
        throw std::invalid_argument(positionals == 1 ? "expects one song file"
                                                     : "expects a song file and an output file");
    return o;
}

// The usage line is looked up by command name; with a name that is not registered, only the reason
// is printed.
int UsageError(const std::string& message, const char* command) {
    std::fprintf(stderr, "trovela-midi: %s\n", message.c_str());
    for (const Command& c : Commands())
        if (std::strcmp(c.name, command) == 0)
            std::fprintf(stderr, "usage: trovela-midi %s\n", c.usage);
    return 2;
}

// The files and the device are left out, since TPlaybackSong has already used them.
TRenderMix RenderMixOf(const PlaybackOptions& options) {
    TRenderMix mix;
    for (std::size_t c = 0; c < 16; ++c) {
        mix.mute[c] = options.mute[c];
        mix.transpose[c] = options.transpose[c];
        mix.velocity[c] = options.velocity[c];
    }
    mix.tempo = options.tempo;
    mix.reset = options.reset;
    mix.from = options.from;
    return mix;
}

void StartPlayback(TMidiPlayer& player, const PlaybackOptions& options) {
    StartMixedPlayback(player, RenderMixOf(options));
}

}  // namespace trovela::cli
