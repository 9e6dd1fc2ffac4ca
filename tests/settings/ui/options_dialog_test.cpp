// The options dialog and the first-use dialog, through their widgets.

#include "settings/ui/options_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <map>

#include "settings/language.h"
#include "settings/ui/first_screen.h"
#include "settings/ui/language_box.h"

namespace trovela {
namespace {

namespace fs = std::filesystem;

// The settings the dialog reaches, as plain values; every setter counts its calls.
class FakeHost : public TOptionsHost {
  public:
    // The values are public so that a test can prepare them before the dialog opens or change them
    // behind its back. Several defaults are chosen to lie outside what the controls can show.
    bool autoSave = false;
    bool zip = false;
    bool internal = false;
    std::string extPlayer = "/usr/bin/timidity";
    std::string separator = ";";
    std::vector<std::string> outputs{"Trovela Synth", "Midi Mapper"};
    int output = 1;
    // Below the lowest delay offered, so the dialog has to show 1 without storing it.
    int jukeDelay = 0;
    int backDelayMs = 12000;
    // 900 seconds, far above the 60 that the title bar offers.
    int titleDelayMs = 900000;
    int resetKind = 1;
    // Matches no fade button, so it reveals a dialog that writes back what it shows.
    int fade = 25;
    std::string soundFont = "/usr/share/sounds/sf2/default-GM.sf2";
    // An empty driver stands for the automatic output.
    std::string audioDriver;
    std::string audioDevice;
    // What the synthesizer answers.
    bool acceptSoundFont = true;
    bool acceptAudio = true;
    // Counts by setter name. Reading a name that was not called adds an entry of 0, which leaves
    // the sum in Setters() unchanged.
    std::map<std::string, int> calls;

    bool AutoSave() const override { return autoSave; }
    void SetAutoSave(bool on) override { Set("SetAutoSave", autoSave, on); }
    std::string Separator() const override { return separator; }
    void SetSeparator(const std::string& s) override { Set("SetSeparator", separator, s); }
    void ChooseListFont() override { ++calls["ChooseListFont"]; }
    // Just a notification: the language itself is kept by SetCurrentLocale, not by the host.
    void LanguageChanged() override { ++calls["LanguageChanged"]; }
    bool ZipAsFolders() const override { return zip; }
    void SetZipAsFolders(bool on) override { Set("SetZipAsFolders", zip, on); }
    std::vector<std::string> Outputs() const override { return outputs; }
    int Output() const override { return output; }
    void SelectOutput(int index) override { Set("SelectOutput", output, index); }
    bool InternalPlayer() const override { return internal; }
    void ChoosePlayer(bool value) override { Set("ChoosePlayer", internal, value); }
    std::string ExternalPlayer() const override { return extPlayer; }
    void SetExternalPlayer(const std::string& p) override { Set("SetExternalPlayer", extPlayer, p); }
    // Plays the part of a user who picks another program: the host's value changes, and the dialog
    // has to read it again to show it.
    void ChangeExternalPlayer() override { Set("ChangeExternalPlayer", extPlayer, std::string("/opt/p")); }
    int JukeDelaySeconds() const override { return jukeDelay; }
    void SetJukeDelaySeconds(int s) override { Set("SetJukeDelaySeconds", jukeDelay, s); }
    int BackDelayMs() const override { return backDelayMs; }
    void SetBackDelayMs(int ms) override { Set("SetBackDelayMs", backDelayMs, ms); }
    int TitleDelayMs() const override { return titleDelayMs; }
    void SetTitleDelayMs(int ms) override { Set("SetTitleDelayMs", titleDelayMs, ms); }
    int ResetKind() const override { return resetKind; }
    void SetResetKind(int kind) override { Set("SetResetKind", resetKind, kind); }
    int Fade() const override { return fade; }
    void SetFade(int ms) override { Set("SetFade", fade, ms); }
    std::string SoundFont() const override { return soundFont; }
    // A refusal is counted like a success, but it fills in the reason and leaves the current font
    // untouched. `why` must not be null when a refusal is expected.
    bool ChangeSoundFont(const std::string& path, std::string* why) override {
        ++calls["ChangeSoundFont"];
        if (!acceptSoundFont) {
            *why = "Unable to load the SoundFont " + path + ": broken sample chunk";
            return false;
        }
        soundFont = path;
        return true;
    }
    std::string AudioDriver() const override { return audioDriver; }
    std::string AudioDevice() const override { return audioDevice; }
    // Driver and device change together or not at all, so after a refusal the host still holds a
    // pair that belongs together.
    bool ChangeAudioOutput(const std::string& driver, const std::string& device,
                           std::string* why) override {
        ++calls["ChangeAudioOutput"];
        if (!acceptAudio) {
            *why = driver + " failed: no server";
            return false;
        }
        audioDriver = driver;
        audioDevice = device;
        return true;
    }
    // The order matters to the tests, which select by index: with the automatic entry at 0, alsa
    // is 2 and jack is 3.
    std::vector<std::string> AudioDrivers() const override { return {"pulseaudio", "alsa", "jack"}; }
    // Three situations for the device list: alsa offers a real choice, pulseaudio only its
    // default, jack nothing.
    std::vector<std::string> AudioDevices(const std::string& driver) const override {
        if (driver == "alsa") return {"default", "hw:0,0"};
        if (driver == "pulseaudio") return {"default"};
        return {};
    }

