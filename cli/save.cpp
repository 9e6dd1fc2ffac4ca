// trovela-midi save IN OUT [--transpose CH:N]... [--velocity CH:N]...: opens a song and
// saves it as a plain SMF through the model, with the writer's per-channel offsets.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "midi/midi_data.h"

namespace trovela::cli {

namespace {

constexpr const char* kUsage = "save IN OUT [--transpose CH:N]... [--velocity CH:N]...";
constexpr int kMaxOffset = 127;  // a larger offset clamps the same as 127

int Refuse(const std::string& message) {
    std::fprintf(stderr, "trovela-midi: %s\nusage: trovela-midi %s\n", message.c_str(), kUsage);
    return 2;
}

// A whole decimal number with an optional sign, within [low, high].
std::optional<int> ParseNumber(const std::string& text, bool allowSign, int low, int high) {
    std::size_t i = 0;
    bool negative = false;
    if (allowSign && i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size() || text.size() - i > 4) return std::nullopt;
    int value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    if (value < low || value > high) return std::nullopt;
    return value;
}

struct ChannelOffset {
    int channel;  // 0 to 15
    int offset;
};

// "CH:N" with CH shown 1 to 16.
std::optional<ChannelOffset> ParseChannelOffset(const std::string& text) {
    std::size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    auto channel = ParseNumber(text.substr(0, colon), false, 1, 16);
    auto offset = ParseNumber(text.substr(colon + 1), true, -kMaxOffset, kMaxOffset);
    if (!channel || !offset) return std::nullopt;
    return ChannelOffset{*channel - 1, *offset};
}

int RunSave(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::int16_t transpose[16] = {};
    std::int16_t velocity[16] = {};
    bool transposeSet[16] = {};
    bool velocitySet[16] = {};
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg != "--transpose" && arg != "--velocity")
            return Refuse("unknown option \"" + arg + "\"");
        if (i + 1 >= args.size()) return Refuse(arg + " needs a value CH:N");
        const std::string& value = args[++i];
        auto parsed = ParseChannelOffset(value);
        if (!parsed) {
            return Refuse("invalid " + arg + " value \"" + value +
                          "\": expected CH:N with CH from 1 to 16 and N from -127 to 127");
        }
        bool isTranspose = arg == "--transpose";
        bool* given = isTranspose ? transposeSet : velocitySet;
        std::size_t channel = static_cast<std::size_t>(parsed->channel);
        if (given[channel])
            return Refuse(arg + " given twice for channel " + std::to_string(channel + 1));
        given[channel] = true;
        (isTranspose ? transpose : velocity)[channel] = static_cast<std::int16_t>(parsed->offset);
    }
    if (files.size() != 2) return Refuse("save takes an input and an output file");
    if (files[0].empty() || files[1].empty()) return Refuse("a file name is empty");

    TMidiData song;
    song.SetFileName(files[0]);
    song.SetActive(true);  // an RMID input is read by its extension and saved as plain SMF
    for (std::size_t c = 0; c < 16; ++c) {
        song.FTranspose[c] = transpose[c];
        song.FVelocityOffset[c] = velocity[c];
    }
    song.SetFileName(files[1]);
    song.Save();  // replaces OUT atomically, so IN and OUT may be the same file
    return 0;
}

const CommandRegistration kSave({"save", kUsage, RunSave});

}  // namespace

}  // namespace trovela::cli
