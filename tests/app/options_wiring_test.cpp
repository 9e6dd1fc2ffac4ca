// The options of the program's window set, off screen: Ctrl+F1 and the options dialog on the
// live settings, the first-use dialog at the first show, and the synthesizer's choices kept
// in the settings file.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/options_wiring.h"
#include "app/program.h"
#include "console/ui/player_console.h"
#include "library/ui/main_window.h"
#include "library/ui/splash.h"
#include "platform/devices/embedded_synth.h"
#include "platform/devices/midi_device_service.h"
#include "settings/language.h"
#include "settings/ui/first_screen.h"
#include "settings/ui/language_box.h"
#include "settings/ui/options_dialog.h"

namespace trovela {
namespace {

constexpr const char* kSmallFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* kBigFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// Runs `answer` on the modal dialog of type T once it is shown.
template <typename T>
void WhenShown(const std::function<void(T&)>& answer) {
    // The timer has no parent and frees itself once the dialog is answered. WhenShown returns at
    // once, so it must be called before the step that opens the dialog: a modal dialog holds up
    // its caller, and the poll then fires from the dialog's own event loop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // The cast gives null for widgets of other types, and a dialog of type T that is built
            // but still hidden is passed over too, so the answer meets only a dialog on screen.
            auto* dialog = qobject_cast<T*>(w);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            // Stopped before the answer runs, so that events handled during the answer cannot
            // start it a second time. The timer is freed through deleteLater because this code
            // runs inside its own timeout signal.
            poll->stop();
            poll->deleteLater();
            answer(*dialog);
            return;
        }
    });
    poll->start(10);
}

// Gives each test its own temporary folder for the language file and the settings file. SetUp
// builds no program: a test calls Start when its preparations are done, and Main is valid only
// from then on. The device service and the locale live outside the program, so they are set again
// for each test.
class OptionsWiringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        appDir = dir.path().toStdString() + "/app/";
        std::filesystem::create_directories(appDir);
        // Two language sections, one of them empty; the first-use dialog is expected to list both.
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a program reads it.
        std::ofstream(appDir + "Trovela.ini") << "[English]\npreference=&Preferences\n"
                                                 "general=General\n[Français]\n";
        settingsPath = dir.path().toStdString() + "/config/registry.reg";
        TMidiDeviceService::Instance().UseCaptureDevice(true);
        SetStartupFile("");
        SetCurrentLocale("");
    }
    void TearDown() override {
        // The program is destroyed while the temporary folder and the locale it ran with are still
        // in place.
        program.reset();
        SetCurrentLocale("");
    }
    // The store is filled from the text alone; settingsPath is only named as its file and not read
    // here. A test that imitates a restart must therefore pass in the saved file's text itself.
    // The default text is a bare header, a store without values.
    void Start(const std::string& regText = "REGEDIT4\n") {
        RegistryStore store = RegistryStore::FromRegText(regText);
        store.SetFilePath(settingsPath);
        program = std::make_unique<TTrovelaProgram>(std::move(store), appDir, nullptr);
    }
    TKDf1& Main() { return program->Main(); }

    QTemporaryDir dir;
    std::string appDir;
    std::string settingsPath;
    std::unique_ptr<TTrovelaProgram> program;
};

TEST_F(OptionsWiringTest, CtrlF1OpensTheOptionsOnTheLiveSettingsOfTheWindows) {
    Start();
    QAction* preference = Main().Action("Preference1");
    ASSERT_TRUE(preference->isEnabled());
    EXPECT_EQ(preference->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F1));
    // Written straight into the live settings before the dialog exists, so the check inside the
    // dialog would notice if filling the controls wrote something back.
    Main().Settings().fade = 25;
    bool answered = false;
    WhenShown<TOptions>([&](TOptions& options) {
        answered = true;
        // Opening changed nothing; each change reaches its holder at once.
        EXPECT_EQ(Main().Settings().fade, 25);
        // A click toggles, so the box has to start out ticked for zipAsFolders to be false
        // afterwards.
        options.findChild<QCheckBox*>("ZipRepOption")->click();
        options.findChild<QScrollBar*>("ScrollBar1")->setValue(17);
        // The two scroll bars are saved on different scales: 17 on ScrollBar1 is stored as Delay
        // 17, while 8 on ScrollBar3 is stored as titledelay 8000.
        options.findChild<QScrollBar*>("ScrollBar3")->setValue(8);
        // QComboBox sends activated only for a choice made by the user, not for an index set by
        // code, so the signal is emitted by hand.
        emit options.findChild<QComboBox*>("ComboReset")->activated(0);
        options.accept();
    });
    // Returns only after the dialog has closed, so the lines below see the finished result. The
    // answered flag proves that the checks inside the answer ran at all.
    preference->trigger();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(Main().Settings().zipAsFolders);
    EXPECT_FALSE(Main().Action("ZipOption")->isChecked());
    EXPECT_EQ(Main().Settings().songDelay, 17);
    EXPECT_EQ(program->Console().Session().ResetKind(), 0);

    // Saved with the windows' settings when the program ends.
    Main().CloseMainWindow();
    ASSERT_TRUE(program->SaveKaraSettings());
    // Read back from disk into a new store, so the values below are those in the file and not
    // those in memory.
    RegistryLoadResult saved = LoadRegistryFile(settingsPath);
    EXPECT_EQ(saved.store.ReadInteger("Zora\\Juke", "Delay"), 17);
    EXPECT_EQ(saved.store.ReadInteger("Zora\\Dir", "Zip"), 0);
    EXPECT_EQ(saved.store.ReadInteger("Kara", "titledelay"), 8000);
    EXPECT_EQ(saved.store.ReadInteger("Kara", "cbsysex"), 0);
}