    // The sum over all counted calls, the notifications and choosers included, so 0 means that no
    // handler of the dialog reached the host.
    int Setters() const {
        int n = 0;
        for (const auto& [name, count] : calls) n += count;
        return n;
    }

  private:
    // Counts a call even if the value stays the same, so that a needless write is noticed too.
    template <typename T, typename U>
    void Set(const char* name, T& target, U value) {
        ++calls[name];
        target = value;
    }
};

// "locale" is translated in [Deutsch] alone. English and Español share their first letter, so one
// typed "e" is a tie that the file's order decides and a second letter resolves.
const char kLanguages[] =
    "[English]\n"
    "general=General settings\n"
    "[Deutsch]\n"
    "general=Allgemein\n"
    "locale=Sprache\n"
    "[Español]\n"
    "general=General\n";

// Installs the language file with no language chosen and clears both afterwards, since they belong
// to the whole process. Each test gets a new fixture object and so a fresh host.
class OptionsDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        SetLanguageFile(std::make_shared<IniFile>(IniFile::FromText(kLanguages)));
        SetCurrentLocale("");
    }
    void TearDown() override {
        SetLanguageFile(nullptr);
        SetCurrentLocale("");
    }
    // Finds a control by its object name and type at any depth. It reports a missing one with
    // EXPECT, because ASSERT cannot be used in a function that returns a value; the caller then
    // receives null.
    template <typename T>
    static T* Child(QWidget& w, const char* name) {
        T* child = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // A member of the fixture, so it outlives the dialogs, which are locals of the tests and work
    // on it.
    FakeHost host;
};

// Setting a Qt control from code emits its change signals just as a user's action does. Were the
// handlers not held back while the dialog fills itself, showing it would store the clamped values:
// a title delay of 900000 ms would become 60000.
TEST_F(OptionsDialogTest, ShowingSetsEveryControlFromItsSettingAndChangesNothing) {
    host.zip = true;
    TOptions dialog(host);
    dialog.show();
    EXPECT_EQ(host.Setters(), 0) << "opening the dialog ran a handler";
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog.width(), 342);

