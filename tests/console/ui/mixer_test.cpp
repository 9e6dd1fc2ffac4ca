// The console's mixer controls over the session's channel mix: what the boxes, sliders,
// labels, lists and bars show and what they change. The mix's rules themselves are tested
// without a window in tests/console/channel_mix_test.cpp.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "console/ui/bar_indicator.h"
#include "console/ui/console_fixture.h"
#include "console/ui/note_display.h"
#include "platform/registry_store.h"
#include "settings/karaoke_settings.h"

namespace trovela::test {
namespace {

using MixerTest = ConsoleTest;

TEST_F(MixerTest, TheMuteBoxesChangeTheMixAndShowIt) {
    // Box 16 stands for all the channels, while 0 to 15 are single ones. click() acts as a user
    // would and emits the clicked signal, which setChecked() does not.
    console->MuteBox(16)->click();
    for (int c = 0; c < 16; ++c) {
        EXPECT_TRUE(console->MuteBox(c)->isChecked()) << c;
        EXPECT_TRUE(Player().FMute[static_cast<std::size_t>(c)].load()) << c;
    }
    console->MuteBox(16)->click();
    for (int c = 0; c < 16; ++c) EXPECT_FALSE(console->MuteBox(c)->isChecked()) << c;
    EXPECT_FALSE(Session().Mix().AllMuted());

    console->MuteBox(2)->click();
    EXPECT_TRUE(Player().FMute[2].load());
    EXPECT_EQ(Session().LyricChannel(), 2) << "the clicked channel becomes current";
    console->MuteBox(2)->click();
    EXPECT_FALSE(Player().FMute[2].load());

    // Changes the mix makes on its own show in the boxes too.
    Session().Mix().SetAllMuted(true);
    // The mix was changed directly, without a click, so the boxes catch up when the console is
    // reset.
    console->ResetConsole();
    EXPECT_TRUE(console->MuteBox(16)->isChecked());
    EXPECT_TRUE(console->MuteBox(7)->isChecked());
}

TEST_F(MixerTest, TheOffsetControlsShowTheStoredAndEffectiveValues) {
    // The transposition and velocity controls work alike over their own offset.
    struct Controls {
        QSlider* Slider;
        QComboBox* Choice;
        QLabel* Label;
        // The object name of the reset button, used to look it up among the console's children.
        const char* Reset;
        // The mix's own record, read to confirm that the slider's value is stored and not merely
        // displayed.
        const TChannelOffset* Offset;
    };
    const std::vector<Controls> rows = {
        {console->TranspA(), console->CanalTransp(), console->LTranspA(), "RTransp",
         &Session().Mix().Transposition()},
        {console->VelocA(), console->CanalVeloc(), console->LVelocA(), "rVeloc",
         &Session().Mix().Velocity()},
    };
    for (const Controls& row : rows) {
        SCOPED_TRACE(row.Reset);
        // Choice 0 holds the offset shared by the channels, and choices 1 to 16 hold a channel's
        // own, so choice 5 is channel index 4.
        row.Slider->setValue(3);
        EXPECT_EQ(row.Label->text(), "3");
        row.Choice->setCurrentIndex(5);
        EXPECT_EQ(row.Slider->value(), 0) << "channel 5's own value, nothing applied";
        EXPECT_EQ(row.Label->text(), "3") << "its effective value";
        row.Slider->setValue(-1);
        // The effective value is the shared offset plus the channel's own: 3 + -1 = 2. The slider
        // shows only the part that belongs to the current choice.
        EXPECT_EQ(row.Label->text(), "2");
        EXPECT_EQ(row.Offset->Stored(5), -1);
        row.Choice->setCurrentIndex(0);
        EXPECT_EQ(row.Slider->value(), 3);
        EXPECT_EQ(row.Label->text(), "3");

        // The reset clears the channel's own offset as well as the shared one, and moves the
        // choice back to 0.
        console->findChild<QPushButton*>(row.Reset)->click();
        EXPECT_EQ(row.Choice->currentIndex(), 0);
        EXPECT_EQ(row.Slider->value(), 0);
        EXPECT_EQ(row.Label->text(), "0");
        EXPECT_EQ(row.Offset->Stored(5), 0);
    }
    // Index 4 is the channel edited through choice 5, so the player has to have received the reset
    // too.
    EXPECT_EQ(Player().FTranspose[4].load(), 0);
    EXPECT_EQ(Player().FVelocityOffset[4].load(), 0);
}

TEST_F(MixerTest, AnInstrumentLabelOpensTheListOfNamesAndAChoiceChangesTheSong) {
    console->ResetConsole();
    console->InstrumentLabelClick(0);
    QListWidget* cool = console->Cool();
    // isVisible() is false while the parent window is not shown, as here. isHidden() reports only
    // whether the list itself was hidden, so the second condition decides.
    ASSERT_TRUE(cool->isVisible() || !cool->isHidden());
    // 128 program names in rows 0 to 127, then the dashes in row 128. Row and program number are
    // therefore the same, and the dashes fall outside the program range.
    ASSERT_EQ(cool->count(), 129);
    EXPECT_EQ(cool->currentRow(), 128) << "the label's dashes are selected";

    console->CoolClick(19);
    EXPECT_TRUE(cool->isHidden());
    EXPECT_EQ(console->InstrumentLabel(0)->text(), "Church Organ");
    EXPECT_EQ(Session().Mix().ProgramOf(0), 19);

    // The dashes are no program: choosing them changes nothing.
    console->InstrumentLabelClick(0);
    // The list opens on the current program, so choosing the dashes next is a real change of row.
    EXPECT_EQ(cool->currentRow(), 19);
    console->CoolClick(128);
    EXPECT_EQ(console->InstrumentLabel(0)->text(), "Church Organ");
    EXPECT_EQ(Session().Mix().ProgramOf(0), 19);
}

TEST_F(MixerTest, ProgramChangesShowTheirNameExceptOnThePercussionChannel) {
    console->ResetConsole();
    console->ShowChannelEvent(Packed(0xC2, 40));
    // The low four bits of the status give the channel: 0xC9 is index 9, the percussion channel.
    // Its label stays fixed, yet the program is still recorded in the mix.
    console->ShowChannelEvent(Packed(0xC9, 16));
    EXPECT_EQ(console->InstrumentLabel(2)->text(), "Violin");
    EXPECT_EQ(console->InstrumentLabel(9)->text(), "Percussions");
    EXPECT_EQ(Session().Mix().ProgramOf(2), 40);
    EXPECT_EQ(Session().Mix().ProgramOf(9), 16);
}

TEST_F(MixerTest, BarsFollowPitchBendPanVolumeAndModulation) {
    // Each row: a played message and the bar that must show its value.
    console->ShowChannelEvent(Packed(0xE0, 0x00, 0x40));  // pitch bend centre
    // A pitch bend joins two 7-bit halves, low half first: 0x40 * 128 + 0x00 = 8192. The highest
    // is 0x7F * 128 + 0x7F = 16383.
    EXPECT_EQ(console->PitchBar(0)->Position(), 8192);
    console->ShowChannelEvent(Packed(0xE1, 0x7F, 0x7F));  // highest bend
    EXPECT_EQ(console->PitchBar(1)->Position(), 16383);
    console->ShowChannelEvent(Packed(0xB3, 10, 20));  // pan
    EXPECT_EQ(console->PanBar(3)->Position(), 20);
    console->ShowChannelEvent(Packed(0xB3, 7, 77));  // volume
    EXPECT_EQ(console->VolumeBar(3)->Position(), 77);
    console->ShowChannelEvent(Packed(0xB3, 1, 5));  // modulation
    EXPECT_EQ(console->ModulationBar(3)->Position(), 5);
    // An unhandled controller must not leak into a neighbouring bar, so the three earlier values
    // are checked again.
    console->ShowChannelEvent(Packed(0xB3, 11, 9));  // expression: not shown
    EXPECT_EQ(console->PanBar(3)->Position(), 20);
    EXPECT_EQ(console->VolumeBar(3)->Position(), 77);
    EXPECT_EQ(console->ModulationBar(3)->Position(), 5);
}

TEST_F(MixerTest, ResetConsoleStartsEverySongFromTheNeutralMixer) {
    // The two mutes have different lifetimes. The all-muted setting survives a reset and is
    // applied again, while the single unmuting of channel 5 is lost.
    console->MuteBox(16)->click();  // All muted: every song starts muted
    console->MuteBox(4)->click();   // channel 5 unmuted for this song only
    console->TranspA()->setValue(2);
    console->VelocA()->setValue(-5);
    console->TempoOffset()->setValue(7);
    // These messages move the bars and the label of channel 0 away from their neutral state, so
    // the checks after the reset cannot pass by default.
    console->ShowChannelEvent(Packed(0xE0, 0, 0));
    console->ShowChannelEvent(Packed(0xB0, 10, 1));
    console->ShowChannelEvent(Packed(0xB0, 1, 99));
    console->ShowChannelEvent(Packed(0xB0, 7, 33));
    console->ShowChannelEvent(Packed(0xC0, 3));

    console->ResetConsole();
    EXPECT_TRUE(console->MuteBox(4)->isChecked());
    EXPECT_TRUE(Player().FMute[4].load());
    EXPECT_EQ(console->TranspA()->value(), 0);
    EXPECT_EQ(console->LTranspA()->text(), "0");
    EXPECT_EQ(console->VelocA()->value(), 0);
    EXPECT_EQ(Player().FTranspose[0].load(), 0);
    EXPECT_EQ(Player().FVelocityOffset[0].load(), 0);
    EXPECT_EQ(console->TempoOffset()->value(), 0);
    EXPECT_EQ(Player().GetDeltaT(), 0);
    EXPECT_EQ(console->PitchBar(0)->Position(), 8192);
    // Pan returns to its centre of 64 and modulation to 0.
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
    // A channel's port label starts on the default device, which is the first in the list.
    EXPECT_EQ(console->PortLabel(0)->text(), "Trovela Capture");
}

TEST_F(MixerTest, ChoosingTheMapperForOneChannelShowsAndStoresIt) {
    RegistryStore store;
    store.SetFilePath(Path("registry.reg"));
    console->SetRegistry(&store);

    // The port labels open the same list widget as the instrument labels. The last label clicked
    // decides what a chosen row means, so here the list has 2 rows and not 129.
    console->PortLabelClick(2);
    ASSERT_EQ(console->Cool()->count(), 2);
    EXPECT_EQ(console->Cool()->currentRow(), 0);
    console->CoolClick(1);
    EXPECT_EQ(console->PortLabel(2)->text(), "Midi Mapper");
    EXPECT_EQ(console->PortLabel(3)->text(), "Trovela Capture");
    // Row 1 is the mapper, which has no place among the devices and is held as device -1.
    EXPECT_EQ(Session().Mix().ChannelDevice(2), -1);
    EXPECT_EQ(store.ReadInteger("Kara", "outport2"), -1);
    EXPECT_EQ(store.ReadInteger("Kara", "outport3"), 0);
    // The choice for one channel leaves the general output at its old value.
    EXPECT_EQ(store.ReadInteger("Kara", "outport"), 0);
}

TEST_F(MixerTest, ChangingTheOutputShowsAndStoresEveryChannelsDevice) {
    RegistryStore store;
    store.SetFilePath(Path("registry.reg"));
    console->SetRegistry(&store);
    // Device 7 differs from the default, so the channel must keep it when the output changes.
    Session().Mix().SetChannelDevice(5, 7);  // a channel on a device of its own

    console->SelectOutput(1);  // "Midi Mapper"
    EXPECT_EQ(Session().Mix().DefaultDevice(), -1);
    EXPECT_EQ(console->PortLabel(0)->text(), "Midi Mapper");
    // The general entry stores the row in the output list, while the channel entries store device
    // numbers. The mapper is therefore 1 here and -1 on the next line.
    EXPECT_EQ(store.ReadInteger("Kara", "outport"), 1);
    EXPECT_EQ(store.ReadInteger("Kara", "outport0"), -1);
    // Channel 5 was set on the mix without storing it. The new output writes the channels' devices
    // to the registry, and its 7 appears with them.
    EXPECT_EQ(store.ReadInteger("Kara", "outport5"), 7);

    console->SelectOutput(0);
    EXPECT_EQ(Session().Mix().DefaultDevice(), 0);
    EXPECT_EQ(console->PortLabel(0)->text(), "Trovela Capture");
    EXPECT_EQ(store.ReadInteger("Kara", "outport15"), 0);
}

TEST_F(MixerTest, OptionsAreStoredAsTheyChangeAndReadBackFromTheSettings) {
    RegistryStore store;
    store.SetFilePath(Path("registry.reg"));
    console->SetRegistry(&store);
    console->SysexBox()->click();
    console->StartPausedBox()->click();
    // The expected value follows the box, so the check holds whichever state the box started in.
    EXPECT_EQ(store.ReadInteger("Kara", "sysex"), console->SysexBox()->isChecked() ? 1 : 0);
    EXPECT_EQ(Player().Sysex(), console->SysexBox()->isChecked());
    EXPECT_EQ(store.ReadInteger("Kara", "sinp"), 1);
    EXPECT_TRUE(Session().StartPausedOption());

    KaraSettings settings;
    settings.startPaused = false;
    settings.sendSysex = true;
    settings.autoCloseConsole = true;
    // A list row again: 1 selects the mapper, which the mix then reports as device -1.
    settings.outport = 1;
    settings.channelPorts.fill(-1);
    // One channel on another device shows that applying the general output does not overwrite the
    // single ports.
    settings.channelPorts[3] = 0;
    settings.resetKind = 2;
    console->ApplyKaraSettings(settings);
    EXPECT_FALSE(console->StartPausedBox()->isChecked());
    EXPECT_FALSE(Session().StartPausedOption());
    EXPECT_TRUE(Player().Sysex());
    EXPECT_TRUE(console->Autoclose1()->isChecked());
    EXPECT_EQ(console->OutputChoice()->currentIndex(), 1);
    EXPECT_EQ(Session().Mix().DefaultDevice(), -1);
    EXPECT_EQ(console->PortLabel(3)->text(), "Trovela Capture");
    EXPECT_EQ(console->PortLabel(4)->text(), "Midi Mapper");
    EXPECT_EQ(Session().ResetKind(), 2);

    // A fresh object, so the values compared below can only have come from the console.
    KaraSettings stored;
    console->StoreKaraSettings(stored);
    EXPECT_EQ(stored.outport, 1);
    EXPECT_EQ(stored.channelPorts, settings.channelPorts);
    EXPECT_TRUE(stored.sendSysex);
    EXPECT_TRUE(stored.autoCloseConsole);
    EXPECT_EQ(stored.resetKind, 2);
}

TEST_F(MixerTest, TheNoteDisplayDrawsNotesInTheirChannelColour) {
    // Notes are drawn only while the console is visible, so it is shown first.
    console->show();
    // Kept as a reference so that later drawing is seen; a copy of the image would stay as it was.
    const QImage& image = console->PNote()->Image();
    const auto at = [](int channel, int key) {
        // A channel takes a column 16 pixels wide, and adding 8 aims at its middle: channel 3 is
        // read at x = 56.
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
    // The order matters: the last two rows turn off notes that earlier rows drew, so black there
    // proves erasing. Velocities 64 and 63 mark the border between the full and the half colour.
    for (const Row& row : rows) {
        console->ShowChannelEvent(row.Message);
        EXPECT_EQ(image.pixelColor(at(row.Channel, row.Key)), row.Color) << std::hex << row.Message;
        // A bar is two pixels high, so the row below must have the same colour.
        EXPECT_EQ(image.pixelColor(at(row.Channel, row.Key) + QPoint(0, 1)), row.Color);
    }
    // Two rows per key with the highest key on top: (127 - 0) * 2 = 254 for key 0, and 0 for key
    // 127.
    EXPECT_EQ(TNoteDisplay::KeyRow(0), 254);
    EXPECT_EQ(TNoteDisplay::KeyRow(127), 0);

    // A hidden console draws nothing; clearing repaints black with the separators.
    console->hide();
    console->ShowChannelEvent(Packed(0x91, 50, 100));
    EXPECT_EQ(image.pixelColor(at(1, 50)), QColor(Qt::black));
    console->show();
    console->ShowChannelEvent(Packed(0x91, 50, 100));
    // The note was drawn just before, so the black pixel after this call shows that the display
    // was cleared.
    console->PNote()->Clear();
    EXPECT_EQ(image.pixelColor(at(1, 50)), QColor(Qt::black));
    int maroon = 0;
    // The separator between channels 0 and 1 runs at x = 16. It is dotted, so a single pixel could
    // fall in a gap; four rows are scanned and one maroon pixel is enough.
    for (int y = 0; y < 4; ++y) maroon += image.pixelColor(QPoint(16, y)) == QColor(0x80, 0, 0);
    EXPECT_GT(maroon, 0) << "the dotted separator is back";

    // Silencing the notes clears the display too.
    console->ShowChannelEvent(Packed(0x91, 50, 100));
    console->SilenceNotes();
    EXPECT_EQ(image.pixelColor(at(1, 50)), QColor(Qt::black));
}

}  // namespace
}  // namespace trovela::test
