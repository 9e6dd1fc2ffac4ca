#pragma once

#include <QWidget>
#include <cstdint>

class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;
class QToolButton;

namespace trovela {

// The main window's transport on its tool bar: "Play", "Pause", "Stop", the jukebox button,
// the position bar (0 to 200), the current-time and total-time displays, the count direction
// button and the volume box (-127 to 127, the console's volume knob). Widgets carry the
// names of the window's design.
//
// Threads: UI thread only.
class TTransportBar : public QWidget {
    Q_OBJECT

  public:
    explicit TTransportBar(QWidget* parent = nullptr);

    // Shows a position without reporting it as moved by hand.
    void ShowPosition(int bar, std::int64_t currentMs, std::int64_t totalMs);
    void SetJukeboxDown(bool down);
    void SetCountUp(bool up);

    QToolButton* PlayButton() const { return FPlay; }
    QToolButton* PauseButton() const { return FPause; }
    QToolButton* StopButton() const { return FStop; }
    QToolButton* JukeboxButton() const { return FJukebox; }
    QToolButton* CountButton() const { return FCount; }
    QSlider* PositionBar() const { return FPosition; }
    QLabel* CurrentTime() const { return FCurrent; }
    QLabel* TotalTime() const { return FTotal; }
    QSpinBox* VolumeBox() const { return FVolume; }

  signals:
    void PlayClicked();
    void PauseClicked();
    void StopClicked();
    void JukeboxClicked();
    void CountClicked();
    void PositionMoved(int bar);
    void VolumeChanged(int value);

  private:
    QToolButton* FPlay = nullptr;
    QToolButton* FPause = nullptr;
    QToolButton* FStop = nullptr;
    QToolButton* FJukebox = nullptr;
    QToolButton* FCount = nullptr;
    QSlider* FPosition = nullptr;
    QLabel* FCurrent = nullptr;
    QLabel* FTotal = nullptr;
    QSpinBox* FVolume = nullptr;
    bool FShowing = false;
};

// The catalogue page's jukebox controls: previous and next song, and the mode box
// ("Normal", "Aléatoire", "Depuis la sélection", and an empty entry that plays in order).
class TJukeboxControls : public QWidget {
    Q_OBJECT

  public:
    explicit TJukeboxControls(QWidget* parent = nullptr);
    int Mode() const;
    void SetMode(int mode);

  signals:
    void PreviousClicked();
    void NextClicked();
    void ModeChanged(int mode);

  private:
    QComboBox* FMode = nullptr;
};

}  // namespace trovela
