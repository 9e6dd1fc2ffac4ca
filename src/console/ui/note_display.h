#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>

namespace trovela {

// The console's note activity display: 16 columns of 16 pixels, one per channel, between
// dotted maroon lines, on black. A playing note is a 2-pixel bar at the height of its key
// (key k starts 2k pixels above the bottom) in its channel's colour.
//
// Threads: UI thread only.
class TNoteDisplay : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = 257;
    static constexpr int kHeight = 256;

    explicit TNoteDisplay(QWidget* parent = nullptr);

    // A note-on with a velocity lights its bar (half strength below velocity 64); a note-on
    // with velocity 0 or a note-off paints it black. Other messages are ignored.
    void ShowNote(std::uint32_t message);
    // Black again, with the separators.
    void Clear();

    // The colour of a channel's notes (0 to 15) at full or half strength.
    static QColor ChannelColor(int channel, bool full);
    // The rows a key's bar covers start here (from the top).
    static int KeyRow(int key) { return kHeight - 2 * key - 2; }

    const QImage& Image() const { return FImage; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage FImage;
};

}  // namespace trovela