TEST_F(OptionsWiringTest, TheFirstShowAsksForALanguageUntilOneIsChosen) {
    Start();
    // The hook must be in place before show, because the first show is what calls it; the dialog
    // has been answered by the time show returns.
    Main().Links().FirstUse = [this] { program->Options().RunFirstUse(); };
    int asked = 0;
    WhenShown<TFirstScreen>([&](TFirstScreen& first) {
        ++asked;
        EXPECT_EQ(first.LanguageBox()->count(), 2);
        EXPECT_EQ(first.OutputBox()->currentText(), "Trovela Capture");
        // The edit text is emptied first so that the typed letters stand alone. Typing "en" is
        // enough to choose "English", as the locale checked below shows.
        first.LanguageBox()->clearEditText();
        QTest::keyClicks(first.LanguageBox(), "en");
        first.OkButton()->click();
    });
    Main().show();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(CurrentLocale(), "English");
    EXPECT_EQ(Main().Settings().locale, "English");
    // The main window's texts were applied again in the chosen language.
    EXPECT_EQ(Main().Action("Preference1")->text(), "&Preferences");

    // With a language chosen and stored, the next start asks nothing.
    Main().close();
    // Dropping the program and clearing the locale removes the choice from memory, so "English" at
    // the end can come only from the saved settings.
    program.reset();
    SetCurrentLocale("");
    Start(LoadRegistryFile(settingsPath).store.ToRegText());
    bool askedAgain = false;
    Main().Links().FirstUse = [&] { askedAgain = true; };
    Main().show();
    EXPECT_FALSE(askedAgain);
    EXPECT_EQ(CurrentLocale(), "English");
}

TEST_F(OptionsWiringTest, ClosingTheFirstUseDialogWithoutALanguageBringsItBackNextTime) {
    Start();
    Main().Links().FirstUse = [this] { program->Options().RunFirstUse(); };
    WhenShown<TFirstScreen>([](TFirstScreen& first) { first.reject(); });
    Main().show();
    EXPECT_EQ(CurrentLocale(), "");
    Main().close();
    RegistryLoadResult saved = LoadRegistryFile(settingsPath);
    // The value must be absent, not merely empty.
    EXPECT_FALSE(saved.store.ValueExists("Zora\\Zora", "Locale"));
}

TEST_F(OptionsWiringTest, TheChosenSoundFontIsAppliedToTheSynthesizerAndKeptInTheSettings) {
    // Checked before the shared service is touched, so a skipped test leaves nothing to put back.
    for (const char* font : {kSmallFont, kBigFont})
        if (!std::filesystem::exists(font)) GTEST_SKIP() << font << " is not installed";
    TMidiDeviceService& service = TMidiDeviceService::Instance();
    service.UseCaptureDevice(false);
    service.SetSynthOutput(TSynthOutput::Pulled);
    service.SetSoundFont(kSmallFont);
    Start();
    TEmbeddedSynth& synth = service.Synth();

    std::string why;
    TOptionsWiring& options = program->Options();
    ASSERT_TRUE(options.ChangeSoundFont(kBigFont, &why)) << why;
    EXPECT_EQ(&service.Synth(), &synth) << "the running synthesizer took it";
    EXPECT_EQ(synth.SoundFont(), kBigFont);
    // A file that does not exist is refused, and the synthesizer keeps the font it had.
    EXPECT_FALSE(options.ChangeSoundFont(dir.path().toStdString() + "/none.sf2", &why));
    EXPECT_EQ(synth.SoundFont(), kBigFont);

    // The next start reads it back and hands it to the synthesizer.
    RegistryLoadResult saved = LoadRegistryFile(settingsPath);
    SynthSettings stored;
    ReadSynthSettings(saved.store, stored);
    EXPECT_EQ(stored.soundFont, kBigFont);
    // The service goes back to the small font first, so the big one can return only through
    // ApplySynthSettings. The environment variable is removed so that it has no part in the
    // result.
    service.SetSoundFont(kSmallFont);
    unsetenv("TROVELA_SOUNDFONT");
    ApplySynthSettings(saved.store);
    EXPECT_EQ(service.SoundFont(), kBigFont);
    // The service outlives this test, so its font and the capture device are put back for the
    // tests that follow.
    service.SetSoundFont(kSmallFont);
    service.UseCaptureDevice(true);
}

}  // namespace
}  // namespace trovela
