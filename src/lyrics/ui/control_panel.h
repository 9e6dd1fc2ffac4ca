#pragma once

#include <QFrame>
#include <QString>

#include "lyrics/lyric_timeline.h"

class QLabel;
class QToolButton;

namespace trovela {

// The karaoke window's control panel ("Panel1"), floating over the page: jukebox and
// transport buttons, the position slider, the time fields, volume arrows, the song caption
// and the pin ("Top") that keeps the panel shown. The controls carry the names of the
// window's design, by which the windows that own those actions find them.
//
// Threads: UI thread only.
class TKaraControlPanel : public QFrame {
    Q_OBJECT

  public:
    static constexpr int kHeight = 25;

    TKaraControlPanel(QWidget* parent, TLyricColor color, bool pinned);

    void SetColor(TLyricColor color);
    // Sets the pin; a change is reported by PinToggled like a click.
    void SetPinned(bool pinned);
    // Height of the pin button: the zone where the unpinned panel shows reaches below it.
    int PinHeight() const;
    // The song caption ("LPanel").
    void SetCaption(const QString& caption);

  signals:
    void PinToggled(bool pinned);

  private:
    QToolButton* FPinButton = nullptr;
    QLabel* FLPanel = nullptr;
};

}  // namespace trovela