    EXPECT_FALSE(Child<QCheckBox>(dialog, "AutoSaveOption")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "ZipRepOption")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(dialog, "ExterneOption")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(dialog, "PlayerName")->text(), "/usr/bin/timidity");
    // The stored delays as seconds, within what each bar offers.
    EXPECT_EQ(Child<QScrollBar>(dialog, "ScrollBar1")->value(), 1);
    // The stored 0 is shown as the lowest delay offered.
    EXPECT_EQ(Child<QLineEdit>(dialog, "Delay")->text(), "1");
    // 12000 ms divided by 1000.
    EXPECT_EQ(Child<QLineEdit>(dialog, "DelBack1")->text(), "12");
    EXPECT_EQ(Child<QScrollBar>(dialog, "ScrollBar3")->value(), 60);
    auto* reset = Child<QComboBox>(dialog, "ComboReset");
    EXPECT_EQ(reset->count(), 4);
    // Reset kind 1 is the second of the four entries: the stored kind is the index in the list.
    EXPECT_EQ(reset->currentText(), "GS");
    auto* output = Child<QComboBox>(dialog, "OutputChoice");
    EXPECT_EQ(output->count(), 2);
    EXPECT_EQ(output->currentText(), "Midi Mapper");
    EXPECT_EQ(Child<QLineEdit>(dialog, "Separ")->text(), ";");
    // A fade of 25 ms shows "None" but is kept until a button is clicked.
    EXPECT_TRUE(Child<QRadioButton>(dialog, "FadeNo")->isChecked());
    EXPECT_EQ(host.fade, 25);
    EXPECT_EQ(Child<QLineEdit>(dialog, "SoundFontName")->text(), QString::fromStdString(host.soundFont));
    EXPECT_EQ(Child<QComboBox>(dialog, "AudioDriverChoice")->currentIndex(), 0);  // automatic
    // With the automatic output there is no driver whose devices could be offered.
    EXPECT_FALSE(Child<QComboBox>(dialog, "AudioDeviceChoice")->isEnabled());
    // No language chosen: the box says "Default"; its list is the file's sections.
    auto* locale = Child<TLanguageBox>(dialog, "cbLocale");
    EXPECT_EQ(locale->currentText(), "Default");
    // "Default" is only a text in the edit field, so the list still counts the file's three
    // sections.
    EXPECT_EQ(locale->count(), 3);

    // Shown again after the settings changed elsewhere: the controls follow, still silently.
    dialog.hide();
    // Written to the fake directly, past its setters, so the count of calls stays at 0 and the
    // check at the end stays meaningful.
    host.autoSave = true;
    host.fade = 50;
    host.jukeDelay = 45;
    dialog.show();
    EXPECT_TRUE(Child<QCheckBox>(dialog, "AutoSaveOption")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(dialog, "FadeSlow")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(dialog, "Delay")->text(), "45");
    EXPECT_EQ(host.Setters(), 0);
}

