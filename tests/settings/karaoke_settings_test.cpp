/*
 * Checks how the karaoke window's settings pass between a KaraSettings struct and the "Kara" key
 * of a RegistryStore. Changed builds a struct of distinctive values and StoreWith writes it into a
 * store in memory; the tests then remove or alter single values and compare what ReadKaraSettings
 * yields with the written struct or a fresh one. Values are read in a fixed order, and in general
 * a missing or mistyped one ends the reading, so whatever follows keeps what the struct held
 * before. Two tests give the store a file path to check saving.
 */
#include "settings/karaoke_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "settings/library_settings.h"

namespace trovela {
namespace {

namespace fs = std::filesystem;

class TempFolder {
  public:
    TempFolder() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string rather than a literal.
        std::string pattern = (fs::temp_directory_path() / "trovela-kara-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    std::string RegistryPath() const { return (path_ / "registry.reg").string(); }

  private:
    fs::path path_;
};

// The values of "Kara" in the order the window reads and writes them.
const std::vector<std::string> kKaraOrder = {
    "PianoTop",     "PianoLeft",      "Top",           "Left",
    "Width",        "Height",         "pTop",          "pLeft",
    "pWidth",       "pHeight",        "Tile",          "DTile",
    "Idir",         "BackColor",      "ActiveColor",   "PostColor",
    "Shadow",       "AutoClose",      "Gradient",      "Orientation",
    "Synchro",      "outport",        "outport0",      "outport1",
    "outport2",     "outport3",       "outport4",      "outport5",
    "outport6",     "outport7",       "outport8",      "outport9",
    "outport10",    "outport11",      "outport12",     "outport13",
    "outport14",    "outport15",      "BackImage",     "BackPath",
    "DefaultImage", "FontColor",      "Color2",        "FontHeight",
    "FontPitch",    "FontPixels",     "FontSize",      "FontBold",
    "FontItalic",   "FontUnderline",  "FontStrikeout", "FontName",
    "sinp",         "MargeTop",       "MargeBottom",   "MargeLeft",
    "MargeRight",   "TriggerTop",     "TriggerBottom", "frame",
    "centered",     "CGradient",      "Delay",         "DelayMp3",
    "pin",          "control",        "sysex",         "initidir",
    "backdelay",    "titledelay",     "diaporama",     "cbsysex",
    "chord",        "colpane",        "fondfonte",     "fondcolor",
    "equalizer",    "activequalizer", "synchrobar",    "VidMargeTop",
    "TvMargeTop",   "ImgMargeTop",    "AutoCloseMidi", "OneClick",
    "backpanel",    "fader21",        "removevocal",   "fader19",
    "echo",         "volv",           "dsound",        "Smooth",
    "Stretch",      "DStretch",       "SStretch",      "StretchI",
    "Scroll"};

// Settings unlike the defaults in every value.
KaraSettings Changed() {
    // A field added to KaraSettings needs an unlike value here: one left at its default would pass
    // the round trip even if it were never stored.
    KaraSettings s;
    s.pianoTop = 11;
    s.pianoLeft = 12;
    s.top = 13;
    s.left = -14;
    s.width = 800;
    s.height = 600;
    s.consoleTop = 15;
    s.consoleLeft = 16;
    s.consoleWidth = 700;
    s.consoleHeight = 500;
    s.songTile = true;
    s.idleTile = true;
    s.pictureFolder = "/pictures";
    s.backColor = 0x102030;
    s.activeColor = 0x405060;
    s.postColor = 0x708090;
    s.shadow = false;
    s.autoClose = true;
    s.gradient = false;
    s.verticalGradient = true;
    s.synchro = false;
    // This must not be negative: a stored -1 is read back as 0, which would break the comparison
    // after a round trip.
    s.outport = 2;
    // The ports run -1, 0, 1, -1 and so on. The cast comes before the subtraction so that c = 0
    // gives a signed -1 instead of wrapping around.
    for (std::size_t c = 0; c < 16; ++c) s.channelPorts[c] = static_cast<std::int32_t>(c % 3) - 1;
    s.backImage = "/pictures/back.jpg";
    s.backPath = "/pictures/folder";
    s.defaultImage = "/pictures/idle.png";
    s.fontColor = 0x0000AA;
    s.color2 = 0x00AA00;
    s.fontHeight = -30;
    s.fontPitch = 2;
    s.fontPixels = 120;
    s.fontSize = 22;
    s.fontBold = true;
    s.fontItalic = true;
    s.fontUnderline = true;
    s.fontStrikeout = true;
    s.fontName = "Comic Neue";
    s.startPaused = true;
    s.margeTop = 5;
    s.margeBottom = 95;
    s.margeLeft = 6;
    s.margeRight = 94;
    s.triggerTop = 20;
    s.triggerBottom = 80;
    s.frame = true;
    s.centered = true;
    s.gradientColor = 0x123456;
    s.midiDelay = -40;
    s.mp3Delay = 7;
    s.pinned = false;
    s.controlAtTop = true;
    s.sendSysex = true;
    s.lyricsFolder = "/lyrics";
    s.backDelay = 5000;
    s.titleDelay = 3000;
    s.slideshow = true;
    s.resetKind = 1;
    s.chordRow = false;
    s.panelColor = 0x654321;
    s.textBox = true;
    s.textBoxColor = 0x111111;
    // The bands climb in steps of 4 from -128 at i = 0 through 0 at i = 32 to 124 at i = 63, so
    // they cover both signs and still fit in a signed byte.
    for (std::size_t i = 0; i < 64; ++i) s.equalizer[i] = static_cast<std::int8_t>(i * 4 - 128);
    s.equalizerActive = true;
    s.synchroAtBottom = true;
    s.videoMargeTop = 40;
    s.tvMargeTop = 41;
    s.imageMargeTop = 12;
    s.autoCloseConsole = true;
    s.oneClick = true;
    s.panelWallpaper = "/pictures/panel.bmp";
    s.vocalAmount = 60;
    s.vocalRemove = true;
    s.echoSpeedLevel = 150;
    s.echo = true;
    s.effectGain = 180;
    s.directSound = true;
    s.smooth = false;
    s.songStretch = true;
    s.idleStretch = true;
    s.idleStretchProportional = true;
    s.songStretchProportional = true;
    s.smoothScroll = false;
    return s;
}

RegistryStore StoreWith(const KaraSettings& s) {
    RegistryStore store;
    WriteKaraSettings(store, s);  // not bound to a file: only the store is written
    return store;
}

TEST(KaraSettings, AFirstStartKeepsTheWindowsDefaults) {
    RegistryStore store;
    KaraSettings s;
    ReadKaraSettings(store, s);
    // Comparing with a fresh struct shows only that reading changed nothing; the literal checks
    // below pin what the defaults are.
    EXPECT_EQ(s, KaraSettings{});
    // The form's own defaults: smooth wipe and scroll, shadow and gradient on.
    EXPECT_TRUE(s.smooth);
    EXPECT_TRUE(s.smoothScroll);
    EXPECT_TRUE(s.shadow);
    EXPECT_TRUE(s.gradient);
    EXPECT_EQ(s.resetKind, 3);
    EXPECT_EQ(s.fontName, "Comic Sans MS");
    EXPECT_EQ(s.fontColor, 0x00FFFF);
    EXPECT_FALSE(store.KeyExists("Kara"));  // reading creates nothing
}

TEST(KaraSettings, EveryValueIsWrittenInItsOrderAndReadBack) {
    const KaraSettings written = Changed();
    RegistryStore store = StoreWith(written);
    // The order is part of the format, because reading stops at the first gap. A new value
    // therefore needs its place in kKaraOrder too.
    EXPECT_EQ(store.ValueNames("Kara"), kKaraOrder);
    EXPECT_EQ(store.TypeOf("Kara", "equalizer"), RegistryStore::ValueType::Binary);
    EXPECT_EQ(store.ReadBinary("Kara", "equalizer")->size(), 64u);
    // Booleans are stored as integers: shadow is false in Changed and gives 0, songTile is true
    // and gives 1.
    EXPECT_EQ(store.ReadInteger("Kara", "Shadow"), 0);
    EXPECT_EQ(store.ReadInteger("Kara", "Tile"), 1);
    KaraSettings read;
    ReadKaraSettings(store, read);
    EXPECT_EQ(read, written);
}

TEST(KaraSettings, AGapEndsTheReadingAndLaterValuesKeepTheirDefaults) {
    const KaraSettings written = Changed();
    const KaraSettings defaults;
    // An older version that did not know "Scroll": everything before it is read.
    {
        RegistryStore store = StoreWith(written);
        store.DeleteValue("Kara", "Scroll");
        KaraSettings s;
        ReadKaraSettings(store, s);
        KaraSettings expected = written;
        // "Scroll" is the last value in the order, so losing it costs only this one field.
        expected.smoothScroll = defaults.smoothScroll;
        EXPECT_EQ(s, expected);
    }
    // A missing text ends the reading too, and so does a value of another type.
    for (bool wrongType : {false, true}) {
        // The first round leaves "BackImage" missing; the second puts an integer where a text
        // belongs. Both must end the reading at the same place, just after the channel ports.
        RegistryStore store = StoreWith(written);
        store.DeleteValue("Kara", "BackImage");
        if (wrongType) store.WriteInteger("Kara", "BackImage", 1);
        KaraSettings s;
        ReadKaraSettings(store, s);
        EXPECT_EQ(s.channelPorts, written.channelPorts);  // before the gap
        EXPECT_EQ(s.backImage, defaults.backImage);       // at the gap
        EXPECT_EQ(s.fontName, defaults.fontName);         // after it
        EXPECT_EQ(s.smoothScroll, defaults.smoothScroll);
    }
    for (bool wrongType : {false, true}) {
        RegistryStore store = StoreWith(written);
        store.DeleteValue("Kara", "FontName");
        if (wrongType) store.WriteInteger("Kara", "FontName", 1);
        KaraSettings s;
        ReadKaraSettings(store, s);
        EXPECT_EQ(s.fontStrikeout, written.fontStrikeout);
        EXPECT_EQ(s.fontName, defaults.fontName);
        EXPECT_EQ(s.startPaused, defaults.startPaused);
    }
}

TEST(KaraSettings, AfterTheSettingsResetEveryValueTakesItsDefault) {
    RegistryStore store = StoreWith(Changed());
    // The store starts full of other values, so this also shows that the reset removes them. If
    // the old "PianoTop" survived, the reading would get past its first value.
    ResetRegistry(store);  // writes only the window places into "Kara"
    KaraSettings s;
    ReadKaraSettings(store, s);
    // "PianoTop" is missing, so even the places just written are not read.
    EXPECT_EQ(s, KaraSettings{});
}

TEST(KaraSettings, TheSixteenChannelDevicesAreANestedGroup) {
    const KaraSettings written = Changed();
    // One missing channel device: all sixteen take device 0 and the reading goes on.
    RegistryStore store = StoreWith(written);
    store.DeleteValue("Kara", "outport7");
    KaraSettings s;
    // Filling with 5, which is neither a written port nor 0, tells the outcomes apart: 5 means
    // untouched, 0 means the group fell back.
    s.channelPorts.fill(5);
    ReadKaraSettings(store, s);
    EXPECT_EQ(s.outport, 2);
    // The fallback covers the whole group, even channels stored before the gap: channel 0 was
    // written as -1 and still becomes 0.
    EXPECT_EQ(s.channelPorts, (std::array<std::int32_t, 16>{}));
    EXPECT_EQ(s.backImage, written.backImage);
    EXPECT_EQ(s.smoothScroll, written.smoothScroll);

    // A missing output choice ends the whole reading before the channels.
    store = StoreWith(written);
    store.DeleteValue("Kara", "outport");
    KaraSettings t;
    t.channelPorts.fill(5);
    ReadKaraSettings(store, t);
    EXPECT_EQ(t.synchro, written.synchro);
    EXPECT_EQ(t.channelPorts,
              (std::array<std::int32_t, 16>{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}));
    EXPECT_EQ(t.backImage, "");
}

TEST(KaraSettings, AStoredNoOutputChoiceBecomesTheFirstOutput) {
    KaraSettings written = Changed();
    written.outport = -1;
    KaraSettings s;
    // Only the general output is corrected this way; a channel port of -1 is read back as it is,
    // as the full round trip shows.
    ReadKaraSettings(StoreWith(written), s);
    EXPECT_EQ(s.outport, 0);
}

TEST(KaraSettings, AShortEqualizerFillsItsFirstBandsAndALongOneEndsTheReading) {
    const KaraSettings written = Changed();
    RegistryStore store = StoreWith(written);
    store.WriteBinary("Kara", "equalizer", std::vector<std::uint8_t>{0xff, 0x01});
    KaraSettings s;
    ReadKaraSettings(store, s);
    // The stored bytes are signed band values, so 0xff reads as -1.
    EXPECT_EQ(s.equalizer[0], -1);
    EXPECT_EQ(s.equalizer[1], 1);
    EXPECT_EQ(s.equalizer[2], 0);  // the default's band
    EXPECT_EQ(s.smoothScroll, written.smoothScroll);

    // With 65 bytes, one more than there are bands, nothing is copied, not even the first 64. The
    // reading ends there, so equalizerActive, stored as true, keeps its default as well.
    store.WriteBinary("Kara", "equalizer", std::vector<std::uint8_t>(65, 1));
    KaraSettings t;
    ReadKaraSettings(store, t);
    EXPECT_EQ(t.equalizer, KaraSettings{}.equalizer);
    EXPECT_EQ(t.equalizerActive, KaraSettings{}.equalizerActive);
}

TEST(KaraSettings, TheConsoleStoresItsOutputsAsSoonAsTheyChange) {
    TempFolder folder;
    RegistryStore store;
    store.SetFilePath(folder.RegistryPath());
    std::array<std::int32_t, 16> ports{};
    ports[2] = -1;  // "Midi Mapper" chosen for channel 3
    ASSERT_TRUE(WriteChannelPorts(store, 1, ports));
    ASSERT_TRUE(WriteKaraInteger(store, "sinp", 1));
    // The file is loaded into a second store, so these checks see what was saved by the two calls
    // alone, without a separate save. Channels count from 0, which makes ports[2] the value
    // "outport2".
    RegistryStore reread = LoadRegistryFile(folder.RegistryPath()).store;
    EXPECT_EQ(reread.ReadInteger("Kara", "outport"), 1);
    EXPECT_EQ(reread.ReadInteger("Kara", "outport2"), -1);
    EXPECT_EQ(reread.ReadInteger("Kara", "outport15"), 0);
    EXPECT_EQ(reread.ReadInteger("Kara", "sinp"), 1);
}

TEST(KaraSettings, AFileThatCannotBeWrittenIsNotReportedButKeepsTheValues) {
    TempFolder folder;
    std::string blocker = folder.RegistryPath();
    // The temporary stream closes at the end of the statement, leaving a plain file. A path that
    // uses this file as a folder cannot be opened, so saving must fail; the call returns false,
    // but the store in memory still holds the new values.
    std::ofstream(blocker) << "x";
    RegistryStore store;
    store.SetFilePath(blocker + "/registry.reg");
    EXPECT_FALSE(WriteKaraSettings(store, Changed()));
    EXPECT_EQ(store.ReadInteger("Kara", "Width"), 800);
}

}  // namespace
}  // namespace trovela
