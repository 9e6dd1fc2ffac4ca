#pragma once

#include <QFrame>
#include <QImage>
#include <QString>
#include <cstdint>

#include "lyrics/lyric_timeline.h"

class QLabel;
class QMenu;
class QSlider;
class QToolButton;

namespace trovela {

// "%02d:%02d:%02d.%02d" of a time in milliseconds: hours, minutes, seconds, hundredths.
QString PanelTimeText(std::int64_t milliseconds);

// The karaoke window's control panel ("Panel1"), floating over the page: jukebox and
// transport buttons, the position slider, the time fields, volume arrows, the song caption
// and the pin ("Top") that keeps the panel shown. It fits the window's smallest usual width
// (a 543-pixel client): the transport buttons show the style's media icons, the time fields
// always show their whole text, and the caption takes what is left, elided. The controls
// carry the names of the window's design. The panel only reports clicks; the karaoke window
// passes them on.
//
// Threads: UI thread only.
class TKaraControlPanel : public QFrame {
    Q_OBJECT

  public:
    static constexpr int kHeight = 25;

    TKaraControlPanel(QWidget* parent, TLyricColor color, bool pinned);

    void SetColor(TLyricColor color);
    // A wallpaper drawn over the panel's colour; a null image removes it.
    void SetWallpaper(const QImage& image);
    bool HasWallpaper() const { return !FWallpaper.isNull(); }
    // Sets the pin; a change is reported by PinToggled like a click.
    void SetPinned(bool pinned);
    bool Pinned() const;
    // Height of the pin button: the zone where the unpinned panel shows reaches below it.
    int PinHeight() const;
    // The song caption ("LPanel"), elided to the room it has.
    void SetCaption(const QString& caption);
    QString Caption() const { return FCaption; }
    // The time fields (milliseconds): current (elapsed or remaining) and total.
    void SetTimes(std::int64_t current, std::int64_t total);
    // The position slider (0 to 200), moved without reporting a jump.
    void SetPosition(int position);
    // Hints and popup captions again from the language in use.
    void ApplyLanguage();
    // The panel's popup menu ("PopupMenu2"): Color, Wallpaper, Erase.
    QMenu* PopupMenu() const { return FPopup; }

  signals:
    void PinToggled(bool pinned);
    void JukeboxClicked();
    void PlayClicked();
    void PauseClicked();
    void StopClicked();
    void NextClicked();
    void PreviousClicked();
    void DirectoriesClicked();
    void MidiClicked();
    void PianoClicked();
    void CountDirectionClicked();
    // The user moved the position slider (0 to 200).
    void PositionMoved(int position);
    // A volume arrow: +1 or -1.
    void VolumeNudged(int step);
    void ColorRequested();
    void WallpaperRequested();
    void WallpaperEraseRequested();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void ElideCaption();

    QToolButton* FPinButton = nullptr;
    QLabel* FLPanel = nullptr;
    QLabel* FTime1 = nullptr;
    QLabel* FTime2 = nullptr;
    QSlider* FTrack = nullptr;
    QMenu* FPopup = nullptr;
    QString FCaption;
    QImage FWallpaper;
};

}  // namespace trovela
