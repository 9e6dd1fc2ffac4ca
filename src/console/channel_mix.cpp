/*
 * Holds the console's per-channel settings and passes them on to where they act: mutes to the
 * player, offsets to both player and song, devices to the output routing. TChannelMix owns one
 * TChannelOffset for transposition and one for velocity, and all three share the same silence
 * callback. Reset returns everything but the devices to its state for a new song.
 */
#include "console/channel_mix.h"

#include <algorithm>

#include "console/instrument_names.h"
#include "midi/midi_data.h"
#include "midi/midi_track.h"
#include "sequencer/midi_player.h"
#include "sequencer/track_outputs.h"

namespace trovela {

// ---------------------------------------------------------------------------------------------
// TChannelOffset

TChannelOffset::TChannelOffset(TKind kind, TMidiPlayer& player, TMidiData& song,
                               std::function<void()> silence)
    : FKind(kind), FPlayer(player), FSong(song), FSilence(std::move(silence)) {}

// The clamp keeps FChoice a valid index into FValues, which Shown and Move rely on without
// checking.
void TChannelOffset::Choose(int choice) {
    FChoice = std::clamp(choice, 0, 16);
}

int TChannelOffset::Stored(int choice) const {
    return FValues[static_cast<std::size_t>(std::clamp(choice, 0, 16))];
}

// The All value is added only for a channel, or it would count twice. With All at 3 and the
// channel at -1, this gives 2.
int TChannelOffset::Shown() const {
    return FChoice == 0 ? FValues[0] : FValues[static_cast<std::size_t>(FChoice)] + FValues[0];
}

// Asks the song on each call, so the answer follows the track that is first at that moment. The
// mask keeps it within 0 to 15.
int TChannelOffset::DrumChannel() const {
    const TMidiTrack* first = FSong.GetTrack(0);
    return first == nullptr ? TChannelMix::kPercussionChannel : (first->FDrumChannel & 0x0F);
}

// `channel` must be 0 to 15, as it is not masked here. `value` is the effective offset with All
// already added.
void TChannelOffset::Apply(int channel, int value) {
    const auto c = static_cast<std::size_t>(channel);
    const auto v = static_cast<std::int16_t>(value);
    if (FKind == TKind::Transposition) {
        FPlayer.FTranspose[c] = v;
        FSong.FTranspose[c] = v;
    } else {
        FPlayer.FVelocityOffset[c] = v;
        FSong.FVelocityOffset[c] = v;
    }
}

void TChannelOffset::Move(int position) {
    if (FKind == TKind::Transposition && FSilence) FSilence();
    FValues[static_cast<std::size_t>(FChoice)] = position;
    const int all = FValues[0];
    if (FChoice != 0) {
        Apply(FChoice - 1, position + all);
        return;
    }
    // -1 equals no channel, so a velocity change reaches all 16.
    const int drum = FKind == TKind::Transposition ? DrumChannel() : -1;
    for (int c = 0; c < 16; ++c) {
        // Each channel's own value sits one place up, because index 0 is All. Adding it again
        // keeps the differences between channels when All moves.
        if (c != drum) Apply(c, FValues[static_cast<std::size_t>(c + 1)] + all);
    }
}

// Writes through Apply rather than Move, whose All case would skip the drum channel and leave its
// old transposition in the tables.
void TChannelOffset::Reset() {
    if (FKind == TKind::Transposition && FSilence) FSilence();
    FValues.fill(0);
    FChoice = 0;
    for (int c = 0; c < 16; ++c) Apply(c, 0);
}

// ---------------------------------------------------------------------------------------------
// TChannelMix

TChannelMix::TChannelMix(TMidiPlayer& player, TMidiData& song, TTrackOutputs& outputs,
                         std::function<void()> silence)
    : FPlayer(player),
      FSong(song),
      FOutputs(outputs),
      FSilence(silence),
      FTransposition(TChannelOffset::TKind::Transposition, player, song, silence),
      FVelocity(TChannelOffset::TKind::Velocity, player, song, silence) {
    FProgramOf.fill(static_cast<std::uint8_t>(kNoProgram));
}

// Does not silence, so that SetAllMuted can do it once after all 16 channels and Reset can set
// mutes without it.
void TChannelMix::ApplyMute(int channel, bool muted) {
    FMuted[Index(channel)] = muted;
    FPlayer.FMute[Index(channel)] = muted;
}

// The mute is set before silencing; the other way round, a note started between the two could keep
// sounding. FAllMuted is untouched, so the next Reset overrides this choice.
void TChannelMix::SetMuted(int channel, bool muted) {
    ApplyMute(channel, muted);
    if (muted && FSilence) FSilence();
}

void TChannelMix::SetAllMuted(bool muted) {
    FAllMuted = muted;
    for (int c = 0; c < 16; ++c) ApplyMute(c, muted);
    if (muted && FSilence) FSilence();
}

// The mask keeps a seen program within 0 to 127, apart from kNoProgram.
void TChannelMix::ProgramSeen(int channel, int program) {
    FProgramOf[Index(channel)] = static_cast<std::uint8_t>(program & 0x7F);
}

bool TChannelMix::ChooseInstrument(int channel, int program) {
    if (program < 0 || program >= kNoProgram) return false;
    const auto c = static_cast<std::uint8_t>(channel & 0x0F);
    const auto p = static_cast<std::uint8_t>(program);
    // Both calls take the program in force until now, so FProgramOf may only be overwritten after
    // them.
    if (FOutputs.Active())
        FPlayer.ChangePatch(c, p, FProgramOf[c]);
    else
        FSong.ReplacePatch(c, p, FProgramOf[c]);
    FProgramOf[c] = p;
    return true;
}

int TChannelMix::ChannelDevice(int channel) const {
    return FOutputs.FChannelPort[Index(channel)];
}

int TChannelMix::DefaultDevice() const {
    return FOutputs.DefaultOutputPort();
}

void TChannelMix::SetChannelDevice(int channel, int device) {
    FOutputs.FChannelPort[Index(channel)] = device;
}

void TChannelMix::SetDefaultDevice(int device) {
    // The old default must be read before it is replaced, since it decides which channels follow.
    // With default 2 and channels on 2, 2 and 5, choosing 3 gives 3, 3 and 5. A channel set to 2
    // by hand follows too, as only the number is compared.
    const int previous = FOutputs.DefaultOutputPort();
    for (auto& port : FOutputs.FChannelPort) {
        if (port == previous) port = device;
    }
    FOutputs.SetDefaultOutputPort(device);
}

void TChannelMix::RestoreDevices(int defaultDevice,
                                 const std::array<std::int32_t, 16>& channelDevices) {
    FOutputs.SetDefaultOutputPort(defaultDevice);
    FOutputs.FChannelPort = channelDevices;
}

// Individual mutes are lost here, as each channel takes FAllMuted. Resetting the transposition
// still calls the silence callback.
void TChannelMix::Reset() {
    for (int c = 0; c < 16; ++c) ApplyMute(c, FAllMuted);
    FTransposition.Reset();
    FVelocity.Reset();
    // No program seen: an instrument chosen before the song's own program change inserts
    // its own at tick 0.
    FProgramOf.fill(static_cast<std::uint8_t>(kNoProgram));
}

}  // namespace trovela