// There is no step that gathers the values at closing: a setting must already be changed when the
// control's own signal returns, which is why the host is checked after each action.
TEST_F(OptionsDialogTest, EachControlWritesStraightIntoItsSetting) {
    TOptions dialog(host);
    dialog.show();
    Child<QCheckBox>(dialog, "AutoSaveOption")->click();
    EXPECT_TRUE(host.autoSave);
    Child<QCheckBox>(dialog, "ZipRepOption")->click();
    EXPECT_TRUE(host.zip);
    // setValue emits valueChanged as a dragged bar would, so the handler runs without mouse
    // events.
    Child<QScrollBar>(dialog, "ScrollBar1")->setValue(30);
    EXPECT_EQ(host.jukeDelay, 30);
    Child<QScrollBar>(dialog, "ScrollBar2")->setValue(5);
    // The bar counts seconds and the setting milliseconds: 5 becomes 5000.
    EXPECT_EQ(host.backDelayMs, 5000);
    EXPECT_EQ(Child<QLineEdit>(dialog, "DelBack1")->text(), "5");
    Child<QScrollBar>(dialog, "ScrollBar3")->setValue(0);
    // Zero is a valid title delay, unlike for the jukebox, whose lowest is 1.
    EXPECT_EQ(host.titleDelayMs, 0);
    // activated is emitted for a user's choice and not by setCurrentIndex, so the test emits it.
    // Its argument is the index, which is stored as the kind.
    emit Child<QComboBox>(dialog, "ComboReset")->activated(2);
    EXPECT_EQ(host.resetKind, 2);
    emit Child<QComboBox>(dialog, "OutputChoice")->activated(0);
    EXPECT_EQ(host.output, 0);
    // "None" comes last on purpose: the dialog opened with that button down, and after the other
    // two a click on it is a real change, from 50 to 0.
    const std::pair<const char*, int> fades[] = {{"FadeFast", 10}, {"FadeSlow", 50}, {"FadeNo", 0}};
    for (const auto& [name, ms] : fades) {
        Child<QRadioButton>(dialog, name)->click();
        EXPECT_EQ(host.fade, ms) << name;
    }
    Child<QPushButton>(dialog, "btFonte")->click();
    EXPECT_EQ(host.calls["ChooseListFont"], 1);

    // The player: the buttons run the main window's choice and show its outcome.
    Child<QRadioButton>(dialog, "InterneOption")->click();
    EXPECT_TRUE(host.internal);
    EXPECT_EQ(host.calls["ChoosePlayer"], 1);
    auto* name = Child<QLineEdit>(dialog, "PlayerName");
    // Emptied first, because the keys are added to what the field holds.
    name->clear();
    QTest::keyClicks(name, "/bin/x");
    EXPECT_EQ(host.extPlayer, "/bin/x");
    Child<QPushButton>(dialog, "ChangeExt")->click();
    // The host changed the value itself, so the field shows it only if the dialog reads the
    // setting again after the call.
    EXPECT_EQ(name->text(), "/opt/p");

    // The separator takes one character; anything else is shown refused and not stored.
    auto* separator = Child<QLineEdit>(dialog, "Separ");
    // With the old ";" selected, the key replaces it and the field holds one character at once.
    separator->selectAll();
    QTest::keyClicks(separator, "|");
    EXPECT_EQ(host.separator, "|");
    // The field now reads "||", two characters: it turns red and the stored "|" stays.
    QTest::keyClicks(separator, "|");
    EXPECT_EQ(host.separator, "|");
    EXPECT_NE(separator->styleSheet().indexOf("red"), -1);
    // Two steps back from "||": first "|", which is valid again, then an empty field, which is
    // refused without clearing the setting.
    QTest::keyClick(separator, Qt::Key_Backspace);
    QTest::keyClick(separator, Qt::Key_Backspace);
    EXPECT_EQ(host.separator, "|");
    QTest::keyClicks(separator, "\t");
    EXPECT_EQ(host.separator, "|") << "a tab key moves the focus, it types nothing";
    QTest::keyClicks(separator, "#");
    EXPECT_EQ(host.separator, "#");
    // A valid character also takes away the red mark of the earlier refusals.
    EXPECT_EQ(separator->styleSheet().indexOf("red"), -1);

    // The close button closes with OK: there is no Cancel.
    Child<QToolButton>(dialog, "Close")->click();
    // Everything was stored on the way, so the result carries no decision.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(OptionsDialogTest, TypingTheFirstLettersOfALanguageSwitchesToItAtOnce) {
    TOptions dialog(host);
    dialog.show();
    auto* box = Child<TLanguageBox>(dialog, "cbLocale");
    auto* general = Child<QGroupBox>(dialog, "ZoraOptions");
    // With no language chosen the titles come from the defaults in the program, not from the file.
    EXPECT_EQ(general->title(), "General");
    // An empty field makes the typed letters the beginning of the text.
    box->clearEditText();
    QTest::keyClicks(box, "de");
    EXPECT_EQ(CurrentLocale(), "Deutsch");
    EXPECT_EQ(box->currentText(), "Deutsch");
    // The completed part is selected, so the next key typed replaces it: after "de" the box reads
    // "Deutsch" with "utsch" marked.
    EXPECT_EQ(box->lineEdit()->selectedText(), "utsch");
    // Two keys make one call: completing to the language already in use is no change.
    EXPECT_EQ(host.calls["LanguageChanged"], 1);
    EXPECT_EQ(general->title(), "Allgemein");
    EXPECT_EQ(Child<QLabel>(dialog, "Locale1")->text(), "Sprache");

    // Erasing, or a ".", completes nothing; a text no entry begins with changes nothing.
    QTest::keyClick(box, Qt::Key_Backspace);
    // Backspace removes the marked "utsch" and leaves "de". Completing that again would put back
    // what the user is erasing.
    EXPECT_EQ(host.calls["LanguageChanged"], 1);
    box->clearEditText();
    QTest::keyClicks(box, "x.");
    EXPECT_EQ(host.calls["LanguageChanged"], 1);
    EXPECT_EQ(CurrentLocale(), "Deutsch");

    // Case does not matter ("E" takes English, "ES" Español); choosing from the list takes
    // the entry too.
    box->clearEditText();
    QTest::keyClicks(box, "ESP");
    EXPECT_EQ(CurrentLocale(), "Español");
    // Two calls more for three keys: "E" takes English, "ES" moves on to Español, and "ESP" stays
    // there.
    EXPECT_EQ(host.calls["LanguageChanged"], 3);
    // Entry 0 is the first section of the file. A choice from the list raises this signal, not a
    // key event.
    emit box->activated(0);
    EXPECT_EQ(CurrentLocale(), "English");
    EXPECT_EQ(general->title(), "General settings");
    EXPECT_EQ(host.calls["LanguageChanged"], 4);
}

