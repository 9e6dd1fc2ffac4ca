#pragma once

#include <QMetaObject>
#include <functional>
#include <string>
#include <vector>

#include "settings/karaoke_settings.h"
#include "settings/program_options.h"
#include "settings/ui/options_dialog.h"

namespace trovela {

class RegistryStore;
class TKDf1;
class TKFPlayer;
class TKara;

// Applies the synthesizer's stored settings (SoundFont, audio output) to the device service
// before anything opens it. TROVELA_SOUNDFONT, when set, still names the SoundFont of this
// run. UI thread, once at start.
void ApplySynthSettings(const RegistryStore& store);

// The program's options: the options dialog (the main window's "&Preferences", Ctrl+F1) and
// the entries of the main window's "&Options" menu that it shares (list font, built-in or
// external MIDI player, the external program), the first-use dialog, and the host through
// which the options dialog reaches the settings of the main window, the console, the karaoke
// window and the synthesizer. The karaoke window's values are the program's "Kara" settings,
// written with them when the program ends.
//
// Made once the windows exist and destroyed before any of them goes. UI thread only.
class TOptionsWiring : public TOptionsHost {
  public:
    TOptionsWiring(TKDf1& main, TKFPlayer& console, RegistryStore& store,
                   KaraSettings& karaSettings, TKara* kara = nullptr);
    ~TOptionsWiring() override;
    TOptionsWiring(const TOptionsWiring&) = delete;
    TOptionsWiring& operator=(const TOptionsWiring&) = delete;

    // "&Preferences": the options dialog, modal; freed when it closes.
    void Preference1Click();
    // Adds the groups of other parts of the program to each options dialog before it shows.
    std::function<void(TOptions&)> ExtendDialog;
    // The first-use dialog, as the main window's first show runs it while no language is
    // chosen: the language (the desktop's offered when the language file has it) and the
    // console's output, both applied when it closes.
    void RunFirstUse();

    // TOptionsHost
    bool AutoSave() const override;
    void SetAutoSave(bool on) override;
    std::string Separator() const override;
    void SetSeparator(const std::string& separator) override;
    void ChooseListFont() override;
    void LanguageChanged() override;
    bool ZipAsFolders() const override;
    void SetZipAsFolders(bool on) override;
    std::vector<std::string> Outputs() const override;
    int Output() const override;
    void SelectOutput(int index) override;
    bool InternalPlayer() const override;
    void ChoosePlayer(bool internal) override;
    std::string ExternalPlayer() const override;
    void SetExternalPlayer(const std::string& path) override;
    void ChangeExternalPlayer() override;
    int JukeDelaySeconds() const override;
    void SetJukeDelaySeconds(int seconds) override;
    int BackDelayMs() const override;
    void SetBackDelayMs(int ms) override;
    int TitleDelayMs() const override;
    void SetTitleDelayMs(int ms) override;
    int ResetKind() const override;
    void SetResetKind(int kind) override;
    int Fade() const override;
    void SetFade(int ms) override;
    std::string SoundFont() const override;
    bool ChangeSoundFont(const std::string& path, std::string* why) override;
    std::string AudioDriver() const override;
    std::string AudioDevice() const override;
    bool ChangeAudioOutput(const std::string& driver, const std::string& device,
                           std::string* why) override;
    std::vector<std::string> AudioDrivers() const override;
    std::vector<std::string> AudioDevices(const std::string& driver) const override;

  private:
    void ShowPlayerChoice();
    bool StoreSynth(std::string* why);

    TKDf1& FMain;
    TKFPlayer& FConsole;
    RegistryStore& FStore;
    KaraSettings& FKaraSettings;
    TKara* FKara;  // the karaoke window, when there is one
    std::vector<QMetaObject::Connection> FConnections;
};

}  // namespace trovela
