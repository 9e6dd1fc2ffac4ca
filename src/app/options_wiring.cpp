/*
 * Connects the options dialog and its menu entries to the objects that hold the settings. Most
 * values are read from and written to their owner directly: the main window's settings, the
 * console, the karaoke window or the MIDI device service. Where a menu entry has a handler for the
 * same change, the dialog's setter calls that handler. Synthesizer changes go to the device
 * service first and are written to the store only once it has accepted them. The windows are held
 * by reference or plain pointer, so they must outlive this object.
 */
#include "app/options_wiring.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QMenu>
#include <cstdlib>
#include <functional>
#include <utility>

#include "lyrics/ui/karaoke_window.h"
#include "console/ui/player_console.h"
#include "library/ui/catalogue_page.h"
#include "library/ui/directory_panes.h"
#include "library/ui/main_window.h"
#include "platform/devices/embedded_synth.h"
#include "platform/devices/midi_device_service.h"
#include "platform/registry_store.h"
#include "settings/language.h"
#include "settings/ui/first_screen.h"
#include "settings/ui/message_boxes.h"
#include "settings/ui/ui_text.h"

namespace trovela {

namespace {

QFont ToQFont(const FontSettings& font) {
    QFont q(QString::fromStdString(font.name));
    // A stored size of 0 or less keeps Qt's default size, since setPointSize needs a positive
    // value.
    if (font.size > 0) q.setPointSize(font.size);
    q.setBold(font.bold);
    q.setItalic(font.italic);
    q.setUnderline(font.underline);
    q.setStrikeOut(font.strikeout);
    return q;
}

void TakeQFont(const QFont& q, FontSettings& font) {
    font.name = q.family().toStdString();
    // pointSize() is -1 for a font sized in pixels; the stored size, say 12, then stays 12.
    if (q.pointSize() > 0) font.size = q.pointSize();
    font.bold = q.bold();
    font.italic = q.italic();
    font.underline = q.underline();
    font.strikeout = q.strikeOut();
}

}  // namespace

void ApplySynthSettings(const RegistryStore& store) {
    SynthSettings settings;
    ReadSynthSettings(store, settings);
    TMidiDeviceService& service = TMidiDeviceService::Instance();
    // An empty variable counts as unset. The stored SoundFont is applied only if the value exists
    // in the store, so a missing one does not replace the service's own choice with the default of
    // SynthSettings.
    const char* font = std::getenv("TROVELA_SOUNDFONT");
    if ((font == nullptr || *font == '\0') && store.ValueExists(kSynthKey, "SoundFont"))
        service.SetSoundFont(settings.soundFont);
    // The audio output is set in either case, as the environment variable concerns the SoundFont
    // alone.
    service.SetAudioOutput({settings.audioDriver, settings.audioDevice});
}

TOptionsWiring::TOptionsWiring(TKDf1& main, TKFPlayer& console, RegistryStore& store,
                               KaraSettings& karaSettings, TKara* kara)
    : FMain(main), FConsole(console), FStore(store), FKaraSettings(karaSettings), FKara(kara) {
    // The "&Options" entries of this part of the program.
    const std::pair<const char*, std::function<void()>> entries[] = {
        {"Preference1", [this] { Preference1Click(); }},
        {"Fonte1", [this] { ChooseListFont(); }}};
    // The player entries of the menu are the main window's own; the dialog's player buttons
    // go through the same handlers.
    for (const auto& [name, run] : entries) {
        QAction* action = FMain.Action(name);
        action->setEnabled(true);
        // The handlers capture this object while the actions belong to the main window, so each
        // connection is kept for the destructor to cut.
        FConnections.push_back(QObject::connect(action, &QAction::triggered, &FMain, run));
    }
    FMain.Menu("Player1")->menuAction()->setEnabled(true);
}

TOptionsWiring::~TOptionsWiring() {
    // The main window outlives this object; without the disconnect, a later menu click would run a
    // handler on freed memory.
    for (const QMetaObject::Connection& connection : FConnections) QObject::disconnect(connection);
    // The program's start sets this link to a function that calls RunFirstUse on this object, so
    // it must go as well.
    if (FMain.Links().FirstUse) FMain.Links().FirstUse = nullptr;
}

void TOptionsWiring::Preference1Click() {
    TOptions options(*this, &FMain);
    // The added groups must be in place before exec(), which returns only when the dialog has
    // closed.
    if (ExtendDialog) ExtendDialog(options);
    options.exec();
}

void TOptionsWiring::RunFirstUse() {
    const std::vector<std::string> languages = LanguageNames();
    // The desktop's language codes are matched against the names that the dialog lists.
    const std::string offered =
        LanguageForCodes(DesktopLanguageCodes(LocaleEnvironment::FromProcess()), languages);
    TFirstScreen first(languages, Outputs(), Output(), offered, &FMain);
    // The result of exec() is not looked at, so the choices below are applied however the dialog
    // was closed.
    first.exec();
    const std::string chosen = first.ChosenLanguage();
    SetCurrentLocale(chosen);
    FMain.Settings().locale = chosen;
    FConsole.SelectOutput(first.ChosenOutput());
}

// ---------------------------------------------------------------------------------------------
// General

bool TOptionsWiring::AutoSave() const {
    return FMain.Settings().autoSave;
}

void TOptionsWiring::SetAutoSave(bool on) {
    // The click handler takes no value, so it is called only when the setting differs from the one
    // wanted.
    if (FMain.Settings().autoSave != on) FMain.Autosauve1Click();
}

std::string TOptionsWiring::Separator() const {
    return FMain.Settings().separator;
}

void TOptionsWiring::SetSeparator(const std::string& separator) {
    FMain.Settings().separator = separator;
}

void TOptionsWiring::ChooseListFont() {
    // A reference into the main window's settings: TakeQFont below changes them in place, and a
    // cancelled dialog leaves them untouched.
    FontSettings& stored = FMain.Settings().listFont;
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, ToQFont(stored), &FMain);
    if (!ok) return;
    TakeQFont(chosen, stored);
    // The song lists, the folder tree and explorer view, and the catalogue and log lists.
    FMain.Panes().setFont(chosen);
    FMain.Catalogues().setFont(chosen);
}

