#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QToolButton;

namespace trovela {

class TLanguageBox;

// Where the options dialog's choices live: the main window's settings and actions, the
// player console's output list, the karaoke window's delays and reset, the synthesizer. The
// dialog stores nothing itself; each control writes straight through its host, so a change
// takes effect at once and is saved with the holder's settings.
// User-interface thread only.
class TOptionsHost {
  public:
    virtual ~TOptionsHost() = default;

    // General
    virtual bool AutoSave() const = 0;
    virtual void SetAutoSave(bool on) = 0;  // the main window's flag and its menu check mark
    virtual std::string Separator() const = 0;
    virtual void SetSeparator(const std::string& separator) = 0;
    virtual void ChooseListFont() = 0;   // the main window's font dialog
    virtual void LanguageChanged() = 0;  // CurrentLocale changed: the windows apply it

    // Folders
    virtual bool ZipAsFolders() const = 0;
    virtual void SetZipAsFolders(bool on) = 0;

    // MIDI output: the console's list and choice
    virtual std::vector<std::string> Outputs() const = 0;
    virtual int Output() const = 0;
    virtual void SelectOutput(int index) = 0;  // as if chosen on the console (it stores it)

    // MIDI player
    virtual bool InternalPlayer() const = 0;
    // The main window's "&Interne" or "&Externe" entry: stops a MIDI song that plays, and
    // choosing the external player without a program asks for one (back to the built-in
    // player when the user cancels).
    virtual void ChoosePlayer(bool internal) = 0;
    virtual std::string ExternalPlayer() const = 0;
    virtual void SetExternalPlayer(const std::string& path) = 0;
    virtual void ChangeExternalPlayer() = 0;  // asks for the program, stores it and says so

    // Delays: the jukebox's in seconds, the karaoke window's in milliseconds
    virtual int JukeDelaySeconds() const = 0;
    virtual void SetJukeDelaySeconds(int seconds) = 0;
    virtual int BackDelayMs() const = 0;
    virtual void SetBackDelayMs(int ms) = 0;  // also the slideshow timer's interval, at once
    virtual int TitleDelayMs() const = 0;
    virtual void SetTitleDelayMs(int ms) = 0;

    // Reset sent before a song (0 GM, 1 GS, 2 XG, 3 none) and fade-out step (ms)
    virtual int ResetKind() const = 0;
    virtual void SetResetKind(int kind) = 0;
    virtual int Fade() const = 0;
    virtual void SetFade(int ms) = 0;

    // The embedded synthesizer: a change is applied to it at once and stored; false with the
    // reason when it was refused (the old choice stays).
    virtual std::string SoundFont() const = 0;
    virtual bool ChangeSoundFont(const std::string& path, std::string* why) = 0;
    virtual std::string AudioDriver() const = 0;  // empty: automatic
    virtual std::string AudioDevice() const = 0;  // empty: the driver's default
    virtual bool ChangeAudioOutput(const std::string& driver, const std::string& device,
                                   std::string* why) = 0;
    virtual std::vector<std::string> AudioDrivers() const = 0;
    virtual std::vector<std::string> AudioDevices(const std::string& driver) const = 0;
};

// The options dialog (object name "TOptions", key Ctrl+F1 in the main window): a tool window
// without caption bar, with its own close button, staying on top, shown modally. Every time
// it is shown its controls are set from the host first, without running their handlers, so
// opening it changes nothing. There is no Cancel: changes take effect as they are made.
// User-interface thread only.
class TOptions : public QDialog {
    Q_OBJECT

  public:
    explicit TOptions(TOptionsHost& host, QWidget* parent = nullptr);

    // Sets every control from the host (done by each show).
    void Refresh();
    // The dialog's texts from the language in use.
    void ApplyLanguage();

    // The SoundFont chooser (a file dialog; tests give their own). Returns the file chosen,
    // or an empty text when the user cancelled.
    void SetFileChooser(std::function<QString(const QString& start)> chooser) {
        FChooseFile = std::move(chooser);
    }
    // Asks for a SoundFont and applies it, as the button does.
    void ChooseSoundFont();
    // Applies a SoundFont file: refused with the reason shown under it when it cannot be one
    // or fails to load (the old one stays).
    void ApplySoundFont(const QString& path);
    // The synthesizer's message line: why a choice was refused, empty otherwise.
    QString SynthMessage() const;

    // A group of another part of the program (the requests from phones) in a column of its
    // own at the right; the dialog grows by its width. The group sets itself from its holder
    // when shown and follows LanguageApplied.
    void AddSideGroup(QWidget* group);

  signals:
    // ApplyLanguage ran: side groups apply their texts too.
    void LanguageApplied();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildWidgets();
    void ConnectHandlers();
    void LanguageCompleted(const QString& language);
    void SeparatorEdited(const QString& text);
    void PlayerClicked(bool internal);
    void ShowPlayer();
    void FillAudioDevices(const std::string& driver);
    void ApplyAudioOutput();
    void ShowSynth();
    void ShowSynthMessage(const QString& text);

    TOptionsHost& FHost;
    std::function<QString(const QString&)> FChooseFile;
    QGridLayout* FGrid = nullptr;
    int FSideWidth = 0;
    bool FRefreshing = false;

    QToolButton* FClose = nullptr;
    QGroupBox* FGeneral = nullptr;
    QCheckBox* FAutoSave = nullptr;
    QPushButton* FFontButton = nullptr;
    QLabel* FFontLabel = nullptr;
    QLabel* FLocaleLabel = nullptr;
    TLanguageBox* FLocale = nullptr;
    QLabel* FSeparatorLabel = nullptr;
    QLineEdit* FSeparator = nullptr;
    QGroupBox* FFolders = nullptr;
    QCheckBox* FZip = nullptr;
    QGroupBox* FMidi = nullptr;
    QComboBox* FOutput = nullptr;
    QGroupBox* FPlayer = nullptr;
    QRadioButton* FInternal = nullptr;
    QRadioButton* FExternal = nullptr;
    QLineEdit* FPlayerName = nullptr;
    QPushButton* FChangeExt = nullptr;
    QGroupBox* FJukeGroup = nullptr;
    QLabel* FJukeLabel = nullptr;
    QScrollBar* FJukeBar = nullptr;
    QLineEdit* FJukeDelay = nullptr;
    QGroupBox* FBackGroup = nullptr;
    QLabel* FBackLabel = nullptr;
    QScrollBar* FBackBar = nullptr;
    QLineEdit* FBackDelay = nullptr;
    QGroupBox* FTitleGroup = nullptr;
    QScrollBar* FTitleBar = nullptr;
    QLineEdit* FTitleDelay = nullptr;
    QGroupBox* FResetGroup = nullptr;
    QComboBox* FReset = nullptr;
    QGroupBox* FFadeGroup = nullptr;
    QRadioButton* FFadeNo = nullptr;
    QRadioButton* FFadeSlow = nullptr;
    QRadioButton* FFadeFast = nullptr;
    QGroupBox* FSynthGroup = nullptr;
    QLabel* FSoundFontLabel = nullptr;
    QLineEdit* FSoundFont = nullptr;
    QToolButton* FSoundFontButton = nullptr;
    QLabel* FAudioLabel = nullptr;
    QComboBox* FAudioDriver = nullptr;
    QComboBox* FAudioDevice = nullptr;
    QLabel* FSynthMessage = nullptr;
};

}  // namespace trovela
