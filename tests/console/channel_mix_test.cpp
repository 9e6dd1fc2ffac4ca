// The console's channel mix: the mute, transposition and velocity rules with their "All"
// column and the drum channel, instruments and output devices, on a player and a song of
// its own (no device is opened).

#include <array>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "common/song_builder.h"
#include "console/channel_mix.h"
#include "console/instrument_names.h"
#include "midi/midi_data.h"
#include "midi/midi_track.h"
#include "platform/periodic_timer.h"
#include "sequencer/midi_player.h"
#include "sequencer/track_outputs.h"

namespace trovela::test {
namespace {

class ChannelMixTest : public ::testing::Test {
  protected:
    ChannelMixTest() {
        song.SetPPQN(480);
        outputs.SetMidiData(&song);
        player.SetTrackOutputs(&outputs);
    }

    std::array<int, 16> Transpositions() const {
        std::array<int, 16> out{};
        for (std::size_t c = 0; c < 16; ++c) out[c] = player.FTranspose[c].load();
        return out;
    }
    std::array<int, 16> Velocities() const {
        std::array<int, 16> out{};
        for (std::size_t c = 0; c < 16; ++c) out[c] = player.FVelocityOffset[c].load();
        return out;
    }
    static std::array<int, 16> Filled(int value) {
        std::array<int, 16> out;
        out.fill(value);
        return out;
    }

