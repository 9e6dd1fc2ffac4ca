// "Export audio…" in the console: the file it writes while the song stays loaded, the
// cancel of its progress dialog, and the names it refuses.
#include <QCheckBox>
#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>
#include <sndfile.h>

#include <filesystem>

#include "console/ui/audio_export.h"
#include "console/ui/console_fixture.h"

namespace trovela::test {
namespace {

// Clicks the console's export button and judges the outcome by the files in the test folder, the
// decoded samples and the collected error texts. A lambda takes the file chooser's place and hands
// back `chosen`, so a test sets that before it clicks. After the click console->AudioExport()
// tells the state: non-null while an export runs, null once it has ended or if none was started.
// The waits run the event loop, through which the end of an export is seen.
constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

class AudioExportTest : public ConsoleTest {
  protected:
    // A skip returns before the console exists, yet GoogleTest still calls TearDown; that one only
    // resets smart pointers, which may be null.
    void SetUp() override {
        if (!std::filesystem::exists(kSoundFont)) GTEST_SKIP() << "no TimGM6mb SoundFont";
        ConsoleTest::SetUp();
        TMidiDeviceService::Instance().SetSoundFont(kSoundFont);
        console->Links().ChooseExportFile = [this](const QString& proposed) {
            proposedName = proposed;
            return chosen;
        };
    }

    // A song of `quarters` quarter notes at 120 bpm on channel 1.
    void LoadSong(int quarters) {
        TSongBuilder song(480);
        song.Tempo(0, 0, 500000);
        song.Program(1, 0, 0, 0);
        // Notes start 0.5 s apart and last 400 ticks, so four of them end at tick 3 * 480 + 400 =
        // 1840. The modulo keeps the keys within 60 to 71; 1200 rising notes would otherwise leave
        // MIDI's range of 0 to 127.
        for (int i = 0; i < quarters; ++i) song.Note(1, i * 480, 0, 60 + i % 12, 100, 400);
        Load(Write(song));
    }

    void ClickExport() {
        console->findChild<QToolButton*>("ExportAudioButton")->click();
    }

    // Hidden files are listed too, so a leftover under a dot name would show. QDir sorts by name,
    // which fixes the order of the expected lists.
    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QString chosen;
    QString proposedName;
};

TEST_F(AudioExportTest, TheSongIsExportedOnAWorkerWithTheMuteOfTheConsole) {
    LoadSong(4);  // the last note ends at 1.92 s
    chosen = QString::fromStdString(Path("out.flac"));
    ClickExport();
    EXPECT_EQ(proposedName, QString::fromStdString(Path("song.flac")));
    ASSERT_NE(console->AudioExport(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return console->AudioExport() == nullptr; }, 20000));
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();

    SF_INFO info{};
    SNDFILE* file = sf_open(Path("out.flac").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 44100);
    // 1840 ticks are 1.917 s, so the length comes to about 3.917 s, within the tolerance around
    // 3.92.
    EXPECT_NEAR(static_cast<double>(info.frames) / 44100, 1.92 + 2, 0.01);  // and the ring-out
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * 2));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    int peak = 0;
    for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 300);

    // With the only channel muted the export is silent: the console's mix is in it.
    console->MuteBox(0)->click();
    ASSERT_TRUE(Session().Mix().Muted(0));
    chosen = QString::fromStdString(Path("muted.wav"));
    ClickExport();
    ASSERT_TRUE(WaitUntil([&] { return console->AudioExport() == nullptr; }, 20000));
    file = sf_open(Path("muted.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_readf_short(file, samples.data(), std::min<sf_count_t>(info.frames, 4 * 44100));
    sf_close(file);
    peak = 0;
    for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LT(peak, 50);
    EXPECT_EQ(Files(), (QStringList{"muted.wav", "out.flac", "song.mid"}));
}

TEST_F(AudioExportTest, CancellingTheProgressDialogLeavesNoFile) {
    LoadSong(1200);  // 10 minutes: far from done when the cancel comes
    chosen = QString::fromStdString(Path("long.ogg"));
    ClickExport();
    TAudioExport* exporting = console->AudioExport();
    ASSERT_NE(exporting, nullptr);
    ASSERT_TRUE(exporting->Progress()->isVisible());
    // Some progress first, so the file is being written when the cancel comes.
    ASSERT_TRUE(WaitUntil([&] { return exporting->Progress()->value() > 0; }, 20000));
    // The cancel button is the only push button of a QProgressDialog, so it is found without an
    // object name.
    QPushButton* cancel = exporting->Progress()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(WaitUntil([&] { return console->AudioExport() == nullptr; }, 20000));
    EXPECT_TRUE(errors.empty());
    // The partly written file must be gone, whatever name it was written under.
    EXPECT_EQ(Files(), QStringList{"song.mid"});
}

TEST_F(AudioExportTest, AWrongNameIsRefusedAndACancelledDialogDoesNothing) {
    LoadSong(2);
    struct Case {
        const char* name;
        const char* error;  // empty: nothing is said
    };
    const Case cases[] = {
        {"out.mp3", "Unknown audio file type \".mp3\""},
        {"out", "must end in .wav, .flac or .ogg"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // A null string stands for a cancelled chooser; Path() of an empty name would give the
        // folder itself instead.
        chosen = *c.name ? QString::fromStdString(Path(c.name)) : QString();
        ClickExport();
        // No wait is needed: a refusal is complete when the click returns.
        EXPECT_EQ(console->AudioExport(), nullptr);
        if (*c.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_TRUE(errors.front().contains(c.error)) << errors.front().toStdString();
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
    EXPECT_EQ(Files(), QStringList{"song.mid"});
}

}  // namespace
}  // namespace trovela::test
