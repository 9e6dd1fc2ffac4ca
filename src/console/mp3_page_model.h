#pragma once

#include <cstdint>
#include <string>

#include "mp3/mp3_player.h"

namespace trovela {

class TMp3Commands;
struct KaraSettings;

// The console's MP3 page without its widgets: the equalizer table its faders write, the
// texts it shows, and the start sequence of a song.

// The equalizer faders' table ("EqualizerTable"): fader n (0 to 15) writes band n of both
// channels; bands 16 to 31 keep what was loaded or last reported by the player. The player
// hears the table only while "Active" is on, else the flat table.
class TMp3Equalizer {
  public:
    static constexpr int kFaders = 16;
    static constexpr int kMin = -128;
    static constexpr int kMax = 127;

    static const TEqualizerTable& Flat();

    const TEqualizerTable& Table() const { return FTable; }
    bool Active() const { return FActive; }
    // What the player is to hear: the table when active, else the flat one.
    const TEqualizerTable& Heard() const { return FActive ? FTable : Flat(); }

    // A fader moved (clamped to -128..127). True when the player is to hear the change.
    bool SetBand(int fader, int value);
    int Band(int fader) const;
    void SetActive(bool on) { FActive = on; }
    // The stored table and box; the faders take left bands 0 to 15.
    void Load(const TEqualizerTable& table, bool active);
    // The player reported its table: copied (the caller leaves the faders where they are).
    void Reported(const TEqualizerTable& table) { FTable = table; }

  private:
    TEqualizerTable FTable{};
    bool FActive = false;
};

// Ranges and resting values of the page's faders.
inline constexpr int kMp3VolumeInitial = 70;     // GFader17, 0 to 100
inline constexpr int kMp3BalanceCentre = 50;     // GFader18, 0 to 100
inline constexpr int kMp3EchoSpeedRest = 100;    // GFader19, 50 to 200
inline constexpr int kMp3GainShownUnset = 80;    // GFader20 shows this until moved or loaded
inline constexpr int kMp3PitchRest = 1000;       // Pitch, 500 to 1500

// The output the DirectSound box names: with the pitch stage, or the plain one.
const char* Mp3OutputDevice(bool directSound);

// The stream information line: "44.1 Khz  MPEG Level: 1  MPEG Layer: 3  BitRate: 128
// Mode:  JOINT STEREO". The frequency comes in Hz and is written in kHz without trailing
// zeros; the other numbers as they come.
std::string Mp3StreamInfoText(int level, int layer, int bitrate, int frequencyHz, int mode);
std::string Mp3ModeText(int mode);

// The position bars (0 to 200) for a position report; 0 while the range is unknown (0).
int Mp3PositionBar(int positionMax, int positionNow);
// A duration report in milliseconds.
std::int64_t Mp3DurationMs(int hours, int minutes, int seconds);
// A refused command's code is shown to the user unless it is -103 (nothing to do).
bool Mp3RefusalShown(int code);

// The output filter's settings from the stored "Kara" values (clamped to their ranges).
void ApplyMp3Filter(const KaraSettings& settings, TMp3FilterSettings& filter);

// What the start of a song asks of the windows.
class TMp3StartSteps {
  public:
    virtual ~TMp3StartSteps() = default;
    virtual void ShowMp3Page() = 0;
    virtual void ProcessMessages() = 0;
    virtual void ShowName(const std::string& path) = 0;
};

// The console's values the start of a song uses.
struct TMp3StartOptions {
    bool directSound = false;
    int pitch = kMp3PitchRest;
    int volume = kMp3VolumeInitial;
    int balance = kMp3BalanceCentre;
    int key = 0;      // semitones
    int tempo = 100;  // percent
    bool startPaused = false;
};

// Starts a song in the player: loads it at the first song (output, pitch, volume and
// balance as the page shows them), shows the console's MP3 page, gives the equalizer when
// active, opens the input and plays unless the console starts songs paused, and names the
// file on the page. False with `error` set when the player cannot be loaded.
bool StartMp3Song(TMp3Commands& player, const std::string& path, const TMp3Equalizer& equalizer,
                  const TMp3StartOptions& options, TMp3StartSteps& steps, std::string* error);

}  // namespace trovela
