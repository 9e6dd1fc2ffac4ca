// The console's MP3 page without widgets: the stream line, the equalizer table its faders
// write, the position bars, the stored effect values, and the start sequence of a song as
// the player sees it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/recording_mp3_player.h"
#include "console/mp3_page_model.h"
#include "settings/karaoke_settings.h"

namespace trovela {
namespace {

using test::TRecordingPlayer;

TEST(Mp3PageText, TheStreamLineWritesTheFrequencyInKilohertzAndTheModeByName) {
    struct Case {
        int level, layer, bitrate, hz, mode;
        const char* text;
    };
    for (const Case c : {
             Case{1, 3, 128, 44100, 1, "44.1 Khz  MPEG Level: 1  MPEG Layer: 3  BitRate: 128  Mode:  JOINT STEREO"},
             Case{1, 3, 320, 48000, 0, "48 Khz  MPEG Level: 1  MPEG Layer: 3  BitRate: 320  Mode:  STEREO"},
             Case{2, 3, 64, 22050, 2, "22.05 Khz  MPEG Level: 2  MPEG Layer: 3  BitRate: 64  Mode:  DUAL CHANNEL"},
             Case{2, 3, 8, 11025, 3, "11.025 Khz  MPEG Level: 2  MPEG Layer: 3  BitRate: 8  Mode:  MONO"},
             Case{0, 0, 0, 8000, 4, "8 Khz  MPEG Level: 0  MPEG Layer: 0  BitRate: 0  Mode: ????"},
             Case{1, 2, 1, 1, -1, "0.001 Khz  MPEG Level: 1  MPEG Layer: 2  BitRate: 1  Mode: ????"},
         }) {
        EXPECT_EQ(Mp3StreamInfoText(c.level, c.layer, c.bitrate, c.hz, c.mode), c.text);
    }
}

TEST(Mp3PageText, PositionBarsDurationsAndRefusals) {
    struct Bar {
        int max, now, bar;
    };
    // The bar runs from 0 to 200 as now * 200 / max, rounded down: 1 of 3 gives 66. A length of 0
    // gives 0 instead of a division by zero, and positions outside the song are held at the ends.
    // In the last case the product is about 4 * 10^11, beyond 32 bits, so it needs a wider type.
    for (const Bar b : {Bar{0, 500, 0}, Bar{1000, 500, 100}, Bar{3, 1, 66}, Bar{1000, 2000, 200},
                        Bar{1000, -5, 0}, Bar{2'000'000'000, 1'999'999'999, 199}}) {
        SCOPED_TRACE(testing::Message() << b.max << " " << b.now);
        EXPECT_EQ(Mp3PositionBar(b.max, b.now), b.bar);
    }
    // 3600 + 120 + 3 seconds are 3723, given in milliseconds.
    EXPECT_EQ(Mp3DurationMs(1, 2, 3), 3'723'000);
    EXPECT_EQ(Mp3DurationMs(0, 3, 0), 180'000);
    // Of the three codes tried, -103 alone is kept from the user.
    EXPECT_FALSE(Mp3RefusalShown(-103));
    EXPECT_TRUE(Mp3RefusalShown(-101));
    EXPECT_TRUE(Mp3RefusalShown(0));
}

TEST(Mp3Equalizer, FadersWriteBothChannelsAndThePlayerHearsThemOnlyWhileActive) {
    TMp3Equalizer eq;
    TEqualizerTable stored{};
    stored[20] = 7;   // a left band beyond the faders
    stored[52] = -7;  // and its right twin
    stored[3] = 40;
    // Loaded as inactive: the table is kept and can be edited, but Heard gives the flat one until
    // the equalizer is switched on.
    eq.Load(stored, false);
    EXPECT_EQ(eq.Band(3), 40);

    // The result says whether the player has to be told. It is false here, although the value is
    // stored, because the equalizer is inactive.
    EXPECT_FALSE(eq.SetBand(0, 90));
    EXPECT_FALSE(eq.SetBand(15, -300));  // clamped
    EXPECT_EQ(eq.Table()[0], 90);
    EXPECT_EQ(eq.Table()[32], 90);
    // A fader writes its band and the one 32 places on, the right channel's twin: 15 and 47.
    // Values are held to -128..127, so -300 becomes -128.
    EXPECT_EQ(eq.Table()[15], -128);
    EXPECT_EQ(eq.Table()[47], -128);
    EXPECT_EQ(eq.Heard(), TMp3Equalizer::Flat());
    // The bands the faders do not reach keep what was stored.
    EXPECT_EQ(eq.Table()[20], 7);
    EXPECT_EQ(eq.Table()[52], -7);

    eq.SetActive(true);
    EXPECT_EQ(eq.Heard(), eq.Table());
    EXPECT_TRUE(eq.SetBand(1, 200));
    EXPECT_EQ(eq.Table()[1], 127);
    EXPECT_EQ(eq.Table()[33], 127);
    // Faders outside 0..15 touch nothing.
    const TEqualizerTable before = eq.Table();
    EXPECT_FALSE(eq.SetBand(16, 5));
    EXPECT_FALSE(eq.SetBand(-1, 5));
    EXPECT_EQ(eq.Table(), before);

    TEqualizerTable reported{};
    reported[0] = -1;
    // A table reported back replaces the whole one, bands beyond the faders included, and leaves
    // the active state alone.
    eq.Reported(reported);
    EXPECT_EQ(eq.Table(), reported);
    EXPECT_TRUE(eq.Active());
}

TEST(Mp3Filter, TheStoredEffectValuesReachTheFilterWithinTheirRanges) {
    KaraSettings s;
    s.effectGain = 250;
    s.vocalRemove = true;
    s.vocalAmount = -4;
    s.echo = true;
    s.echoSpeedLevel = 20;
    TMp3FilterSettings f;
    ApplyMp3Filter(s, f);
    // Values out of range go to the nearest limit: a gain of 250 becomes 200, an amount of -4
    // becomes 0 and an echo speed of 20 becomes 50.
    EXPECT_EQ(f.EffectGain.load(), 200);
    EXPECT_TRUE(f.VocalRemove.load());
    EXPECT_EQ(f.VocalAmount.load(), 0);
    EXPECT_TRUE(f.EchoOn.load());
    EXPECT_EQ(f.EchoSpeedLevel.load(), 50);
    // The same filter object is used again, so the defaults must overwrite the earlier values and
    // switch both effects off.
    s = KaraSettings{};
    ApplyMp3Filter(s, f);
    EXPECT_EQ(f.EffectGain.load(), 100);
    EXPECT_FALSE(f.VocalRemove.load());
    EXPECT_EQ(f.VocalAmount.load(), 100);
    EXPECT_FALSE(f.EchoOn.load());
    EXPECT_EQ(f.EchoSpeedLevel.load(), 100);
}

// Writes the page's steps into the list it is given. The tests hand it the player's own list, so
// the order between page and player calls can be checked; that list must outlive this object.
class TRecordingSteps : public TMp3StartSteps {
  public:
    std::vector<std::string>& calls;
    explicit TRecordingSteps(std::vector<std::string>& c) : calls(c) {}
    void ShowMp3Page() override { calls.push_back("page"); }
    void ProcessMessages() override { calls.push_back("messages"); }
    void ShowName(const std::string& path) override { calls.push_back("name " + path); }
};

TEST(Mp3Start, TheFirstSongLoadsThePlayerOnceThenEverySongOpensAndPlaysInOrder) {
    TRecordingPlayer player;
    TRecordingSteps steps(player.calls);
    TMp3Equalizer eq;
    // Set while inactive, so the first start sends no equalizer call. The value appears only in
    // the second song, after SetActive.
    eq.SetBand(0, 12);
    TMp3StartOptions options;
    options.directSound = true;
    options.pitch = 1200;
    options.volume = 40;
    options.balance = 30;
    options.key = -1;
    options.tempo = 110;
    std::string error;
    ASSERT_TRUE(StartMp3Song(player, "/s/a.mp3", eq, options, steps, &error));
    // Output, pitch, volume, key and tempo follow the load directly, before the page is shown.
    // Messages are processed before and after opening.
    EXPECT_EQ(player.calls, (std::vector<std::string>{"load", "output /dev/dsound/0", "pitch 1200",
                                                      "volume 30 40 -1", "key -1", "tempo 110",
                                                      "page", "messages",
                                                      "open /s/a.mp3", "messages", "play",
                                                      "name /s/a.mp3"}));
    // The second song: no loading; the active equalizer goes first; started paused.
    player.calls.clear();
    eq.SetActive(true);
    // A paused start leaves out "play" and nothing else; the name is still shown after the file is
    // opened.
    options.startPaused = true;
    ASSERT_TRUE(StartMp3Song(player, "/s/b.ogg", eq, options, steps, &error));
    EXPECT_EQ(player.calls, (std::vector<std::string>{"page", "messages", "equalizer 12 0",
                                                      "open /s/b.ogg", "messages", "name /s/b.ogg"}));
}

TEST(Mp3Start, APlayerThatCannotLoadStartsNothingAndSaysWhy) {
    TRecordingPlayer player;
    player.loadFails = true;
    TRecordingSteps steps(player.calls);
    std::string error;
    EXPECT_FALSE(StartMp3Song(player, "/s/a.mp3", TMp3Equalizer{}, TMp3StartOptions{}, steps, &error));
    EXPECT_EQ(error, "no audio output");
    // The failed load is the only call: the page is not shown and no file is opened.
    EXPECT_EQ(player.calls, std::vector<std::string>{"load"});
}

}  // namespace
}  // namespace trovela
