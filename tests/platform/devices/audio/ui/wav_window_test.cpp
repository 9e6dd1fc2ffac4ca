/*
 * Drives the recorder and player window through its public methods and its child widgets, against
 * real audio devices, a registry store and files on disk. The suite loads one PulseAudio source
 * shared by its tests, while each test gets a temporary directory of its own. File dialogs and
 * warnings are replaced by callbacks set on the window, so these must be in place before a click
 * that uses them. State changes that come from the audio side are seen only while the event loop
 * runs, which is why the tests wait by processing events instead of sleeping.
 */
#include "platform/devices/audio/ui/wav_window.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QAudioDevice>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QMediaDevices>
#include <QProcess>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/registry_store.h"
#include "platform/wav_recording.h"

namespace trovela {
namespace {

namespace fs = std::filesystem;

// The condition is asked once more after the loop, so one that comes true in the last pass still
// counts. A condition that is always false turns this into a plain delay with events running.
bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class WavWindowTest : public ::testing::Test {
  protected:
    // Qt lists no PulseAudio monitors as inputs: a source remapped from the null sink's.
    static void SetUpTestSuite() {
        QProcess load;
        load.start("pactl", {"load-module", "module-remap-source", "master=trovela_null.monitor",
                             "source_name=trovela_window_mic"});
        // On success pactl prints the index of the loaded module, which is kept for the unloading.
        // If pactl is missing, fails or takes over 5 s, the string stays empty and the recording
        // test skips itself; the other tests don't look at it.
        if (load.waitForFinished(5000) && load.exitCode() == 0)
            module = QString::fromUtf8(load.readAllStandardOutput()).trimmed();
    }
    static void TearDownTestSuite() {
        if (!module.isEmpty()) QProcess::execute("pactl", {"unload-module", module});
    }
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trovela-wavwin-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so it needs a writable buffer, and
        // the path is taken from it only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    // Gives the remapped source's row in the window's input list, or -1. The source can appear in
    // Qt's list late, hence the wait of up to 3 s. The row is the device's index in Qt's list,
    // which holds only while both have the same order and the window's list ends with the extra
    // "Wave Mapper" row. With two devices and that row the count is 3, so 0 and 1 pass, and an
    // index of 2 means the window has not caught up and gives -1.
    int MicIndex(const TWavInit& w) {
        int index = -1;
        WaitFor(
            [&] {
                const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
                for (int i = 0; i < inputs.size(); ++i)
                    if (inputs[i].id() == "trovela_window_mic") index = i;
                return index >= 0;
            },
            3000);
        return index < w.InputList()->count() - 1 ? index : -1;
    }
    fs::path dir;
    static inline QString module;
};

TEST_F(WavWindowTest, AnArmedRecordingRunsFromTheSongsStartToTheNextScheduleThenPlaysBack) {
    if (module.isEmpty()) GTEST_SKIP() << "no PulseAudio server (run under with-test-services.sh)";
    TWavInit w;
    const int mic = MicIndex(w);
    ASSERT_GE(mic, 0);
    EXPECT_EQ(w.InputList()->itemText(w.InputList()->count() - 1), "Wave Mapper");
    EXPECT_EQ(w.OutputList()->itemText(w.OutputList()->count() - 1), "Wave Mapper");
    const QString take = QString::fromStdString((dir / "take.wav").string());
    QStringList warnings;
    w.ChooseFile = [&take](const QString&, bool) { return take; };
    w.Warn = [&warnings](const QString& t) { warnings << t; };
    w.InputList()->setCurrentIndex(mic);
    w.SetSetup(1, 1, 1);  // 16 bits, 22050, stereo
    w.SyncBox()->setChecked(true);

    // With the sync box checked the click only arms the recording (state 4); SongStarted moves it
    // to state 2 and NextScheduled ends it.
    w.RecordClick();
    EXPECT_EQ(w.State(), 4);
    EXPECT_EQ(w.windowTitle(), "Recording");
    EXPECT_EQ(w.CurrentFile(), take);
    EXPECT_FALSE(fs::exists(take.toStdString()));  // nothing until the song starts
    w.SongStarted();
    EXPECT_EQ(w.State(), 2);
    WaitFor([] { return false; }, 2000);
    w.NextScheduled();
    EXPECT_EQ(w.State(), 0);
    EXPECT_EQ(w.windowTitle(), "Wav recorder and player");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("; ").toStdString();
    const TWavFileInfo info = ReadWavFileInfo(take.toStdString());
    EXPECT_EQ(info.format, (TWavFormat{22050, 2, 16}));
    // One second is 22050 frames of 4 bytes (two channels of 16 bits), 88200 bytes, so a full 2 s
    // take holds 176400. The wide bounds allow for a device that starts late.
    const double seconds = static_cast<double>(info.dataBytes) / (22050 * 4);
    EXPECT_GT(seconds, 0.4);
    EXPECT_LT(seconds, 3.0);

    w.PlayClick();
    EXPECT_EQ(w.State(), 1);
    EXPECT_EQ(w.windowTitle(), "Playing");
    w.PauseClick();
    EXPECT_EQ(w.State(), 3);
    // The second click resumes; the 8 s limit leaves room for the longest take accepted above,
    // under 3 s.
    w.PauseClick();
    EXPECT_TRUE(WaitFor([&w] { return w.State() == 0; }, 8000)) << "the end of playing";
}

TEST_F(WavWindowTest, SettingsGoBackUnderWavAndAnOutportBeyondTheListSelectsNothing) {
    RegistryStore store;
    {
        // The scope destroys the first window before the store is read and a second window is
        // built, so the settings can only travel through the store.
        TWavInit w;
        w.LoadSettings(store);  // creates the key; defaults
        EXPECT_EQ(w.OutputList()->currentIndex(), w.OutputList()->count() - 1);
        EXPECT_FALSE(w.SyncBox()->isChecked());
        // The first two values differ, so bps and eps swapped on saving would show.
        w.SetSetup(1, 2, 1);
        w.SyncBox()->setChecked(true);
        w.close();  // hides and saves
    }
    EXPECT_EQ(store.ReadInteger("Wav", "bps"), 1);
    EXPECT_EQ(store.ReadInteger("Wav", "eps"), 2);
    EXPECT_EQ(store.ReadInteger("Wav", "srecord"), 1);
    store.WriteInteger("Wav", "outport", 99);
    TWavInit again;
    again.LoadSettings(store);
    EXPECT_TRUE(again.SyncBox()->isChecked());
    EXPECT_EQ(again.OutputList()->currentIndex(), -1);
}

TEST_F(WavWindowTest, AFileThatIsNotAWaveIsReportedAndNothingPlays) {
    TWavInit w;
    QStringList warnings;
    const std::string bad = (dir / "bad.wav").string();
    {
        std::FILE* f = std::fopen(bad.c_str(), "w");
        std::fputs("not a wave", f);
        std::fclose(f);
    }
    w.ChooseFile = [&bad](const QString&, bool) { return QString::fromStdString(bad); };
    w.Warn = [&warnings](const QString& t) { warnings << t; };
    w.PlayClick();
    EXPECT_EQ(w.State(), 0);
    // An assertion that stops the test, since the next line indexes the list.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("not a PCM WAV file"));
}

// The texts come from the chosen section of the language file; a key it lacks, another
// section, no section chosen or no file at all leave the French texts.
TEST_F(WavWindowTest, LocalizeTakesItsTextsFromTheLanguageFilesSection) {
    const std::string file = (dir / "Trovela.ini").string();
    {
        std::ofstream ini(file);
        ini << "[Deutsch]\ntop=Immer sichtbar\n"
               "[English]\ntop=Always on top\nbps=Bits/sample\neps=Samples/s\nmode=Channels\n"
               "srecord=Follow the music\nplay=Play\npause=Hold\nstop=Halt\nrecord=Record\n"
               "rsetup=Recording options\nplayer=Player\n";
    }
    struct Target {
        const char* what;
        std::function<QString(TWavInit&)> text;
        // The loop below expects the French text where this is null, as for drecorder.
        const char* english;  // nullptr: the key is missing from the file
        const char* french;
    };
    auto box = [](const char* name) {
        return
            [name](TWavInit& w) { return w.findChild<QGroupBox*>(QLatin1String(name))->title(); };
    };
    auto radioBox = [](const char* group) {
        return [group](TWavInit& w) {
            // The title belongs to the group's parent, so the cast relies on each of these button
            // groups being a child of its QGroupBox.
            auto* buttons = w.findChild<QButtonGroup*>(QLatin1String(group));
            return static_cast<QGroupBox*>(buttons->parent())->title();
        };
    };
    auto hint = [](const char* name) {
        return [name](TWavInit& w) {
            return w.findChild<QToolButton*>(QLatin1String(name))->toolTip();
        };
    };
    const Target targets[] = {
        {"Top1", [](TWavInit& w) { return w.findChild<QCheckBox*>("Top1")->text(); },
         "Always on top", "Toujours visible"},
        {"Rbps", radioBox("Rbps"), "Bits/sample", "Bits/Ech."},
        {"Reps", radioBox("Reps"), "Samples/s", "Ech./Sec."},
        {"Rmode", radioBox("Rmode"), "Channels", "Mode"},
        {"Sbutton", [](TWavInit& w) { return w.SyncBox()->text(); }, "Follow the music",
         "Synchroniser avec la musique"},
        {"JukePlayMedia", hint("JukePlayMedia"), "Play", "Lecture"},
        {"JukePauseMedia", hint("JukePauseMedia"), "Hold", "Pause"},
        {"JukeStopMedia", hint("JukeStopMedia"), "Halt", "Stop"},
        {"JukeRecordMedia", hint("JukeRecordMedia"), "Record", "Enregistrement"},
        {"rsetup", box("rsetup"), "Recording options", "Options d'enregistrement"},
        {"dplayer", box("dplayer"), "Player", "Lecteur"},
        {"drecorder", box("drecorder"), nullptr, "Enregistreur"},
    };
    TWavInit w;
    w.Localize("english", file);  // sections are found whatever their case
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(t.text(w).toStdString(), t.english != nullptr ? t.english : t.french);
    }
    // Back to French: no language chosen, then a file that is not there.
    for (const auto& [section, path] : {std::pair<std::string, std::string>{"", file},
                                        {"English", (dir / "missing.ini").string()}}) {
        // English is loaded first so that the French texts have to be put back by the second call;
        // without it, a call that did nothing would pass too.
        w.Localize("English", file);
        w.Localize(section, path);
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(t.what) + " with [" + section + "] of " + path);
            EXPECT_EQ(t.text(w).toStdString(), t.french);
        }
    }
    // Another language's section holds only its own texts.
    w.Localize("Deutsch", file);
    EXPECT_EQ(w.findChild<QCheckBox*>("Top1")->text().toStdString(), "Immer sichtbar");
    // The section has no srecord key, and the English one in the same file does not fill in for
    // it.
    EXPECT_EQ(w.SyncBox()->text().toStdString(), "Synchroniser avec la musique");
}

}  // namespace
}  // namespace trovela
