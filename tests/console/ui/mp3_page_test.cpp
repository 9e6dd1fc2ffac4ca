// The console's MP3 page off screen: its faders and boxes write the output filter's
// settings and the stored values, command the player once it is loaded, keep the equalizer
// table, and read the stored values back; the console shows it for MP3 songs.

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/recording_mp3_player.h"
#include "console/ui/mp3_page.h"
#include "console/ui/player_console.h"
#include "platform/registry_store.h"
#include "platform/ui/qt_message_poster.h"
#include "settings/karaoke_settings.h"
#include "settings/library_settings.h"

namespace trovela {
namespace {

using test::TRecordingPlayer;

// Wires a fresh page to a store and a recording player for each test. The filter is left
// unattached, so a test that looks at filter values has to call SetFilter first.
class Mp3PageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        page.SetRegistry(&store);
        page.SetPlayer(&player);
    }
    // Empty when the value was never written, which lets a test tell "not stored" from a stored 0.
    std::optional<std::int32_t> Stored(const char* name) const {
        return store.ReadInteger(kKaraKey, name);
    }
    // Sent straight to the widget without an event loop: sendEvent returns after the handler has
    // run, so the caller can check the result on its next line, and the page need not be visible.
    void DoubleClick(QWidget* widget) {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    // The page is handed the addresses of the store, the player and, in some tests, the filter.
    // Declared last, it is destroyed first, while the objects it points to still exist.
    RegistryStore store;
    TRecordingPlayer player;
    TMp3FilterSettings filter;
    TMp3Page page;
};

TEST_F(Mp3PageTest, EffectControlsWriteTheFilterAndTheirStoredValues) {
    page.SetFilter(&filter);
    struct Case {
        const char* stored;
        std::function<void()> act;
        std::function<int()> filterValue;
        int expected;
    };
    // The rows run in order on one page, so a later row starts from what the earlier ones left.
    // "fader19" appears twice for that reason: 180 passes unchanged, then a request for 20 arrives
    // as 50 in both the filter and the store, showing the lower limit.
    const std::vector<Case> cases = {
        {"removevocal", [&] { page.VocalBox()->setChecked(true); }, [&] { return int(filter.VocalRemove.load()); }, 1},
        {"fader21", [&] { page.VocalFader()->setValue(35); }, [&] { return filter.VocalAmount.load(); }, 35},
        {"echo", [&] { page.EchoBox()->setChecked(true); }, [&] { return int(filter.EchoOn.load()); }, 1},
        {"fader19", [&] { page.EchoFader()->setValue(180); }, [&] { return filter.EchoSpeedLevel.load(); }, 180},
        {"volv", [&] { page.GainFader()->setValue(150); }, [&] { return filter.EffectGain.load(); }, 150},
        {"fader19", [&] { page.EchoFader()->setValue(20); }, [&] { return filter.EchoSpeedLevel.load(); }, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        c.act();
        // The filter is read after the control has moved, and the same number is then expected in
        // the store: a limited value must not be stored as it was asked for.
        EXPECT_EQ(c.filterValue(), c.expected);
        EXPECT_EQ(Stored(c.stored), c.expected);
    }
    // None of them is a player command: the filter reads its settings itself.
    EXPECT_TRUE(player.calls.empty());
}

TEST_F(Mp3PageTest, TheGainFaderShows80UntilMovedOrLoadedWhileTheFilterKeeps100) {
    page.SetFilter(&filter);
    EXPECT_EQ(page.GainFader()->value(), 80);
    EXPECT_EQ(filter.EffectGain.load(), 100);
    KaraSettings s;
    page.ApplyKaraSettings(s);  // nothing stored yet
    EXPECT_EQ(page.GainFader()->value(), 80);
    EXPECT_EQ(filter.EffectGain.load(), 100);
    KaraSettings back;
    // A value that neither the fader (80) nor the filter (100) holds. Getting 100 back proves that
    // StoreKaraSettings overwrote it and took the filter's gain, not the fader's position.
    back.effectGain = 7;
    page.StoreKaraSettings(back);
    EXPECT_EQ(back.effectGain, 100);
    EXPECT_FALSE(Stored("volv"));

    // With 130 in both the store and the settings, applying them brings fader and filter to the
    // same number and ends the 80 against 100 difference.
    store.CreateKey(kKaraKey);
    store.WriteInteger(kKaraKey, "volv", 130);
    s.effectGain = 130;
    page.ApplyKaraSettings(s);
    EXPECT_EQ(page.GainFader()->value(), 130);
    EXPECT_EQ(filter.EffectGain.load(), 130);
}

TEST_F(Mp3PageTest, EqualizerFadersChangeTheTableAndThePlayerHearsItOnlyWhileActive) {
    // Loaded from the start, so the silence checked below comes from the unchecked "Active" box
    // and not from an absent song.
    player.loaded = true;
    // Fader n writes two entries of the 64, n and n + 32: fader 0 sets 0 and 32, fader 15 sets 15
    // and 47. The table and its stored copy change even while the equalizer is inactive.
    page.EqualizerFader(0)->setValue(60);
    page.EqualizerFader(15)->setValue(-40);
    EXPECT_TRUE(player.calls.empty());
    EXPECT_EQ(page.Equalizer().Table()[0], 60);
    EXPECT_EQ(page.Equalizer().Table()[32], 60);
    EXPECT_EQ(page.Equalizer().Table()[47], -40);
    const auto stored = store.ReadBinary(kKaraKey, "equalizer");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 64u);
    // One signed byte per entry. Without the cast, an unsigned byte holding -40 would compare as
    // 216.
    EXPECT_EQ(static_cast<std::int8_t>((*stored)[15]), -40);
    EXPECT_EQ(static_cast<std::int8_t>((*stored)[32]), 60);

    // "Active" applies the moved faders at once; unchecked the player hears a flat table.
    page.ActiveBox()->setChecked(true);
    // The recorded text shows two levels of the table that was sent; here they follow faders 0 and
    // 15.
    EXPECT_EQ(player.calls, std::vector<std::string>{"equalizer 60 -40"});
    EXPECT_EQ(Stored("activequalizer"), 1);
    page.EqualizerFader(0)->setValue(10);
    EXPECT_EQ(player.calls.back(), "equalizer 10 -40");
    page.ActiveBox()->setChecked(false);
    EXPECT_EQ(player.calls.back(), "equalizer 0 0");
    EXPECT_EQ(Stored("activequalizer"), 0);
    EXPECT_EQ(page.Equalizer().Table()[0], 10);  // the table is kept

    // "Reset" moves every fader to 0, each change running as a move does.
    page.ActiveBox()->setChecked(true);
    // Checking "Active" has just sent the table once more; that call is dropped so that the list
    // below holds the reset's calls alone.
    player.calls.clear();
    page.ResetButton()->click();
    for (int n = 0; n < 16; ++n) EXPECT_EQ(page.EqualizerFader(n)->value(), 0);
    // Two calls, not sixteen: a slider set to the value it already has emits no change, and
    // fourteen faders are at 0 already. Fader 0 goes first, so -40 is still in the first call.
    EXPECT_EQ(player.calls, (std::vector<std::string>{"equalizer 0 -40", "equalizer 0 0"}));
    EXPECT_EQ(page.Equalizer().Table(), TMp3Equalizer::Flat());
}

TEST_F(Mp3PageTest, VolumeBalancePitchAndOutputCommandTheLoadedPlayerOnly) {
    // Before the first song the player is not loaded: the page keeps the values.
    page.VolumeFader()->setValue(40);
    page.DirectSoundBox()->setChecked(true);
    EXPECT_TRUE(player.calls.empty());
    EXPECT_EQ(Stored("dsound"), 1);
    // The pitch fader follows the DirectSound box: enabled while it is checked, disabled again
    // once it is cleared further down.
    EXPECT_TRUE(page.PitchFader()->isEnabled());
    page.PitchFader()->setValue(1200);
    EXPECT_EQ(page.PitchFader()->toolTip(), QStringLiteral("1200"));
    page.KeyBox()->setValue(-2);
    page.TempoBox()->setValue(90);
    // Values set before loading reach the player this way: StartOptions gathers them from the
    // controls, and its argument becomes startPaused.
    const TMp3StartOptions options = page.StartOptions(true);
    EXPECT_EQ(options.volume, 40);
    EXPECT_EQ(options.pitch, 1200);
    EXPECT_EQ(options.key, -2);
    EXPECT_EQ(options.tempo, 90);
    EXPECT_TRUE(options.directSound);
    EXPECT_TRUE(options.startPaused);
    EXPECT_TRUE(player.calls.empty());

    player.loaded = true;
    page.VolumeFader()->setValue(55);
    page.BalanceFader()->setValue(20);
    page.PitchFader()->setValue(900);
    page.DirectSoundBox()->setChecked(false);
    page.KeyBox()->setValue(3);
    page.TempoBox()->setValue(120);
    EXPECT_FALSE(page.PitchFader()->isEnabled());
    // One command per control, in the order they were moved. Volume and balance share the "volume"
    // command, with balance first and volume second, and -1 in the places the moved fader does not
    // set.
    EXPECT_EQ(player.calls,
              (std::vector<std::string>{"volume -1 55 -1", "volume 20 -1 -1", "pitch 900",
                                        "output /dev/wave/0", "key 3", "tempo 120"}));
    // Double clicks put the balance and the echo speed back at rest.
    player.calls.clear();
    // Moved away from 100 first, so the double click has something to undo.
    page.EchoFader()->setValue(170);
    DoubleClick(page.BalanceFader());
    DoubleClick(page.EchoFader());
    EXPECT_EQ(page.BalanceFader()->value(), 50);
    EXPECT_EQ(page.EchoFader()->value(), 100);
    // The echo fader moved twice since the list was cleared and left no trace here, because its
    // value goes to the filter. The one call is the balance going from 20 to 50.
    EXPECT_EQ(player.calls, std::vector<std::string>{"volume 50 -1 -1"});
    // The player's own level reports move the faders without sending them back.
    player.calls.clear();
    // Sending these back would answer the player's report with a new command, so the faders must
    // move silently.
    page.ShowVolume(33);
    page.ShowBalance(70);
    EXPECT_EQ(page.VolumeFader()->value(), 33);
    EXPECT_EQ(page.BalanceFader()->value(), 70);
    EXPECT_TRUE(player.calls.empty());
}

TEST_F(Mp3PageTest, StoredValuesComeBackOnTheControlsWithoutBeingWrittenAgain) {
    page.SetFilter(&filter);
    KaraSettings s;
    // A ramp from -32 to 31 makes all 64 entries different. If setting the faders ran their normal
    // handling, fader 0 at -32 would also overwrite entry 32, which is stored as 0, and the
    // comparison with the whole table would fail.
    for (int n = 0; n < 64; ++n) s.equalizer[static_cast<std::size_t>(n)] = static_cast<std::int8_t>(n - 32);
    s.equalizerActive = true;
    s.vocalRemove = true;
    s.vocalAmount = 45;
    s.echo = true;
    s.echoSpeedLevel = 150;
    s.directSound = true;
    page.ApplyKaraSettings(s);
    for (int n = 0; n < 16; ++n) EXPECT_EQ(page.EqualizerFader(n)->value(), n - 32);
    // Right bands and bands 16 to 31 stay as stored, not as the faders wrote them.
    EXPECT_EQ(page.Equalizer().Table(), s.equalizer);
    EXPECT_TRUE(page.ActiveBox()->isChecked());
    EXPECT_TRUE(page.VocalBox()->isChecked());
    EXPECT_EQ(filter.VocalAmount.load(), 45);
    EXPECT_TRUE(filter.EchoOn.load());
    EXPECT_EQ(filter.EchoSpeedLevel.load(), 150);
    EXPECT_TRUE(page.PitchFader()->isEnabled());
    EXPECT_TRUE(store.ValueNames(kKaraKey).empty());  // loading writes nothing

    // Starts from default settings, so the values below can have come from the page alone.
    KaraSettings back;
    page.StoreKaraSettings(back);
    EXPECT_EQ(back.equalizer, s.equalizer);
    EXPECT_EQ(back.vocalAmount, 45);
    EXPECT_EQ(back.echoSpeedLevel, 150);
    EXPECT_TRUE(back.directSound);
    EXPECT_TRUE(back.echo);
    EXPECT_TRUE(back.equalizerActive);
}

TEST_F(Mp3PageTest, TheStreamLineAndNameShowAndClear) {
    page.ShowName("/songs/été.mp3");
    // 44100 Hz is shown in thousands as 44.1, and the last argument, mode 3, reads as MONO, the
    // single channel mode of an MPEG frame header.
    page.ShowStreamInfo(1, 3, 192, 44100, 3);
    EXPECT_EQ(page.NameLabel()->text(), QStringLiteral("/songs/été.mp3"));
    EXPECT_EQ(page.FrequencyLabel()->text(),
              QStringLiteral("44.1 Khz  MPEG Level: 1  MPEG Layer: 3  BitRate: 192  Mode:  MONO"));
    page.ClearLabels();
    EXPECT_TRUE(page.NameLabel()->text().isEmpty());
    EXPECT_TRUE(page.FrequencyLabel()->text().isEmpty());
}

TEST(ConsoleMp3Page, TheConsoleHoldsThePageAsItsSecondTabWithItsStoredValues) {
    TQtMessagePoster poster;
    TKFPlayer console(poster);
    RegistryStore store;
    console.SetRegistry(&store);
    // Found by object name and type together; a renamed tab widget gives null and stops the test
    // before it is used.
    auto* pages = console.findChild<QTabWidget*>("PageControl1");
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->tabText(1), QStringLiteral("MP3"));
    EXPECT_EQ(pages->widget(1), console.Mp3Page());
    console.ShowMp3Page();
    EXPECT_EQ(pages->currentIndex(), 1);
    KaraSettings s;
    s.echoSpeedLevel = 70;
    console.ApplyKaraSettings(s);
    EXPECT_EQ(console.Mp3Page()->EchoFader()->value(), 70);
    console.Mp3Page()->VocalFader()->setValue(12);  // written through the console's store
    EXPECT_EQ(store.ReadInteger(kKaraKey, "fader21"), 12);
    // Collects both kinds of change through the console: the 70 that was applied and the 12 that
    // was moved on the page.
    KaraSettings back;
    console.StoreKaraSettings(back);
    EXPECT_EQ(back.vocalAmount, 12);
    EXPECT_EQ(back.echoSpeedLevel, 70);
}

}  // namespace
}  // namespace trovela
