// The wave window in the program's window set, off screen: the "&Waves" menu drives it and
// a recording armed from it starts with the next song the library plays.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/program.h"
#include "library/ui/main_window.h"
#include "library/ui/play_control.h"
#include "library/ui/splash.h"
#include "platform/devices/audio/ui/wav_window.h"
#include "platform/devices/midi_device_service.h"
#include "platform/wav_recording.h"

namespace trovela {
namespace {

class WaveWiringTest : public ::testing::Test {
  protected:
    // Qt lists no PulseAudio monitors as inputs: a source remapped from the null sink's
    // monitor, made the default ("Wave Mapper").
    static void SetUpTestSuite() {
        QProcess load;
        load.start("pactl", {"load-module", "module-remap-source", "master=trovela_null.monitor",
                             "source_name=trovela_app_mic"});
        if (load.waitForFinished(5000) && load.exitCode() == 0) {
            module = QString::fromUtf8(load.readAllStandardOutput()).trimmed();
            QProcess::execute("pactl", {"set-default-source", "trovela_app_mic"});
        }
    }
    static void TearDownTestSuite() {
        if (!module.isEmpty()) QProcess::execute("pactl", {"unload-module", module});
    }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        appDir = dir.path().toStdString() + "/app/";
        std::filesystem::create_directories(appDir);
        std::ofstream(appDir + "Trovela.ini") << "[English]\n";
        TMidiDeviceService::Instance().UseCaptureDevice(true);
        RegistryStore store = RegistryStore::FromRegText("REGEDIT4\n");
        store.SetFilePath(dir.path().toStdString() + "/config/registry.reg");
        program = std::make_unique<TTrovelaProgram>(std::move(store), appDir, nullptr);
    }
    void TearDown() override { program.reset(); }
    QAction* Action(const char* name) { return program->Main().Action(name); }

    QTemporaryDir dir;
    std::string appDir;
    std::unique_ptr<TTrovelaProgram> program;
    static inline QString module;
};

TEST_F(WaveWiringTest, TheWavesMenuDrivesTheWindowAndTheNextSongStartsTheArmedRecording) {
    if (module.isEmpty()) GTEST_SKIP() << "no PulseAudio server (run under with-test-services.sh)";
    TWavInit& wav = program->Wav();
    EXPECT_FALSE(wav.isVisible());
    Action("Configure1")->trigger();
    EXPECT_TRUE(wav.isVisible());
    EXPECT_EQ(Action("Record1")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_W));

    const QString take = dir.path() + "/take.wav";
    QStringList warnings;
    wav.ChooseFile = [&take](const QString&, bool) { return take; };
    wav.Warn = [&warnings](const QString& t) { warnings << t; };
    wav.SyncBox()->setChecked(true);
    Action("Record1")->trigger();
    EXPECT_EQ(wav.State(), 4);
    // The dispatcher's hooks as a song starts and as the next is scheduled.
    TPlayLinks& links = program->Main().Player().Links();
    ASSERT_TRUE(links.WaveSongStarted);
    links.WaveSongStarted();
    EXPECT_EQ(wav.State(), 2) << warnings.join("; ").toStdString();
    // The sound server's first samples may take a second or more on a loaded machine: the
    // song goes on until the recording (a file being written beside the take) holds sound.
    const auto recorded = [this] {
        std::uintmax_t most = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString()))
            if (entry.is_regular_file()) most = std::max(most, entry.file_size());
        return most;
    };
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500 || (recorded() <= 44 + 8820 && t.elapsed() < 15000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    links.WaveNextScheduled();
    EXPECT_EQ(wav.State(), 0);
    EXPECT_GT(ReadWavFileInfo(take.toStdString()).dataBytes, 0u);

    Action("Record1")->trigger();
    EXPECT_EQ(wav.State(), 4);
    Action("Stop2")->trigger();
    EXPECT_EQ(wav.State(), 0);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("; ").toStdString();

    // Closing the main window stores the wave window's settings before the file is written.
    Action("Record1")->trigger();
    program->Main().CloseMainWindow();
    EXPECT_EQ(wav.State(), 0);
    EXPECT_EQ(program->Registry().ReadInteger("Wav", "srecord"), 1);
    EXPECT_EQ(program->Registry().ReadText("Wav", "file"), take.toStdString());
}

}  // namespace
}  // namespace trovela
