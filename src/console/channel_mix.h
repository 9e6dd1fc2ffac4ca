#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace trovela {

class TMidiData;
class TMidiPlayer;
class TTrackOutputs;

// One of the mixer's per-channel offsets, transposition or velocity: a value for "All" and
// one per channel, the effective offset of a channel being its own value plus the All value.
// A slider moves the value of the current choice (0 "All", 1 to 16 a channel); the effective
// offsets go to the player's table, which the sequencer applies as it plays, and to the
// song's, which the writer applies when the mixed song is saved.
//
// The two kinds differ in two rules. Transposing "All" leaves the drum channel (the first
// track's, channel 10 when the song has no first track) alone, because its keys are
// instruments rather than pitches; velocity "All" reaches every channel. And a transposition
// change first silences the sounding notes, which would otherwise end at a pitch they never
// started at; a velocity change only affects notes yet to start.
//
// Threads: UI thread only (the sequencer reads the player's atomic tables).
class TChannelOffset {
  public:
    enum class TKind { Transposition, Velocity };

    // `silence` releases every sounding note (the session's SilenceNotes).
    TChannelOffset(TKind kind, TMidiPlayer& player, TMidiData& song, std::function<void()> silence);

    TKind Kind() const { return FKind; }
    // 0 "All", 1 to 16 channel n - 1.
    int Choice() const { return FChoice; }
    // Another choice: the slider shows its stored value, nothing is applied.
    void Choose(int choice);
    // The stored value of the current choice (the slider's position).
    int Position() const { return Stored(FChoice); }
    // The effective value of the current choice (the label): own plus All for a channel,
    // the All value for "All".
    int Shown() const;
    // The value stored for a choice (0 "All", 1 to 16 a channel).
    int Stored(int choice) const;
    // The slider moved to `position`: stored for the current choice and applied.
    void Move(int position);
    // Every value 0 (so that no hidden channel value comes back with the next move of the
    // slider), the choice "All", and every channel's table 0, the drum channel's included.
    void Reset();

  private:
    void Apply(int channel, int value);
    int DrumChannel() const;

    TKind FKind;
    TMidiPlayer& FPlayer;
    TMidiData& FSong;
    std::function<void()> FSilence;
    int FChoice = 0;
    std::array<int, 17> FValues{};  // index 0 "All", 1 to 16 the channels
};

// The console's channel mix for the playing song: per channel a mute, a transposition and a
// velocity offset, the instrument (program) and the output device. It changes the player's
// tables and the routing; the song's events change only with an instrument change.
//
// Threads: UI thread only.
class TChannelMix {
  public:
    static constexpr int kPercussionChannel = 9;

    TChannelMix(TMidiPlayer& player, TMidiData& song, TTrackOutputs& outputs,
                std::function<void()> silence);

    // --- Mutes. Muting a channel silences the sounding notes; the player then drops the
    // channel's notes and other messages but still sends its controller changes.
    bool Muted(int channel) const { return FMuted[Index(channel)]; }
    void SetMuted(int channel, bool muted);
    // The "All" column: every channel takes its state. It is also the state every channel
    // takes at the start of each song.
    bool AllMuted() const { return FAllMuted; }
    void SetAllMuted(bool muted);

    // --- Transposition and velocity.
    TChannelOffset& Transposition() { return FTransposition; }
    const TChannelOffset& Transposition() const { return FTransposition; }
    TChannelOffset& Velocity() { return FVelocity; }
    const TChannelOffset& Velocity() const { return FVelocity; }

    // --- Instruments: the program last seen per channel, kNoProgram before any.
    int ProgramOf(int channel) const { return FProgramOf[Index(channel)]; }
    // A program change the song played.
    void ProgramSeen(int channel, int program);
    // The user chose program `program` for `channel`: the song's program changes for the
    // channel before its first note are rewritten (or one is inserted at tick 0), and while
    // the routing is active the change sounds at once. Entry 128, the dashes, is no program
    // and changes nothing (false).
    bool ChooseInstrument(int channel, int program);

    // --- Output devices, -1 the MIDI mapper. Changes take effect when the routing is next
    // activated, that is with the next song.
    int ChannelDevice(int channel) const;
    int DefaultDevice() const;
    void SetChannelDevice(int channel, int device);
    // A new default: the channels that were on the previous default follow it, the others
    // keep their own device.
    void SetDefaultDevice(int device);
    // The devices as the settings stored them.
    void RestoreDevices(int defaultDevice, const std::array<std::int32_t, 16>& channelDevices);

    // Before each song: every mute takes the "All" state (without silencing), transposition
    // and velocity reset, and no program seen.
    void Reset();

  private:
    static std::size_t Index(int channel) { return static_cast<std::size_t>(channel & 0x0F); }
    void ApplyMute(int channel, bool muted);

    TMidiPlayer& FPlayer;
    TMidiData& FSong;
    TTrackOutputs& FOutputs;
    std::function<void()> FSilence;
    // The mute boxes: the player's table is reset between songs, so it cannot be the record.
    std::array<bool, 16> FMuted{};
    bool FAllMuted = false;
    TChannelOffset FTransposition;
    TChannelOffset FVelocity;
    std::array<std::uint8_t, 16> FProgramOf{};
};

}  // namespace trovela