// The stored name is matched without regard to case and shown in the file's spelling. A language
// that has no section reads "Default", the same as none chosen.
TEST_F(OptionsDialogTest, TheLanguageBoxShowsTheLanguageInUseOrDefault) {
    const struct {
        const char* locale;
        const char* shown;
    } cases[] = {{"Deutsch", "Deutsch"}, {"deutsch", "Deutsch"}, {"Italiano", "Default"}, {"", "Default"}};
    for (const auto& c : cases) {
        SetCurrentLocale(c.locale);
        // Built after the language is set and read without being shown, so the constructor alone
        // must fill the box.
        TOptions dialog(host);
        EXPECT_EQ(Child<TLanguageBox>(dialog, "cbLocale")->currentText(), c.shown) << c.locale;
    }
    // Without a language file the box has no entry.
    SetLanguageFile(nullptr);
    TOptions dialog(host);
    EXPECT_EQ(Child<TLanguageBox>(dialog, "cbLocale")->count(), 0);
    EXPECT_EQ(Child<TLanguageBox>(dialog, "cbLocale")->currentText(), "Default");
}

// Adds a folder with two files to the dialog's fixture: one that passes the SoundFont check and
// one that fails it by its extension.
class SoundFontFiles : public OptionsDialogTest {
  protected:
    void SetUp() override {
        OptionsDialogTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "trovela-options-ui-XXXXXX").string();
        // ASSERT works here because SetUp returns nothing; its failure keeps the test body from
        // running without a folder. On success mkdtemp has written the real name into the pattern.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        good = (dir / "Big Font.sf2").string();
        // Twelve bytes: the RIFF tag, a size of 4 that covers just the form, and the form itself.
        // The explicit length keeps the zero bytes of the size.
        std::ofstream(good, std::ios::binary) << std::string("RIFF\x04\x00\x00\x00sfbk", 12);
        text = (dir / "notes.txt").string();
        std::ofstream(text) << "hello";
    }
    void TearDown() override {
        fs::remove_all(dir);
        OptionsDialogTest::TearDown();
    }
    fs::path dir;
    std::string good, text;
};

