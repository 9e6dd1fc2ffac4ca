#pragma once

// The MP3 player as the windows drive it, every command recorded in order: the tests of the
// start sequence and of the console's MP3 page look at what reaches the player (the decoder
// itself is tested with the player's own suite).

#include <string>
#include <vector>

#include "console/mp3_commands.h"

namespace trovela::test {

class TRecordingPlayer : public TMp3Commands {
  public:
    std::vector<std::string> calls;
    bool loaded = false;
    bool loadFails = false;
    bool playing = false;
    bool paused = false;
    TEqualizerTable lastEqualizer{};
    bool Load(std::string* error) override {
        calls.push_back("load");
        if (loadFails) {
            *error = "no audio output";
            return false;
        }
        loaded = true;
        return true;
    }
    bool IsLoaded() const override { return loaded; }
    void OpenOutput(const std::string& device) override { calls.push_back("output " + device); }
    void SetPitch(int pitch) override { calls.push_back("pitch " + std::to_string(pitch)); }
    void SetKey(int semitones) override { calls.push_back("key " + std::to_string(semitones)); }
    void SetTempo(int percent) override { calls.push_back("tempo " + std::to_string(percent)); }
    void OpenInput(const std::string& path) override { calls.push_back("open " + path); }
    void CloseInput() override { calls.push_back("close"); }
    void Play() override { calls.push_back("play"); }
    void Pause() override { calls.push_back("pause"); }
    void Stop() override { calls.push_back("stop"); }
    void Seek(int position, int range) override {
        calls.push_back("seek " + std::to_string(position) + "/" + std::to_string(range));
    }
    void SetVolume(int balance, int volume, int master) override {
        calls.push_back("volume " + std::to_string(balance) + " " + std::to_string(volume) + " " +
                        std::to_string(master));
    }
    void SetEqualizer(const TEqualizerTable& table) override {
        // Band 0 of the left channel and band 15 of the right tell the tables apart.
        calls.push_back("equalizer " + std::to_string(table[0]) + " " + std::to_string(table[47]));
        lastEqualizer = table;
    }
    bool Playing() const override { return playing; }
    bool Paused() const override { return paused; }
    void DeliverReports(TXaudioObserver&) override {}
};

}  // namespace trovela::test
