#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/wav_recorder.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QToolButton;

namespace trovela {

class RegistryStore;
class TQtWaveDevices;

// The wave window: records the chosen input into a WAV file, plays WAV files, and arms a
// recording to start with the next song (the dispatcher calls SongStarted and NextScheduled).
// Hidden, not destroyed, when closed; its settings live under the registry key "Wav".
//
// Threads: UI thread only.
class TWavInit : public QWidget {
    Q_OBJECT

  public:
    // `devices` replaces the Qt Multimedia devices (tests); null uses them.
    explicit TWavInit(QWidget* parent = nullptr, std::unique_ptr<IWaveDevices> devices = {});
    ~TWavInit() override;

    // Dialogs, replaceable in tests: the file to record into or to play (empty: cancelled),
    // and the warning box.
    std::function<QString(const QString& start, bool forRecording)> ChooseFile;
    std::function<void(const QString& text)> Warn;

    // Also remembers the store: closing the window saves the settings into it.
    void LoadSettings(RegistryStore& store);
    // Stops what runs first.
    void SaveSettings(RegistryStore& store);

    // The menu's and the buttons' commands.
    void RecordClick();
    void PlayClick();
    void PauseClick();
    void StopClick();
    void BrowseClick();

    // The window's texts from the section `section` of the language file at `languageFile`,
    // read with a reader of its own; keys missing there keep their French texts, and a file
    // that cannot be read changes nothing.
    void Localize(const std::string& section, const std::string& languageFile);

    // The dispatcher's hooks.
    void SongStarted();
    void NextScheduled();

    int State() const { return FMachine->GetState(); }
    QString CurrentFile() const;
    QComboBox* OutputList() const { return FOutputs; }
    QComboBox* InputList() const { return FInputs; }
    QCheckBox* SyncBox() const { return FSync; }
    void SetSetup(int bps, int eps, int mode);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void FillDevices();
    void ShowState();
    TWavSettings CurrentSettings() const;
    void Report(const std::string& error);

    RegistryStore* FStore = nullptr;
    std::unique_ptr<IWaveDevices> FDevices;
    TQtWaveDevices* FQtDevices = nullptr;  // FDevices when it is the Qt one
    std::unique_ptr<TWavRecorderMachine> FMachine;
    int FSystemInputs = 0;
    int FSystemOutputs = 0;

    QToolButton* FPlay = nullptr;
    QToolButton* FPause = nullptr;
    QToolButton* FStop = nullptr;
    QToolButton* FRecord = nullptr;
    QLineEdit* FFile = nullptr;
    QComboBox* FOutputs = nullptr;
    QComboBox* FInputs = nullptr;
    QCheckBox* FSync = nullptr;
    QCheckBox* FTop = nullptr;
    QButtonGroup* FBps = nullptr;
    QButtonGroup* FEps = nullptr;
    QButtonGroup* FMode = nullptr;
};

}  // namespace trovela