// A chosen path passes two gates, the check of the file and then the synthesizer. The number of
// ChangeSoundFont calls tells how far it got: 0 after the text file, 1 after the refusal, 2 once
// the font is taken.
TEST_F(SoundFontFiles, AChosenSoundFontIsAppliedOrRefusedWithTheReasonKeepingTheOldOne) {
    // A copy, because host.soundFont changes later in the test.
    const std::string old = host.soundFont;
    TOptions dialog(host);
    dialog.show();
    auto* shown = Child<QLineEdit>(dialog, "SoundFontName");

    // Not a SoundFont at all: the synthesizer is not even asked.
    dialog.ApplySoundFont(QString::fromStdString(text));
    EXPECT_EQ(host.calls["ChangeSoundFont"], 0);
    EXPECT_NE(dialog.SynthMessage().indexOf("not a SoundFont"), -1) << dialog.SynthMessage().toStdString();
    EXPECT_EQ(shown->text(), QString::fromStdString(old));

    // The synthesizer refuses it: its reason shows, the old font stays.
    host.acceptSoundFont = false;
    dialog.ApplySoundFont(QString::fromStdString(good));
    EXPECT_EQ(host.calls["ChangeSoundFont"], 1);
    EXPECT_NE(dialog.SynthMessage().indexOf("broken sample chunk"), -1);
    EXPECT_EQ(shown->text(), QString::fromStdString(old));

    // Taken, through the file chooser as the button runs it.
    host.acceptSoundFont = true;
    QString offered;
    // Replaces the modal file dialog, which would wait for a user, so the button's whole path can
    // run here. The lambda refers to locals of this test and is replaced before they go away.
    dialog.SetFileChooser([&](const QString& start) {
        offered = start;
        return QString::fromStdString(good);
    });
    Child<QToolButton>(dialog, "ChangeSoundFont")->click();
    // The chooser is handed the current font as its starting point, still the old one after two
    // refusals.
    EXPECT_EQ(offered, QString::fromStdString(old));
    EXPECT_EQ(host.soundFont, good);
    EXPECT_EQ(shown->text(), QString::fromStdString(good));
    // Success clears the reason left by the earlier refusal.
    EXPECT_TRUE(dialog.SynthMessage().isEmpty());

    // Cancelling the chooser changes nothing.
    dialog.SetFileChooser([](const QString&) { return QString(); });
    Child<QToolButton>(dialog, "ChangeSoundFont")->click();
    // Still 2, the refused attempt and the accepted one: the cancelled choice did not reach the
    // synthesizer.
    EXPECT_EQ(host.calls["ChangeSoundFont"], 2);
}

TEST_F(OptionsDialogTest, AChosenAudioOutputIsAppliedOrRefusedShowingTheOneKept) {
    TOptions dialog(host);
    dialog.show();
    auto* driver = Child<QComboBox>(dialog, "AudioDriverChoice");
    auto* device = Child<QComboBox>(dialog, "AudioDeviceChoice");
    ASSERT_EQ(driver->count(), 4);  // automatic, then the drivers

    driver->setCurrentIndex(2);  // alsa
    // The index is set first and the signal emitted after it, in the order of a real choice, so a
    // handler may use either the argument or the box.
    emit driver->activated(2);
    EXPECT_EQ(host.audioDriver, "alsa");
    // The list's first device, "default", is stored as an empty text, not under its name.
    EXPECT_EQ(host.audioDevice, "") << "the default device is stored as the driver's default";
    EXPECT_TRUE(device->isEnabled());
    EXPECT_EQ(device->count(), 2);
    device->setCurrentIndex(1);
    emit device->activated(1);
    EXPECT_EQ(host.audioDevice, "hw:0,0");

    // jack has no devices; the synthesizer cannot start it: the alsa device stays shown.
    host.acceptAudio = false;
    // The box shows jack for the moment, so the refusal has to be undone on the screen as well as
    // in the setting.
    driver->setCurrentIndex(3);
    emit driver->activated(3);
    EXPECT_NE(dialog.SynthMessage().indexOf("jack failed"), -1);
    EXPECT_EQ(host.audioDriver, "alsa");
    EXPECT_EQ(driver->currentText(), "alsa");
    // For this the device list must be filled for alsa again, since jack offers none, and hw:0,0
    // selected in it.
    EXPECT_EQ(device->currentText(), "hw:0,0");

    host.acceptAudio = true;
    driver->setCurrentIndex(0);
    emit driver->activated(0);
    // Going back to automatic clears the driver, disables the device list and removes the message
    // about jack.
    EXPECT_EQ(host.audioDriver, "");
    EXPECT_FALSE(device->isEnabled());
    EXPECT_TRUE(dialog.SynthMessage().isEmpty());
}

