#pragma once

#include <QWidget>
#include <array>
#include <string>

#include "console/mp3_page_model.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace trovela {

class RegistryStore;
class TMp3Commands;
struct KaraSettings;

// The console's MP3 page: volume and balance, the 16-band equalizer with "Active" and
// "Reset", vocal removal, echo, the effect gain, the pitch fader with the output box
// ("DirectSound"), the key and tempo changes, the file's name and the stream line. Its faders write the output
// filter's settings and give the player its commands; its stored values are written to
// "Kara" as they change.
//
// Threads: UI thread only (the filter settings it writes are read by the decoding thread
// through their atomics).
class TMp3Page : public QWidget {
    Q_OBJECT

  public:
    explicit TMp3Page(QWidget* parent = nullptr);
    ~TMp3Page() override;

    // The player the controls command (none: they only keep their values).
    void SetPlayer(TMp3Commands* player) { FPlayer = player; }
    TMp3Commands* Player() const { return FPlayer; }
    // The output filter's settings the controls write (the page's own until given).
    void SetFilter(TMp3FilterSettings* filter);
    TMp3FilterSettings& Filter() { return *FFilter; }
    // Where the values are written as they change (nothing is written without one).
    void SetRegistry(RegistryStore* store) { FRegistry = store; }

    void ApplyKaraSettings(const KaraSettings& settings);
    void StoreKaraSettings(KaraSettings& settings) const;

    TMp3Equalizer& Equalizer() { return FEqualizer; }
    // The values the start of a song uses.
    TMp3StartOptions StartOptions(bool startPaused) const;

    // The player's reports.
    void ShowStreamInfo(int level, int layer, int bitrate, int frequencyHz, int mode);
    void ShowName(const std::string& path);
    void ClearLabels();
    void ShowVolume(int volume);
    void ShowBalance(int balance);
    void EqualizerReported(const TEqualizerTable& table);
    // The console's volume knob while an MP3 plays.
    void SendVolume(int volume);

    QSlider* VolumeFader() const { return FVolume; }
    QSlider* BalanceFader() const { return FBalance; }
    QSlider* EqualizerFader(int n) const { return FBands[static_cast<std::size_t>(n)]; }
    QCheckBox* ActiveBox() const { return FActive; }
    QPushButton* ResetButton() const { return FReset; }
    QCheckBox* VocalBox() const { return FVocal; }
    QSlider* VocalFader() const { return FVocalAmount; }
    QCheckBox* EchoBox() const { return FEcho; }
    QSlider* EchoFader() const { return FEchoSpeed; }
    QSlider* GainFader() const { return FGain; }
    QSlider* PitchFader() const { return FPitch; }
    QCheckBox* DirectSoundBox() const { return FDirectSound; }
    QSpinBox* KeyBox() const { return FKey; }
    QSpinBox* TempoBox() const { return FTempo; }
    QLabel* NameLabel() const { return FName; }
    QLabel* FrequencyLabel() const { return FFrequency; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildWidgets();
    void Connect();
    void BandMoved(int fader, int value);
    void SendEqualizer();
    void WriteValue(const char* name, int value);
    void WriteEqualizer();
    bool PlayerReady() const;

    TMp3Commands* FPlayer = nullptr;
    TMp3FilterSettings FOwnFilter;
    TMp3FilterSettings* FFilter = &FOwnFilter;
    RegistryStore* FRegistry = nullptr;
    TMp3Equalizer FEqualizer;
    bool FMoving = false;          // a fader is moved to a value, not by the user
    bool FGainShownOnly = true;    // the gain fader shows 80 until moved or loaded

    QSlider* FVolume = nullptr;
    QSlider* FBalance = nullptr;
    std::array<QSlider*, TMp3Equalizer::kFaders> FBands{};
    QCheckBox* FActive = nullptr;
    QPushButton* FReset = nullptr;
    QCheckBox* FVocal = nullptr;
    QSlider* FVocalAmount = nullptr;
    QCheckBox* FEcho = nullptr;
    QSlider* FEchoSpeed = nullptr;
    QSlider* FGain = nullptr;
    QSlider* FPitch = nullptr;
    QCheckBox* FDirectSound = nullptr;
    QSpinBox* FKey = nullptr;    // semitones, the tempo kept
    QSpinBox* FTempo = nullptr;  // percent, the key kept
    QLabel* FName = nullptr;
    QLabel* FFrequency = nullptr;
};

}  // namespace trovela
