// The channel mixer of the console, driven through its controls.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "console/instrument_names.h"
#include "console/ui/bar_indicator.h"
#include "console/ui/console_fixture.h"
#include "console/ui/note_display.h"
#include "platform/registry_store.h"
#include "settings/karaoke_settings.h"

namespace trovela::test {
namespace {

using MixerTest = ConsoleTest;

constexpr std::array<int, 16> kZeros{};

std::array<int, 16> Transpositions(TKFPlayer& console) {
    std::array<int, 16> out{};
    for (std::size_t c = 0; c < 16; ++c) out[c] = console.Player().FTranspose[c].load();
    return out;
}

std::array<int, 16> Velocities(TKFPlayer& console) {
    std::array<int, 16> out{};
    for (std::size_t c = 0; c < 16; ++c) out[c] = console.Player().FVelocityOffset[c].load();
    return out;
}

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

TEST_F(MixerTest, AllMutesEveryChannelAndAChannelBoxMakesItCurrent) {
    console->MuteBox(16)->click();
    for (int c = 0; c < 16; ++c) {
        EXPECT_TRUE(console->MuteBox(c)->isChecked()) << c;
        EXPECT_TRUE(console->Player().FMute[static_cast<std::size_t>(c)].load()) << c;
    }
    console->MuteBox(16)->click();
    for (int c = 0; c < 16; ++c) {
        EXPECT_FALSE(console->MuteBox(c)->isChecked()) << c;
        EXPECT_FALSE(console->Player().FMute[static_cast<std::size_t>(c)].load()) << c;
    }
    console->MuteBox(2)->click();
    EXPECT_TRUE(console->Player().FMute[2].load());
    EXPECT_EQ(console->FLyricChannel, 2);
    console->MuteBox(2)->click();
    EXPECT_FALSE(console->Player().FMute[2].load());
}

TEST_F(MixerTest, TransposingAllLeavesTheDrumChannelToItsOwnValue) {
    console->TranspA()->setValue(3);
    std::array<int, 16> expected;
    expected.fill(3);
    expected[9] = 0;  // channel 10 on screen
    EXPECT_EQ(Transpositions(*console), expected);
    EXPECT_EQ(console->LTranspA()->text(), "3");

    // Channel 10 chosen: the slider shows its own value, the label its effective one.
    console->CanalTransp()->setCurrentIndex(10);
    EXPECT_EQ(console->TranspA()->value(), 0);
    EXPECT_EQ(console->LTranspA()->text(), "3");
    console->TranspA()->setValue(2);
    EXPECT_EQ(console->Player().FTranspose[9].load(), 5);
    EXPECT_EQ(console->LTranspA()->text(), "5");
    EXPECT_EQ(console->Player().FTranspose[0].load(), 3) << "other channels keep theirs";
}

TEST_F(MixerTest, AChannelsTranspositionAddsToTheAllValue) {
    console->TranspA()->setValue(3);
    console->CanalTransp()->setCurrentIndex(5);
    console->TranspA()->setValue(-1);
    EXPECT_EQ(console->LTranspA()->text(), "2");
    EXPECT_EQ(console->Player().FTranspose[4].load(), 2);
    EXPECT_EQ(console->MidiData1.FTranspose[4], 2);

    // Back to "All" shows the All value; choosing channel 5 again shows 2 without a change.
    console->CanalTransp()->setCurrentIndex(0);
    EXPECT_EQ(console->TranspA()->value(), 3);
    EXPECT_EQ(console->LTranspA()->text(), "3");
    console->CanalTransp()->setCurrentIndex(5);
    EXPECT_EQ(console->TranspA()->value(), -1);
    EXPECT_EQ(console->LTranspA()->text(), "2");

    // A later move of "All" keeps channel 5's own offset.
    console->CanalTransp()->setCurrentIndex(0);
    console->TranspA()->setValue(4);
    EXPECT_EQ(console->Player().FTranspose[4].load(), 3);
}

TEST_F(MixerTest, ResettingTranspositionClearsEveryValueAndChoosesAll) {
    console->TranspA()->setValue(3);
    console->CanalTransp()->setCurrentIndex(5);
    console->TranspA()->setValue(-1);
    console->findChild<QPushButton*>("RTransp")->click();
    EXPECT_EQ(console->CanalTransp()->currentIndex(), 0);
    EXPECT_EQ(console->TranspA()->value(), 0);
    EXPECT_EQ(console->LTranspA()->text(), "0");
    EXPECT_EQ(Transpositions(*console), kZeros);
    // No hidden channel offset comes back with the next move.
    console->TranspA()->setValue(1);
    EXPECT_EQ(console->Player().FTranspose[4].load(), 1);
}

TEST_F(MixerTest, VelocityAllLowersEveryChannelDrumsIncluded) {
    console->VelocA()->setValue(-20);
    std::array<int, 16> expected;
    expected.fill(-20);
    EXPECT_EQ(Velocities(*console), expected);
    EXPECT_EQ(console->LVelocA()->text(), "-20");

    console->CanalVeloc()->setCurrentIndex(10);
    console->VelocA()->setValue(30);
    EXPECT_EQ(console->Player().FVelocityOffset[9].load(), 10);
    EXPECT_EQ(console->LVelocA()->text(), "10");

    console->findChild<QPushButton*>("rVeloc")->click();
    EXPECT_EQ(Velocities(*console), kZeros);
    EXPECT_EQ(console->CanalVeloc()->currentIndex(), 0);
}

TEST_F(MixerTest, AnInstrumentLabelOpensTheListOfNamesAndAChoiceChangesTheSong) {
    console->ResetConsole();
    console->InstrumentLabelClick(0);
    QListWidget* cool = console->Cool();
    ASSERT_TRUE(cool->isVisible() || !cool->isHidden());
    ASSERT_EQ(cool->count(), 129);
    EXPECT_EQ(cool->currentRow(), 128) << "the label's dashes are selected";

    console->CoolClick(19);
    EXPECT_TRUE(cool->isHidden());
    EXPECT_EQ(console->InstrumentLabel(0)->text(), "Church Organ");
    EXPECT_EQ(console->FProgramOf[0], 19);

    // The dashes are no program: choosing them changes nothing.
    console->InstrumentLabelClick(0);
    EXPECT_EQ(cool->currentRow(), 19);
    console->CoolClick(128);
    EXPECT_EQ(console->InstrumentLabel(0)->text(), "Church Organ");
    EXPECT_EQ(console->FProgramOf[0], 19);
}

TEST_F(MixerTest, ProgramChangesShowTheirNameExceptOnThePercussionChannel) {
    console->ResetConsole();
    console->ShowChannelEvent(Packed(0xC2, 40));
    console->ShowChannelEvent(Packed(0xC9, 16));
    EXPECT_EQ(console->InstrumentLabel(2)->text(), "Violin");
    EXPECT_EQ(console->InstrumentLabel(9)->text(), "Percussions");
    EXPECT_EQ(console->FProgramOf[2], 40);
    EXPECT_EQ(console->FProgramOf[9], 16);
}

TEST_F(MixerTest, BarsFollowPitchBendPanVolumeAndModulation) {
    // Each row: a played message and the bar that must show its value.
    console->ShowChannelEvent(Packed(0xE0, 0x00, 0x40));  // pitch bend centre
    EXPECT_EQ(console->PitchBar(0)->Position(), 8192);
    console->ShowChannelEvent(Packed(0xE1, 0x7F, 0x7F));  // highest bend
    EXPECT_EQ(console->PitchBar(1)->Position(), 16383);
    console->ShowChannelEvent(Packed(0xB3, 10, 20));  // pan
    EXPECT_EQ(console->PanBar(3)->Position(), 20);
    console->ShowChannelEvent(Packed(0xB3, 7, 77));  // volume
    EXPECT_EQ(console->VolumeBar(3)->Position(), 77);
    console->ShowChannelEvent(Packed(0xB3, 1, 5));  // modulation
    EXPECT_EQ(console->ModulationBar(3)->Position(), 5);
    console->ShowChannelEvent(Packed(0xB3, 11, 9));  // expression: not shown
    EXPECT_EQ(console->PanBar(3)->Position(), 20);
    EXPECT_EQ(console->VolumeBar(3)->Position(), 77);
    EXPECT_EQ(console->ModulationBar(3)->Position(), 5);
}

TEST_F(MixerTest, ResetConsoleStartsEverySongFromTheNeutralMixer) {
    console->MuteBox(16)->click();  // All muted: every song starts muted
    console->MuteBox(4)->click();   // channel 5 unmuted for this song only
    console->TranspA()->setValue(2);
    console->VelocA()->setValue(-5);
    console->TempoOffset()->setValue(7);
    console->ShowChannelEvent(Packed(0xE0, 0, 0));
    console->ShowChannelEvent(Packed(0xB0, 10, 1));
    console->ShowChannelEvent(Packed(0xB0, 1, 99));
    console->ShowChannelEvent(Packed(0xB0, 7, 33));
    console->ShowChannelEvent(Packed(0xC0, 3));

    console->ResetConsole();
    EXPECT_TRUE(console->MuteBox(4)->isChecked());
    EXPECT_TRUE(console->Player().FMute[4].load());
    EXPECT_EQ(Transpositions(*console), kZeros);
    EXPECT_EQ(Velocities(*console), kZeros);
    EXPECT_EQ(console->TempoOffset()->value(), 0);
    EXPECT_EQ(console->Player().GetDeltaT(), 0);
    EXPECT_EQ(console->PitchBar(0)->Position(), 8192);
    EXPECT_EQ(console->PanBar(0)->Position(), 64);
    EXPECT_EQ(console->ModulationBar(0)->Position(), 0);
    EXPECT_EQ(console->VolumeBar(0)->Position(), 33) << "volume bars keep their values";
    EXPECT_EQ(console->InstrumentLabel(0)->text(), "------------------");
    EXPECT_EQ(console->InstrumentLabel(9)->text(), "Percussions");
}

TEST_F(MixerTest, TheOutputChoiceListsTheDevicesThenTheMapper) {
    QComboBox* choice = console->OutputChoice();
    ASSERT_EQ(choice->count(), 2);
    EXPECT_EQ(choice->itemText(0), "Trovela Capture");
    EXPECT_EQ(choice->itemText(1), "Midi Mapper");
    EXPECT_EQ(console->PortLabel(0)->text(), "Trovela Capture");
}

TEST_F(MixerTest, ChoosingTheMapperForOneChannelShowsAndStoresIt) {
    RegistryStore store;
    store.SetFilePath(Path("registry.reg"));
    console->SetRegistry(&store);

    console->PortLabelClick(2);
    ASSERT_EQ(console->Cool()->count(), 2);
    EXPECT_EQ(console->Cool()->currentRow(), 0);
    console->CoolClick(1);
    EXPECT_EQ(console->PortLabel(2)->text(), "Midi Mapper");
    EXPECT_EQ(console->PortLabel(3)->text(), "Trovela Capture");
    EXPECT_EQ(console->ChannelDevice(2), -1);
    EXPECT_EQ(store.ReadInteger("Kara", "outport2"), -1);
    EXPECT_EQ(store.ReadInteger("Kara", "outport3"), 0);
    EXPECT_EQ(store.ReadInteger("Kara", "outport"), 0);
}

TEST_F(MixerTest, ChangingTheOutputMovesTheChannelsThatFollowedTheDefault) {
    RegistryStore store;
    store.SetFilePath(Path("registry.reg"));
    console->SetRegistry(&store);
    console->TrackOutputs1.FChannelPort[5] = 7;  // a channel on a device of its own

    console->SelectOutput(1);  // "Midi Mapper"
    EXPECT_EQ(console->TrackOutputs1.DefaultOutputPort(), -1);
    EXPECT_EQ(console->ChannelDevice(0), -1);
    EXPECT_EQ(console->ChannelDevice(15), -1);
    EXPECT_EQ(console->ChannelDevice(5), 7);
    EXPECT_EQ(store.ReadInteger("Kara", "outport"), 1);
    EXPECT_EQ(store.ReadInteger("Kara", "outport0"), -1);
    EXPECT_EQ(store.ReadInteger("Kara", "outport5"), 7);

    console->SelectOutput(0);
    EXPECT_EQ(console->TrackOutputs1.DefaultOutputPort(), 0);
    EXPECT_EQ(console->ChannelDevice(0), 0);
    EXPECT_EQ(console->PortLabel(0)->text(), "Trovela Capture");
}

TEST_F(MixerTest, OptionsAreStoredAsTheyChangeAndReadBackFromTheSettings) {
    RegistryStore store;
    store.SetFilePath(Path("registry.reg"));
    console->SetRegistry(&store);
    console->SysexBox()->click();
    console->StartPausedBox()->click();
    EXPECT_EQ(store.ReadInteger("Kara", "sysex"), console->SysexBox()->isChecked() ? 1 : 0);
    EXPECT_EQ(console->Player().Sysex(), console->SysexBox()->isChecked());
    EXPECT_EQ(store.ReadInteger("Kara", "sinp"), 1);

    KaraSettings settings;
    settings.startPaused = false;
    settings.sendSysex = true;
    settings.autoCloseConsole = true;
    settings.outport = 1;
    settings.channelPorts.fill(-1);
    settings.channelPorts[3] = 0;
    settings.resetKind = 2;
    console->ApplyKaraSettings(settings);
    EXPECT_FALSE(console->StartPausedBox()->isChecked());
    EXPECT_TRUE(console->Player().Sysex());
    EXPECT_TRUE(console->Autoclose1()->isChecked());
    EXPECT_EQ(console->OutputChoice()->currentIndex(), 1);
    EXPECT_EQ(console->TrackOutputs1.DefaultOutputPort(), -1);
    EXPECT_EQ(console->PortLabel(3)->text(), "Trovela Capture");
    EXPECT_EQ(console->PortLabel(4)->text(), "Midi Mapper");
    EXPECT_EQ(console->SynthReset(), 2);

    KaraSettings stored;
    console->StoreKaraSettings(stored);
    EXPECT_EQ(stored.outport, 1);
    EXPECT_EQ(stored.channelPorts, settings.channelPorts);
    EXPECT_TRUE(stored.sendSysex);
    EXPECT_TRUE(stored.autoCloseConsole);
    EXPECT_EQ(stored.resetKind, 2);
}

TEST_F(MixerTest, TheNoteDisplayDrawsNotesInTheirChannelColour) {
    console->show();
    const QImage& image = console->PNote()->Image();
    const auto at = [](int channel, int key) {
        return QPoint(channel * 16 + 8, TNoteDisplay::KeyRow(key));
    };
    // Each row: a message, where its bar is, and the colour the bar must have.
    struct Row {
        std::uint32_t Message;
        int Channel, Key;
        QColor Color;
    };
    const std::vector<Row> rows = {
        {Packed(0x90, 60, 100), 0, 60, QColor(0xFF, 0, 0)},         // loud: full red
        {Packed(0x93, 0, 64), 3, 0, QColor(0x2F, 0x2F, 0xFF)},      // key 0 at the bottom
        {Packed(0x93, 127, 63), 3, 127, QColor(0x2F, 0x2F, 0x7F)},  // soft: half blue
        {Packed(0x9E, 40, 10), 14, 40, QColor(0x7F, 0x7F, 0x7F)},   // channel 15: white, half
        {Packed(0x90, 60, 0), 0, 60, QColor(Qt::black)},            // velocity 0: off
        {Packed(0x83, 0, 0), 3, 0, QColor(Qt::black)},              // note-off
    };
    for (const Row& row : rows) {
        console->ShowChannelEvent(row.Message);
        EXPECT_EQ(image.pixelColor(at(row.Channel, row.Key)), row.Color) << std::hex << row.Message;
        EXPECT_EQ(image.pixelColor(at(row.Channel, row.Key) + QPoint(0, 1)), row.Color);
    }
    EXPECT_EQ(TNoteDisplay::KeyRow(0), 254);
    EXPECT_EQ(TNoteDisplay::KeyRow(127), 0);

    // A hidden console draws nothing; clearing repaints black with the separators.
    console->hide();
    console->ShowChannelEvent(Packed(0x91, 50, 100));
    EXPECT_EQ(image.pixelColor(at(1, 50)), QColor(Qt::black));
    console->show();
    console->ShowChannelEvent(Packed(0x91, 50, 100));
    console->PNote()->Clear();
    EXPECT_EQ(image.pixelColor(at(1, 50)), QColor(Qt::black));
    int maroon = 0;
    for (int y = 0; y < 4; ++y) maroon += image.pixelColor(QPoint(16, y)) == QColor(0x80, 0, 0);
    EXPECT_GT(maroon, 0) << "the dotted separator is back";
}

}  // namespace
}  // namespace trovela::test