// ---------------------------------------------------------------------------------------------

TEST_F(OptionsDialogTest, TheFirstUseDialogOffersTheLanguagesAndOutputsAndTakesWhatIsCompleted) {
    // The dialog gets its lists as arguments and is asked for the outcome afterwards, so these
    // blocks need no host. Each block builds a new dialog, since closing one settles its answers.
    const std::vector<std::string> languages{"English", "Français"};
    const std::vector<std::string> outputs{"Trovela Synth", "Midi Mapper"};
    {
        // No language offered, no output selected: the last output is; OK alone chooses no
        // language, so the dialog comes back at the next start.
        TFirstScreen first(languages, outputs, -1, "");
        // Two languages in one caption, because none has been chosen when this dialog appears.
        EXPECT_EQ(first.windowTitle(), "First Use, Premiere utilisation");
        // Lower bounds only: the layout may need more room for its texts.
        EXPECT_GE(first.width(), 346);
        EXPECT_GE(first.height(), 145);
        EXPECT_EQ(first.LanguageBox()->count(), 2);
        // An index of -1 means that no output is selected; the last of the two, index 1, is
        // preselected.
        EXPECT_EQ(first.OutputBox()->currentIndex(), 1);
        // The button is clicked without the dialog having been shown or run, so its answers do not
        // depend on an event loop.
        first.OkButton()->click();
        EXPECT_EQ(first.ChosenLanguage(), "");
        EXPECT_EQ(first.ChosenOutput(), 1);
    }
    {
        // The desktop's language is offered and taken with OK; typing takes another.
        TFirstScreen first(languages, outputs, 0, "Français");
        EXPECT_EQ(first.LanguageBox()->currentText(), "Français");
        EXPECT_EQ(first.OutputBox()->currentIndex(), 0);
        first.OkButton()->click();
        EXPECT_EQ(first.ChosenLanguage(), "Français");
    }
    {
        TFirstScreen first(languages, outputs, 0, "Français");
        // Removes the offered Français; otherwise the letters would be added to it instead of
        // starting a new name.
        first.LanguageBox()->clearEditText();
        QTest::keyClicks(first.LanguageBox(), "en");
        // Selected without the activated signal, yet returned by ChosenOutput below.
        first.OutputBox()->setCurrentIndex(1);
        // Nothing is set while the dialog is open: the start-up sequence applies it.
        EXPECT_EQ(CurrentLocale(), "");
        first.OkButton()->click();
        EXPECT_EQ(first.ChosenLanguage(), "English");
        EXPECT_EQ(first.ChosenOutput(), 1);
    }
    {
        // Closed without OK: an offered language is not taken, a completed one is.
        TFirstScreen offeredOnly(languages, outputs, 0, "Français");
        // Closes the dialog the way Escape would, without going through OK.
        offeredOnly.reject();
        EXPECT_EQ(offeredOnly.ChosenLanguage(), "");
        TFirstScreen typed(languages, outputs, 0, "");
        // The completion to Français counts as an answer in itself, so it outlasts the rejection
        // below.
        QTest::keyClicks(typed.LanguageBox(), "fr");
        typed.reject();
        EXPECT_EQ(typed.ChosenLanguage(), "Français");
    }
    {
        // Without a language file there is nothing to choose.
        TFirstScreen first({}, outputs, 0, "");
        EXPECT_EQ(first.LanguageBox()->count(), 0);
        // With an empty list the letters match no entry, and OK does not take the raw text "en"
        // for a language.
        QTest::keyClicks(first.LanguageBox(), "en");
        first.OkButton()->click();
        EXPECT_EQ(first.ChosenLanguage(), "");
    }
}

}  // namespace
}  // namespace trovela