void TOptionsWiring::LanguageChanged() {
    // The dialog has already made the new language current; it is copied to the settings before
    // both windows renew their texts.
    FMain.Settings().locale = CurrentLocale();
    FMain.ApplyLanguage();
    FConsole.ApplyLanguage();
}

bool TOptionsWiring::ZipAsFolders() const {
    return FMain.Settings().zipAsFolders;
}

void TOptionsWiring::SetZipAsFolders(bool on) {
    // Goes through the main window instead of writing the zipAsFolders setting here.
    FMain.SetArchiveContents(on);
}

// ---------------------------------------------------------------------------------------------
// MIDI output and player

std::vector<std::string> TOptionsWiring::Outputs() const {
    std::vector<std::string> outputs;
    // The console's own list is the source, so a position in the result is the index that Output
    // and SelectOutput use.
    const QComboBox* choice = FConsole.OutputChoice();
    for (int i = 0; i < choice->count(); ++i) outputs.push_back(choice->itemText(i).toStdString());
    return outputs;
}

int TOptionsWiring::Output() const {
    // Qt gives -1 here when no entry is selected.
    return FConsole.OutputChoice()->currentIndex();
}

void TOptionsWiring::SelectOutput(int index) {
    FConsole.SelectOutput(index);
}

bool TOptionsWiring::InternalPlayer() const {
    return FMain.Settings().internalPlayer;
}

void TOptionsWiring::ShowPlayerChoice() {
    // Reads the setting back instead of taking the caller's wish, so the menu marks the player
    // that is really set.
    FMain.Action(FMain.Settings().internalPlayer ? "InternalPlayer" : "ExternalPlayer")
        ->setChecked(true);
}

void TOptionsWiring::ChoosePlayer(bool internal) {
    if (internal)
        FMain.InternalPlayerClick();
    else
        FMain.ExternalPlayerClick();
    // Runs after the handler, because the mark depends on the setting as the handler leaves it.
    ShowPlayerChoice();
}

std::string TOptionsWiring::ExternalPlayer() const {
    return FMain.Settings().extPlayer;
}

void TOptionsWiring::SetExternalPlayer(const std::string& path) {
    FMain.Settings().extPlayer = path;
}

