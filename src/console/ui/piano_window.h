#pragma once

#include <QWidget>
#include <cstdint>

class QComboBox;
class QLabel;

namespace trovela {

class TMIDIKeys;

// The piano window: a keyboard showing the notes of one channel of the playing song, and a
// keyboard the user can play with the mouse (on its own device, channel 1 of the mapper).
// The console drives it: SongLoaded, ShowPlayerEvent, SongStopped.
//
// Threads: UI thread only.
class TPiano1 : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kClientWidth = 456;
    static constexpr int kClientHeight = 50;
    static constexpr int kKeysWidth = 421;

    explicit TPiano1(QWidget* parent = nullptr);
    ~TPiano1() override;

    TMIDIKeys& MIDIKeys() const { return *FKeys; }
    QComboBox& Canal() const { return *FCanal; }

    // The Piano buttons: shows the window when hidden, hides it when shown.
    void Toggle();
    // Closes the keyboard's own device (a song is loading, or the window hides).
    void CloseKeyboardDevice();
    // After a song is loaded: the channel choice is enabled, every shown key released, and
    // the lyric channel (0 to 15) selected.
    void SongLoaded(int lyricChannel);
    // The song stopped: the channel choice is disabled and every shown key released.
    void SongStopped();
    // A played channel message (status | data1 << 8 | data2 << 16): while the window is
    // shown, notes of the chosen channel show or release their key, silently.
    void ShowPlayerEvent(std::uint32_t message);
    // The chosen channel, 0 to 15.
    int SelectedChannel() const;

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void CanalChange();

    TMIDIKeys* FKeys = nullptr;
    QLabel* FChanLabel = nullptr;
    QComboBox* FCanal = nullptr;
};

}  // namespace trovela