    TMidiData song;
    TTrackOutputs outputs;
    TMidiPlayer player{std::make_unique<TManualTimer>()};
    int silenced = 0;
    TChannelMix mix{player, song, outputs, [this] { ++silenced; }};
};

TEST(InstrumentNames, ListTheGeneralMidiProgramsThenTheDashes) {
    const auto& names = InstrumentNames();
    ASSERT_EQ(names.size(), 129u);
    EXPECT_EQ(names[0], "Acoustic Grand Piano");
    EXPECT_EQ(names[19], "Church Organ");
    EXPECT_EQ(names[87], "Lead8 Bass+Ld");
    EXPECT_EQ(names[127], "Gun Shot");
    EXPECT_EQ(names[128], "------------------");
    EXPECT_EQ(InstrumentName(-1), names[128]);
}

TEST_F(ChannelMixTest, AllMutesEveryChannelAndAChannelMutesAlone) {
    mix.SetAllMuted(true);
    EXPECT_EQ(silenced, 1) << "muting silences the sounding notes";
    for (std::size_t c = 0; c < 16; ++c) {
        EXPECT_TRUE(mix.Muted(static_cast<int>(c))) << c;
        EXPECT_TRUE(player.FMute[c].load()) << c;
    }
    mix.SetAllMuted(false);
    EXPECT_EQ(silenced, 1) << "unmuting does not";
    for (std::size_t c = 0; c < 16; ++c) EXPECT_FALSE(player.FMute[c].load()) << c;

    mix.SetMuted(2, true);
    EXPECT_TRUE(player.FMute[2].load());
    EXPECT_FALSE(player.FMute[3].load());
    EXPECT_FALSE(mix.AllMuted());
    EXPECT_EQ(silenced, 2);
    mix.SetMuted(2, false);
    EXPECT_FALSE(player.FMute[2].load());
}

TEST_F(ChannelMixTest, EverySongStartsWithTheMutesOfAllAndNoOffsetsOrPrograms) {
    mix.SetAllMuted(true);   // All muted: every song starts muted
    mix.SetMuted(4, false);  // channel 5 unmuted for this song only
    mix.Transposition().Move(2);
    mix.Velocity().Move(-5);
    mix.ProgramSeen(0, 3);
    // The player's tables are cleared between songs; the mix keeps its own record.
    for (auto& mute : player.FMute) mute = false;

    mix.Reset();
    EXPECT_TRUE(mix.Muted(4));
    EXPECT_TRUE(player.FMute[4].load());
    EXPECT_TRUE(player.FMute[0].load());
    EXPECT_EQ(Transpositions(), Filled(0));
    EXPECT_EQ(Velocities(), Filled(0));
    EXPECT_EQ(mix.Transposition().Choice(), 0);
    EXPECT_EQ(mix.ProgramOf(0), kNoProgram);
}

TEST_F(ChannelMixTest, TransposingAllLeavesTheDrumChannelToItsOwnValue) {
    // Each case: the first track's drum channel (none: no first track, so 9).
    for (int drum : {-1, 3}) {
        SCOPED_TRACE(drum);
        song.New();
        if (drum >= 0) {
            song.AddNewTrack(0);
            song.GetTrack(0)->FDrumChannel = static_cast<std::uint8_t>(drum);
        }
        const int expectedDrum = drum < 0 ? 9 : drum;
        mix.Transposition().Reset();
        mix.Transposition().Move(3);
        std::array<int, 16> expected = Filled(3);
        expected[static_cast<std::size_t>(expectedDrum)] = 0;
        EXPECT_EQ(Transpositions(), expected);
        EXPECT_EQ(mix.Transposition().Shown(), 3);

        // The drum channel chosen: its own value adds to All like any channel's.
        mix.Transposition().Choose(expectedDrum + 1);
        EXPECT_EQ(mix.Transposition().Position(), 0);
        EXPECT_EQ(mix.Transposition().Shown(), 3);
        mix.Transposition().Move(2);
        EXPECT_EQ(player.FTranspose[static_cast<std::size_t>(expectedDrum)].load(), 5);
        EXPECT_EQ(song.FTranspose[expectedDrum], 5);
        EXPECT_EQ(mix.Transposition().Shown(), 5);
        EXPECT_EQ(player.FTranspose[static_cast<std::size_t>((expectedDrum + 1) % 16)].load(), 3)
            << "other channels keep theirs";
    }
}

TEST_F(ChannelMixTest, AChannelsOffsetAddsToTheAllValueForBothKinds) {
    // The same rules for transposition and velocity (velocity has no drum exception).
    for (TChannelOffset* offset : {&mix.Transposition(), &mix.Velocity()}) {
        const bool transposition = offset->Kind() == TChannelOffset::TKind::Transposition;
        SCOPED_TRACE(transposition ? "transposition" : "velocity");
        offset->Move(3);
        offset->Choose(5);
        offset->Move(-1);
        EXPECT_EQ(offset->Shown(), 2);
        EXPECT_EQ(transposition ? player.FTranspose[4].load() : player.FVelocityOffset[4].load(),
                  2);
        EXPECT_EQ(transposition ? song.FTranspose[4] : song.FVelocityOffset[4], 2);

        // Back to "All" shows the All value; channel 5 again shows its own and 2.
        offset->Choose(0);
        EXPECT_EQ(offset->Position(), 3);
        EXPECT_EQ(offset->Shown(), 3);
        offset->Choose(5);
        EXPECT_EQ(offset->Position(), -1);
        EXPECT_EQ(offset->Shown(), 2);

        // A later move of "All" keeps channel 5's own offset.
        offset->Choose(0);
        offset->Move(4);
        EXPECT_EQ(transposition ? player.FTranspose[4].load() : player.FVelocityOffset[4].load(),
                  3);
        EXPECT_EQ(offset->Stored(5), -1);
        offset->Reset();
    }
}

TEST_F(ChannelMixTest, ResettingClearsEveryValueAndChoosesAll) {
    for (TChannelOffset* offset : {&mix.Transposition(), &mix.Velocity()}) {
        offset->Move(3);
        offset->Choose(5);
        offset->Move(-1);
        offset->Reset();
        EXPECT_EQ(offset->Choice(), 0);
        EXPECT_EQ(offset->Position(), 0);
        EXPECT_EQ(offset->Shown(), 0);
        // No hidden channel value comes back with the next move.
        offset->Move(1);
        offset->Choose(5);
        EXPECT_EQ(offset->Shown(), 1);
        offset->Reset();
    }
    EXPECT_EQ(Transpositions(), Filled(0));
    EXPECT_EQ(Velocities(), Filled(0));
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(song.FTranspose[c], 0) << c;
        EXPECT_EQ(song.FVelocityOffset[c], 0) << c;
    }
}

TEST_F(ChannelMixTest, VelocityAllLowersEveryChannelDrumsIncludedWithoutSilencing) {
    mix.Velocity().Move(-20);
    EXPECT_EQ(Velocities(), Filled(-20));
    EXPECT_EQ(silenced, 0);
    mix.Velocity().Choose(10);
    mix.Velocity().Move(30);
    EXPECT_EQ(player.FVelocityOffset[9].load(), 10);
    EXPECT_EQ(mix.Velocity().Shown(), 10);
    mix.Velocity().Reset();
    EXPECT_EQ(silenced, 0);

    // A transposition move or reset silences first: no note may end at another pitch.
    mix.Transposition().Move(1);
    mix.Transposition().Reset();
    EXPECT_EQ(silenced, 2);
}

TEST_F(ChannelMixTest, AnInstrumentChosenWithoutRoutingRewritesTheSongOnly) {
    TSongBuilder built(480);
    built.Program(1, 0, 0, 5);
    built.Note(1, 10, 0, 60, 100, 100);
    built.Open(song);
    mix.ProgramSeen(0, 5);

    EXPECT_TRUE(mix.ChooseInstrument(0, 19));
    EXPECT_EQ(mix.ProgramOf(0), 19);
    std::vector<int> programs;
    const TMidiTrack* track = song.GetTrack(1);
    ASSERT_NE(track, nullptr);
    for (std::int32_t i = 0; i < track->Count(); ++i) {
        const TMidiEventData& e = track->GetBuffer()[i];
        if (e.Status == 0xC0) programs.push_back(e.Data[0]);
    }
    EXPECT_EQ(programs, (std::vector<int>{19}));

    // The dashes (entry 128) and anything outside the list are no program: nothing changes.
    EXPECT_FALSE(mix.ChooseInstrument(0, kNoProgram));
    EXPECT_FALSE(mix.ChooseInstrument(0, -1));
    EXPECT_EQ(mix.ProgramOf(0), 19);
}

TEST_F(ChannelMixTest, ChangingTheDefaultDeviceMovesTheChannelsThatFollowedIt) {
    mix.RestoreDevices(0, {});
    mix.SetChannelDevice(5, 7);  // a channel on a device of its own

    mix.SetDefaultDevice(-1);  // the MIDI mapper
    EXPECT_EQ(mix.DefaultDevice(), -1);
    EXPECT_EQ(outputs.DefaultOutputPort(), -1);
    EXPECT_EQ(mix.ChannelDevice(0), -1);
    EXPECT_EQ(mix.ChannelDevice(15), -1);
    EXPECT_EQ(mix.ChannelDevice(5), 7);

    mix.SetDefaultDevice(0);
    EXPECT_EQ(mix.ChannelDevice(0), 0);
    EXPECT_EQ(mix.ChannelDevice(5), 7);
    EXPECT_EQ(outputs.FChannelPort[5], 7);
}

}  // namespace
}  // namespace trovela::test