void TOptionsWiring::ChangeExternalPlayer() {
    FMain.ChangeExtPlayerClick();
}

// ---------------------------------------------------------------------------------------------
// Delays, reset and fade

int TOptionsWiring::JukeDelaySeconds() const {
    return FMain.Settings().songDelay;
}

void TOptionsWiring::SetJukeDelaySeconds(int seconds) {
    FMain.Settings().songDelay = seconds;
}

// The karaoke window holds its "Kara" values while it lives and gives them back at each save,
// so the delays are set on it as well as on the program's copy.
int TOptionsWiring::BackDelayMs() const {
    // With a karaoke window its live value counts; the program's copy answers only when there is
    // none.
    return FKara != nullptr ? FKara->Options().BackDelay : FKaraSettings.backDelay;
}

void TOptionsWiring::SetBackDelayMs(int ms) {
    // The copy is set even without a window, so the getter then returns the new value.
    FKaraSettings.backDelay = ms;
    // The slideshow delay goes through a method of the window, while the title delay below is
    // written straight into its options.
    if (FKara != nullptr) FKara->SetSlideshowDelay(ms);
}

int TOptionsWiring::TitleDelayMs() const {
    return FKara != nullptr ? FKara->Options().TitleDelay : FKaraSettings.titleDelay;
}

void TOptionsWiring::SetTitleDelayMs(int ms) {
    FKaraSettings.titleDelay = ms;
    if (FKara != nullptr) FKara->Options().TitleDelay = ms;
}

int TOptionsWiring::ResetKind() const {
    // The reset kind is kept by the console's session, not by the main window's settings.
    return FConsole.Session().ResetKind();
}

void TOptionsWiring::SetResetKind(int kind) {
    FConsole.Session().SetResetKind(kind);
}

int TOptionsWiring::Fade() const {
    return FMain.Settings().fade;
}

void TOptionsWiring::SetFade(int ms) {
    FMain.Settings().fade = ms;
}

// ---------------------------------------------------------------------------------------------
// The synthesizer

std::string TOptionsWiring::SoundFont() const {
    return TMidiDeviceService::Instance().SoundFont();
}

bool TOptionsWiring::StoreSynth(std::string* why) {
    const TMidiDeviceService& service = TMidiDeviceService::Instance();
    const TAudioOutputChoice audio = service.AudioOutput();
    // Writes all three values as the service holds them now, so a change of the SoundFont also
    // stores the current audio output, and the reverse.
    if (WriteSynthSettings(FStore, {service.SoundFont(), audio.driver, audio.device})) return true;
    // `why` may be null when the caller wants no reason.
    if (why != nullptr) *why = "the settings file could not be written";
    return false;
}

bool TOptionsWiring::ChangeSoundFont(const std::string& path, std::string* why) {
    // A refusal by the service returns before StoreSynth, so the settings file keeps its former
    // values.
    if (!TMidiDeviceService::Instance().ChangeSoundFont(path, why)) return false;
    // Applied; a settings file that cannot be written is said, the font stays in use.
    return StoreSynth(why);
}

std::string TOptionsWiring::AudioDriver() const {
    return TMidiDeviceService::Instance().AudioOutput().driver;
}

std::string TOptionsWiring::AudioDevice() const {
    return TMidiDeviceService::Instance().AudioOutput().device;
}

bool TOptionsWiring::ChangeAudioOutput(const std::string& driver, const std::string& device,
                                       std::string* why) {
    // As with the SoundFont, false has two meanings: the service refused the output, or it is in
    // use but could not be stored.
    if (!TMidiDeviceService::Instance().ChangeAudioOutput({driver, device}, why)) return false;
    return StoreSynth(why);
}

std::vector<std::string> TOptionsWiring::AudioDrivers() const {
    // Asked of the synthesizer class itself, so the list does not depend on the output now chosen
    // in the service.
    return TEmbeddedSynth::AudioDrivers();
}

std::vector<std::string> TOptionsWiring::AudioDevices(const std::string& driver) const {
    // Takes the driver as an argument, so the devices of a driver can be listed before it is
    // chosen.
    return TEmbeddedSynth::AudioDevices(driver);
}

}  // namespace trovela
